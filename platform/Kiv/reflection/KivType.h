// Type objects: one for each type, made from its descriptor on first use and never destroyed.
#pragma once

#include <Kiv/Descriptor.h>
#include <Kiv/Notifiee.h>
#include <Kiv/reflection/KivAttr.h>

#include <vector>

namespace Kiv {

class KivType : public PtrInterface {
 public:
  /// The type with that dotted name, among those of the units loaded so far; else null.
  static KivType* find(std::string_view fullName);
  /// All of those, in the order of their names.
  static std::vector<KivType*> all();

  TypeDescriptor const& descriptor() const { return descriptor_; }
  /// The short name, which several types may share.
  Name name() const { return descriptor_.name(); }
  Name const& fullName() const { return fullName_; }
  KivType* baseType() const { return descriptor_.base ? descriptor_.base->type() : nullptr; }
  std::vector<KivType*> const& derivedTypeQ() const { return derivedTypes_; }

  /// The bytes of one instance.
  U32 size() const { return descriptor_.size; }
  bool isEntity() const { return descriptor_.kind == TypeKind::entity; }
  bool isEnumType() const { return descriptor_.kind == TypeKind::enumeration; }
  bool isValue() const { return !descriptor_.isCounted(); }

  // The descriptors of the attributes, inherited ones first. They do not depend on registration.
  std::span<Attribute const* const> attributes() const { return attributes_; }
  std::span<Attribute const* const> storedAttributes() const { return stored_; }
  /// Those that travel in the attribute log, in the order of their ids.
  std::span<Attribute const* const> loggedAttributes() const { return logged_; }
  /// Null if there is none.
  Attribute const* attribute(AttributeId id) const {
    auto const at = static_cast<std::size_t>(id);
    return at < indexById_.size() && indexById_[at] ? attributes_[indexById_[at] - 1] : nullptr;
  }
  Attribute const* attribute(String8 const& name) const;
  /// The attribute that holds the key under which a collection owns an entity of this type: its
  /// first constructor argument, a value or the name. Null if no collection owns it by a key.
  Attribute const* keyAttribute() const {
    return isEntity() && descriptor_.key ? descriptor_.parameters[0].attribute : nullptr;
  }
  /// Empty for an id that is unknown or hidden.
  String8 attributeString(AttributeId id) const;

  // The schema's entries. There are none if introspection was off when the unit was loaded.
  std::vector<Ptr<KivAttr>> const& attributeQ() const { return entries_; }
  void attributeQEnq(Ptr<KivAttr> const& entry) { entries_.push_back(entry); }
  /// Null if there is none.
  Ptr<KivAttr> attr(Name const& name) const;
  /// The entry named "value" of a bare value type or of an enumeration, and that of the default
  /// collection; or null.
  Ptr<KivAttr> valAttr() const;
  void valAttrIs(Ptr<KivAttr> const& entry) { valAttr_ = entry; }
  Ptr<KivAttr> defaultCollection() const;

  /// A new root entity. Entering it in `dir` is the directory's business.
  Ptr<Entity> newEntity(Name const& name, Dir* dir) const;
  /// A new entity from the constructor arguments in a creation record.
  Ptr<Entity> newEntity(Ptr<NboAttrLog::In> const& in, NotifieeConst::Kiv_BitSet flags = {},
                        unsigned options = 0, PtrInterface* context = nullptr) const;
  /// Announces `child`, which the attribute `attr` of an entity attached to `out` owns. Does
  /// nothing for an attribute that owns nothing.
  void childAttrLogIs(Ptr<KivAttr const> const& attr, Ptr<PtrInterface> const& child,
                      Ptr<NboAttrLog::Out> const& out) const;

  /// A handle of a copy of the value at `value`, or of the default value if that is null.
  Ptr<GenericIf> genericIf(void const* value, bool readOnly) const;
  /// A writable handle of what the constructor builds from an argument list.
  Ptr<GenericIf> genericIf(GenericIf const* arguments, bool) const;
  /// A handle of the value that `text` is the string form of, or of the entity that it names.
  Ptr<GenericIf> genericIf(String8 const& text, bool readOnly) const;
  Ptr<GenericIf> genericIf(char const* text, bool readOnly) const;
  /// A handle of this type. It holds nothing if `object` is null or of another type.
  Ptr<GenericIf> genericIf_(PtrInterface* object, bool readOnly) const;
  /// A handle of the object's own type, or null for null.
  static Ptr<GenericIf> genericIf(PtrInterface* object, bool readOnly);
  static Ptr<GenericIf> genericIf(PtrInterface const* object);

 private:
  friend struct TypeDescriptor;
  explicit KivType(TypeDescriptor const& descriptor);

  TypeDescriptor const& descriptor_;
  Name fullName_;
  std::vector<KivType*> derivedTypes_;
  std::vector<Attribute const*> attributes_;
  std::vector<Attribute const*> stored_;
  std::vector<Attribute const*> logged_;
  /// `attributes_` by the hashes of their names, in open addressing. Each name stands once.
  struct NamedSlot {
    U32 hash = 0;
    Attribute const* attribute = nullptr;  ///< Null in a free slot.
  };
  std::vector<NamedSlot> byName_;
  std::size_t slotMask_ = 0;
  /// One more than the index in `attributes_`; 0 in the gaps.
  std::vector<U16> indexById_;
  std::vector<Ptr<KivAttr>> entries_;
  /// One that is no attribute of its own, as an enumeration's is.
  Ptr<KivAttr> valAttr_;
};

}  // namespace Kiv
