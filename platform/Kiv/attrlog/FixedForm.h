// The short road of a value whose attribute-log form is numbers at fixed places.
//
// Such a value travels as its numbers do, one after another in network order, so it is written and
// read in one sweep over a table rather than field by field through its type's functions. The
// tables are worked out from the descriptors, once for each type; the bytes are those of the long
// road, and so are the checks, in the same order.
#pragma once

#include <Kiv/Descriptor.h>

#include <optional>
#include <vector>

namespace Kiv::NboAttrLog {

class FixedForm {
 public:
  /// The form of a value of `type`, or nothing if some part of it has no fixed size or calls a
  /// function of its own when it is constructed. Unless `checked`, the type's own check is left
  /// out, though not those of its parts.
  static std::optional<FixedForm> of(DataType const& type, bool checked);

  /// The bytes on the wire.
  U32 wireSize() const { return wireSize_; }
  /// Writes `wireSize()` bytes.
  void write(U8* at, void const* value) const;
  /// Reads `wireSize()` bytes, and checks nothing.
  void read(U8 const* at, void* value) const;
  /// Raises the range exception for a value that may not enter, as the long road would.
  void check(void const* value) const {
    for (Check const& check : checks_) check.check(static_cast<U8 const*>(value) + check.offset);
  }

 private:
  struct Check {
    U32 offset;
    void (*check)(void const* value);
  };

  /// A stretch of the value that is copied in one go. Octets next to each other make one.
  struct Step {
    /// `swappedPair` is two 32-bit numbers side by side, as an interface id is.
    enum Kind : U8 { octets, bools, swapped16, swapped32, swapped64, swappedPair };
    U32 offset;
    U8 size;
    Kind kind;
  };

  bool add(DataType const& type, U32 offset, bool checked);
  /// Appends the word to `steps`, or lengthens the last step by it.
  static void append(std::vector<Step>& steps, FixedWord const& word, bool forReading);
  template <bool reading>
  static void sweep(std::vector<Step> const& steps, U8 const* from, U8* to);

  /// A bool is written as its octet, but read as whether that is 0.
  std::vector<Step> writing_;
  std::vector<Step> reading_;
  std::vector<Check> checks_;
  U32 wireSize_ = 0;
};

/// How an attribute of an entity travels, when its key and its value have fixed forms.
struct FixedRoad {
  /// The road of `attribute`, or nothing if it has none: a queue, a reference, a text, an owned
  /// entity, or a key or value that has no fixed form.
  static std::optional<FixedRoad> of(Attribute const& attribute);

  /// The bytes behind the header.
  U32 wireSize() const { return (key ? key->wireSize() : 0) + value.wireSize(); }
  /// The key of a collection that is keyed by a field of its value.
  void const* keyIn(void const* element) const { return static_cast<U8 const*>(element) + keyAt; }

  Attribute const* attribute = nullptr;
  /// The key that travels in front of the value, for a collection with a separate key.
  std::optional<FixedForm> key;
  FixedForm value;
  /// Where the value holds its key, for a collection keyed by one of the value's fields.
  U32 keyAt = 0;
  /// The number of an enumeration attribute is kept, and counted, even if it is no literal.
  bool keepsAnyNumber = false;
};

/// The roads of an entity type's logged attributes, by id, worked out once for each type. They
/// live as long as the type.
class FixedRoads {
 public:
  static FixedRoads const& of(KivType const& type);

  /// Null for an attribute that has no road.
  FixedRoad const* road(AttributeId id) const {
    auto const at = static_cast<std::size_t>(id);
    return at < byId_.size() ? byId_[at] : nullptr;
  }

 private:
  std::vector<FixedRoad const*> byId_;
};

}  // namespace Kiv::NboAttrLog
