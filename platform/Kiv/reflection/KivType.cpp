/*
 * Builds the runtime type objects from their static descriptors and answers lookups on them: by
 * full name in one map for the process, by attribute id in a table indexed by it, by attribute
 * name in an open hash table. `createType` makes the base's object before the type's own, whose
 * constructor copies the inherited attribute list. The remaining functions make entities and
 * handles from values, objects, text or argument lists, and ask the descriptor first whether the
 * type can be made that way.
 */
#include <Kiv/Datum.h>
#include <Kiv/Entity.h>
#include <Kiv/StringForm.h>
#include <Kiv/reflection/GenericIf.h>
#include <Kiv/reflection/KivType.h>
#include <Kiv/reflection/Registration.h>

#include <cstring>
#include <map>

namespace Kiv {
namespace {

// Made on first use, which may come before any static initialiser, and never destroyed.
std::map<std::string_view, KivType*>& typesByName() {
  static auto* const types = new std::map<std::string_view, KivType*>;
  return *types;
}

template <class Word>
Word wordAt(char const* bytes) {
  // Copied rather than read through a cast pointer, since the bytes may have no alignment for a
  // word.
  Word word;
  std::memcpy(&word, bytes, sizeof(word));
  return word;
}

/// Whether two texts of `size` bytes are equal. A reflective write looks up a name each time, and
/// this compares one in a few loads, where a call of `memcmp` would cost more than the search.
bool sameBytes(char const* a, char const* b, std::size_t size) {
  if (size >= sizeof(U64)) {
    // Words of 8 bytes, the last of which may overlap the one before.
    std::size_t const last = size - sizeof(U64);
    // Only the middle words; the first and last follow below. With 20 bytes `last` is 12, so the
    // loop compares bytes 8 to 15, and the return compares 0 to 7 and 12 to 19.
    for (std::size_t at = sizeof(U64); at <= last; at += sizeof(U64)) {
      if (wordAt<U64>(a + at) != wordAt<U64>(b + at)) return false;
    }
    return wordAt<U64>(a) == wordAt<U64>(b) && wordAt<U64>(a + last) == wordAt<U64>(b + last);
  }
  if (size >= sizeof(U32)) {
    // For 4 to 7 bytes two loads are enough: with 6, bytes 0 to 3 and 2 to 5.
    std::size_t const last = size - sizeof(U32);
    return wordAt<U32>(a) == wordAt<U32>(b) && wordAt<U32>(a + last) == wordAt<U32>(b + last);
  }
  for (std::size_t at = 0; at < size; ++at) {
    if (a[at] != b[at]) return false;
  }
  return true;
}

}  // namespace

KivType* TypeDescriptor::createType() const {
  if (unit) unit->describe();
  // Tested only after `describe`, which may itself have led here and made the object. A second one
  // must not replace it.
  if (typeObject) return typeObject;

  KivType* const baseType = base ? base->type() : nullptr;
  typeObject = new KivType(*this);
  typeObject->referencesLeak();
  // The map's key is a view, so the descriptor's name must live as long as the map. `emplace`
  // keeps the first type of a name.
  typesByName().emplace(fullName, typeObject);
  if (baseType) baseType->derivedTypes_.push_back(typeObject);
  if (!unit || unit->isPlatform) enterPlatformType(*typeObject);
  return typeObject;
}

KivType::KivType(TypeDescriptor const& descriptor)
    : descriptor_(descriptor), fullName_(descriptor.fullName) {
  // Inherited attributes come first, so in the tables below a type's own attribute overrides an
  // inherited one with the same id or name. The list points into the descriptors, which must
  // outlive the type.
  if (descriptor.base) attributes_ = descriptor.base->type()->attributes_;
  for (Attribute const& own : descriptor.attributes) attributes_.push_back(&own);

  for (std::size_t index = 0; index < attributes_.size(); ++index) {
    Attribute const* const attribute = attributes_[index];
    auto const id = static_cast<std::size_t>(attribute->id);
    if (id >= indexById_.size()) indexById_.resize(id + 1);
    // Stored plus one, as 0 marks an id that is not in use. If the first attribute has id 130, the
    // table grows to 131 entries and entry 130 becomes 1. The position plus one must fit in 16
    // bits.
    indexById_[id] = static_cast<U16>(index + 1);
    if (attribute->storage) stored_.push_back(attribute);
    if (descriptor.isLogged && attribute->isReplicated()) logged_.push_back(attribute);
  }

  // At most a quarter full, so that a search seldom reads a second slot. A later attribute takes
  // the slot of an earlier one of the same name: a type's own attribute hides an inherited one.
  std::size_t slots = 4;
  while (slots < 4 * attributes_.size()) slots *= 2;
  // A power of two, so that the mask can replace a division: 5 attributes ask for at least 20
  // slots and get 32, with mask 31.
  byName_.resize(slots);
  slotMask_ = slots - 1;
  for (Attribute const* const attribute : attributes_) {
    U32 const hash = String8(attribute->name).hash();
    for (std::size_t at = hash;; ++at) {
      NamedSlot& slot = byName_[at & slotMask_];
      // Steps past slots taken by other names and stops at a free one or at the same name. There
      // are always free slots, so the search ends.
      if (slot.attribute && slot.attribute->name != attribute->name) continue;
      slot = {hash, attribute};
      break;
    }
  }
}

// Knows only types whose object has been made; for others the answer is null.
KivType* KivType::find(std::string_view fullName) {
  auto const found = typesByName().find(fullName);
  return found == typesByName().end() ? nullptr : found->second;
}

std::vector<KivType*> KivType::all() {
  std::vector<KivType*> types;
  for (auto const& [name, type] : typesByName()) types.push_back(type);
  return types;
}

Attribute const* KivType::attribute(String8 const& name) const {
  if (name.empty()) return nullptr;
  U32 const hash = name.hash();
  for (std::size_t at = hash;; ++at) {
    NamedSlot const& slot = byName_[at & slotMask_];
    // A free slot proves the name absent, because insertion would have used it. No entry is ever
    // removed, so no gap can mislead the search.
    if (!slot.attribute) return nullptr;
    std::string_view const found = slot.attribute->name;
    // The cheap tests come first, and `sameBytes` relies on both texts having the same size.
    if (slot.hash == hash && found.size() == name.size() &&
        sameBytes(found.data(), name.c_str(), name.size())) {
      return slot.attribute;
    }
  }
}

String8 KivType::attributeString(AttributeId id) const {
  // The marker and the key are answered by rule, before the table is asked. A hidden or unknown
  // attribute gives an empty text.
  if (id == attrLogMarkerId && descriptor_.isLogged) return attrLogMarkerName;
  if (id == keyAttributeId && keyAttribute()) return keyAttributeName;
  Attribute const* const found = attribute(id);
  return found && !found->isHidden() ? found->name : std::string_view();
}

Ptr<KivAttr> KivType::attr(Name const& name) const {
  for (Ptr<KivAttr> const& entry : entries_) {
    if (entry->name() == name) return entry;
  }
  return nullptr;
}

Ptr<KivAttr> KivType::valAttr() const {
  if (valAttr_) return valAttr_;
  return descriptor_.isBare ? attr("value") : nullptr;
}

Ptr<KivAttr> KivType::defaultCollection() const {
  for (Attribute const* const attribute : attributes_) {
    if (attribute->isDefaultCollection) return attr(attribute->name);
  }
  return nullptr;
}

Ptr<Entity> KivType::newEntity(Name const& name, Dir*) const {
  if (!descriptor_.isCreatableInDir) {
    throwInternalException(concatenate(fullName_, " cannot be created by name"));
  }
  // The name is the only constructor argument, passed by address, and the directory is not used.
  // `created` holds the new entity until the returned pointer has taken it over.
  Datum created(*descriptor_.data);
  void const* const arguments[] = {&name};
  descriptor_.construct(arguments, created.data());
  return static_cast<Entity*>(created.referent());
}

Ptr<GenericIf> KivType::genericIf(void const* value, bool readOnly) const {
  // Objects are refused here: their handles come from `genericIf_`, which checks the object's
  // type.
  if (descriptor_.isCounted() || !descriptor_.newHandle) GenericIf::throwTypeException(name());
  return descriptor_.newHandle(value, readOnly);
}

Ptr<GenericIf> KivType::genericIf(GenericIf const* arguments, bool) const {
  if (!descriptor_.hasFactory) GenericIf::throwTypeException(name());
  // A value may be built from no arguments at all, whatever its constructor takes.
  Datum built(*descriptor_.data);
  if (descriptor_.isCounted() || !GenericIf::listOf(arguments).empty()) {
    ArgumentPack const pack = GenericIf::unpack(arguments, descriptor_.parameters, name(),
                                                GenericIf::NullReferences::given);
    descriptor_.construct(pack.addresses(), built.data());
  }
  // Also run on a value built from no arguments, and before any handle of it exists.
  if (built.type().check) built.type().check(built.data());
  return GenericIf::of(built.type(), built.data(), false);
}

Ptr<GenericIf> KivType::genericIf(String8 const& text, bool readOnly) const {
  if (!descriptor_.data || !descriptor_.data->parse) GenericIf::throwTypeException(name());
  Datum value(*descriptor_.data);
  TextIterator it = text.begin();
  value.type().parse(it, text.end(), value.data());
  needEnd(it, text);
  // The overload for values refuses counted types, so the parsed reference is passed on as an
  // object.
  if (descriptor_.isCounted()) return genericIf_(value.referent(), readOnly);
  return genericIf(value.data(), readOnly);
}

Ptr<GenericIf> KivType::genericIf(char const* text, bool readOnly) const {
  return genericIf(String8(text), readOnly);
}

Ptr<GenericIf> KivType::genericIf_(PtrInterface* object, bool readOnly) const {
  if (!descriptor_.isCounted()) GenericIf::throwTypeException(name());
  // An object of another type is not an error: the result is a handle that holds none.
  return descriptor_.newHandle(descriptor_.describes(object) ? object : nullptr, readOnly);
}

Ptr<GenericIf> KivType::genericIf(PtrInterface* object, bool readOnly) {
  // The handle follows the object's own type, not the static type of the pointer.
  return object ? object->fwkType()->genericIf_(object, readOnly) : nullptr;
}

Ptr<GenericIf> KivType::genericIf(PtrInterface const* object) {
  // The constness that the cast removes is carried on by the read-only flag.
  return genericIf(const_cast<PtrInterface*>(object), true);
}

}  // namespace Kiv
