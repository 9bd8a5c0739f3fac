#include <Kiv/Datum.h>
#include <Kiv/attrlog/FixedForm.h>
#include <Kiv/attrlog/ForTests.h>
#include <Kiv/attrlog/Wire.h>
#include <Kiv/reflection/KivType.h>

#include <atomic>
#include <bit>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace Kiv::NboAttrLog {
namespace {

template <std::unsigned_integral T>
void copySwapped(U8* to, U8 const* from) {
  T number;
  std::memcpy(&number, from, sizeof number);
  number = networkOrder(number);
  std::memcpy(to, &number, sizeof number);
}

/// Two 32-bit numbers in one move: the swap of the whole puts each in network order, but in the
/// other's place, where a rotation by half puts it back.
void copySwappedPair(U8* to, U8 const* from) {
  U64 pair;
  std::memcpy(&pair, from, sizeof pair);
  pair = networkOrder(pair);
  if constexpr (std::endian::native == std::endian::little) pair = std::rotr(pair, 32);
  std::memcpy(to, &pair, sizeof pair);
}

/// So few that a call of `memcpy` would cost more: in moves of 4, 2 and 1.
void copyOctets(U8* to, U8 const* from, U8 count) {
  for (; count >= 4; count -= 4, to += 4, from += 4) std::memcpy(to, from, 4);
  if (count & 2) {
    std::memcpy(to, from, 2);
    to += 2;
    from += 2;
  }
  if (count & 1) *to = *from;
}

bool isMember(Attribute const& attribute) {
  return attribute.kind == AttributeKind::valueSet || attribute.kind == AttributeKind::valueMap;
}

/// The place of the field that a collection's elements are keyed by, if it holds the key itself.
std::optional<U32> keyPlace(Attribute const& collection) {
  Datum sample(*collection.value);
  auto* const base = static_cast<U8*>(sample.data());
  for (Attribute const* const field : collection.value->descriptor->type()->storedAttributes()) {
    if (field->name != collection.keyName) continue;
    if (field->value->descriptor != collection.key->descriptor) return std::nullopt;
    return static_cast<U32>(static_cast<U8*>(field->field(base)) - base);
  }
  return std::nullopt;
}

}  // namespace

std::optional<FixedForm> FixedForm::of(DataType const& type, bool checked) {
  FixedForm form;
  if (!form.add(type, 0, checked)) return std::nullopt;
  return form;
}

// Fields are taken in the order in which the long road writes and checks them.
bool FixedForm::add(DataType const& type, U32 offset, bool checked) {
  // The long road makes such a value without the call, which a default one has made already.
  if (type.descriptor && type.descriptor->callsWhenConstructed) return false;
  if (!type.fixedWords.empty()) {
    for (FixedWord word : type.fixedWords) {
      word.offset += offset;
      append(writing_, word, false);
      append(reading_, word, true);
      wireSize_ += word.size;
    }
  } else if (!type.isReference() && type.descriptor && type.descriptor->kind == TypeKind::value) {
    Datum sample(type);
    auto* const base = static_cast<U8*>(sample.data());
    for (Attribute const* const field : type.descriptor->type()->storedAttributes()) {
      auto const at = static_cast<U32>(static_cast<U8*>(field->field(base)) - base);
      if (field->isCollection() || !add(*field->value, offset + at, true)) return false;
    }
  } else {
    return false;
  }
  if (checked && type.check) checks_.push_back({offset, type.check});
  return true;
}

void FixedForm::append(std::vector<Step>& steps, FixedWord const& word, bool forReading) {
  Step::Kind kind = word.isBool && forReading ? Step::bools : Step::octets;
  if (word.size == sizeof(U16)) kind = Step::swapped16;
  if (word.size == sizeof(U32)) kind = Step::swapped32;
  if (word.size == sizeof(U64)) kind = Step::swapped64;
  if (!steps.empty()) {
    Step& last = steps.back();
    bool const adjoins = last.offset + last.size == word.offset;
    if (kind <= Step::bools && last.kind == kind && adjoins && last.size <= UINT8_MAX - word.size) {
      last.size += word.size;
      return;
    }
    if (kind == Step::swapped32 && last.kind == kind && adjoins) {
      last = {last.offset, sizeof(U64), Step::swappedPair};
      return;
    }
  }
  steps.push_back({word.offset, word.size, kind});
}

void FixedForm::write(U8* at, void const* value) const {
  sweep<false>(writing_, static_cast<U8 const*>(value), at);
}

void FixedForm::read(U8 const* at, void* value) const {
  sweep<true>(reading_, at, static_cast<U8*>(value));
}

// Network order and the machine's are each other's swap, so one copy serves both ways. The wire's
// side moves on step by step, and the value's is at each step's offset. The ends are held apart
// from the bytes written, which may alias anything.
template <bool reading>
void FixedForm::sweep(std::vector<Step> const& steps, U8 const* from, U8* to) {
  for (Step const *step = steps.data(), *const end = step + steps.size(); step != end; ++step) {
    U8 const* const source = reading ? from : from + step->offset;
    U8* const target = reading ? to + step->offset : to;
    switch (step->kind) {
      case Step::swapped16:
        copySwapped<U16>(target, source);
        break;
      case Step::swapped32:
        copySwapped<U32>(target, source);
        break;
      case Step::swapped64:
        copySwapped<U64>(target, source);
        break;
      case Step::swappedPair:
        copySwappedPair(target, source);
        break;
      case Step::bools:
        for (U8 index = 0; index < step->size; ++index) {
          bool const set = source[index] != 0;
          std::memcpy(target + index, &set, sizeof set);
        }
        break;
      default:
        copyOctets(target, source, step->size);
    }
    if constexpr (reading) {
      from += step->size;
    } else {
      to += step->size;
    }
  }
}

std::optional<FixedRoad> FixedRoad::of(Attribute const& attribute) {
  bool const member = isMember(attribute);
  if ((attribute.kind != AttributeKind::scalar && !member) || !attribute.storage ||
      attribute.inPieces || attribute.isPlainNumber()) {
    return std::nullopt;
  }
  bool const keepsAnyNumber = attribute.value->isEnumeration;
  std::optional<FixedForm> value = FixedForm::of(*attribute.value, !keepsAnyNumber);
  if (!value) return std::nullopt;
  FixedRoad road{.attribute = &attribute,
                 .key = std::nullopt,
                 .value = std::move(*value),
                 .keyAt = 0,
                 .keepsAnyNumber = keepsAnyNumber};
  if (!member) return road;
  if (attribute.keyName.empty()) {
    road.key = FixedForm::of(*attribute.key, true);
    if (!road.key) return std::nullopt;
  } else if (std::optional<U32> const place = keyPlace(attribute)) {
    road.keyAt = *place;
  } else {
    return std::nullopt;
  }
  return road;
}

namespace {

std::atomic<bool> roadsTaken{true};

}  // namespace

void fixedRoadsAreTaken(bool taken) { roadsTaken = taken; }

FixedRoads const& FixedRoads::of(KivType const& type) {
  // Types are never destroyed, and accessors may outlive the end of `main`: so are their roads.
  static auto const* const none = new FixedRoads();
  if (!roadsTaken) return *none;
  static auto* const all = new std::unordered_map<KivType const*, FixedRoads>();
  static std::mutex guard;
  std::lock_guard const lock(guard);
  auto [at, isNew] = all->try_emplace(&type);
  if (!isNew) return at->second;
  for (Attribute const* const attribute : type.loggedAttributes()) {
    std::optional<FixedRoad> road = FixedRoad::of(*attribute);
    if (!road) continue;
    auto const id = static_cast<std::size_t>(attribute->id);
    if (id >= at->second.byId_.size()) at->second.byId_.resize(id + 1);
    at->second.byId_[id] = new FixedRoad(std::move(*road));
  }
  return at->second;
}

}  // namespace Kiv::NboAttrLog
