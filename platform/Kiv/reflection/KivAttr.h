// The entry that registration makes in the schema for an attribute or a literal. It belongs to its
// type object.
#pragma once

#include <Kiv/Descriptor.h>

namespace Kiv {

/// The marker that every entity type with an attribute log registers.
inline constexpr AttributeId attrLogMarkerId = 154;
inline constexpr std::string_view attrLogMarkerName = "kivHasAttrLogInterface";
/// Every enumeration answers this attribute with a writable copy of itself.
inline constexpr AttributeId enumerationValueId = 1;
inline constexpr std::string_view enumerationValueName = "value";
/// The key of an entity that a collection owns: its first constructor argument, by another id.
inline constexpr AttributeId keyAttributeId = 0;
inline constexpr std::string_view keyAttributeName = "fwkKey";

class KivAttr : public PtrInterface {
 public:
  struct AttrFlags {
    // The first word.
    static constexpr U32 readable = 0x1;
    static constexpr U32 settable = 0x2;
    static constexpr U32 settableInPlace = 0x4;
    static constexpr U32 parameter = 0x8;
    static constexpr U32 notifying = 0x40;
    static constexpr U32 stored = 0x100;
    static constexpr U32 framework = 0x2000;
    static constexpr U32 reflective = 0x20000;
    static constexpr U32 data = 0x200000;
    static constexpr U32 collection = 0x1800000;
    static constexpr U32 queue = 0x4000000;
    static constexpr U32 reference = 0x8000000;
    // The second word.
    static constexpr U32 constant = 0x10;
    static constexpr U32 visible = 0x400;
    static constexpr U32 literal = 0x200000;
    static constexpr U32 logged = 0x1000000;
    static constexpr U32 instantiating = 0x10000000;
    static constexpr U32 immutable = 0x40000000;

    U32 first = 0;
    U32 second = 0;
    bool operator==(AttrFlags const&) const = default;
  };

  enum KivAttrIntrospectionFlags : U32 {
    isDefaultCollection = 0x1,
    hasStorage = 0x2,
    isFunction = 0x8,
    hasKeyField = 0x20,
  };

  struct Facts {
    Name name;
    /// Not unique: the framework's own attributes share 0. A literal's id is its number.
    AttributeId id = 0;
    TypeDescriptor const* valueType = nullptr;
    TypeDescriptor const* indexType = nullptr;
    /// The element's attribute that is its key, if it has one.
    Name keyName{};
    /// Those of a function, or of the constructor of an owned element.
    std::span<Parameter const> parameters{};
    AttrFlags flags{};
    U32 introspectionFlags = 0;
  };

  KivAttr(KivType const& owner, Facts facts) : owner_(&owner), facts_(std::move(facts)) {}

  KivType const* owner() const { return owner_; }
  Facts const& facts() const { return facts_; }
  Name const& name() const { return facts_.name; }
  AttributeId id() const { return facts_.id; }
  KivType* type() const { return facts_.valueType->type(); }
  /// Null unless the attribute is a collection.
  KivType* keyType() const { return facts_.indexType ? facts_.indexType->type() : nullptr; }
  AttrFlags flags() const { return facts_.flags; }
  U32 introspectionFlags() const { return facts_.introspectionFlags; }
  bool isLiteral() const { return facts_.flags.second & AttrFlags::literal; }

 private:
  KivType const* owner_;
  Facts facts_;
};

}  // namespace Kiv
