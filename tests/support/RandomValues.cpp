/*
 * Draws random values for a type known only by its descriptor. A fresh Datum is filled according
 * to its kind, recursing through fields, and drawn again when the type's check refuses it; keys
 * come from a small pool per type, so that the same ones recur. References are left to a callback,
 * and types that show no fields get samples found by trying out their reader.
 */
#include "RandomValues.h"

#include <Kiv/reflection/DataTypes.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>

#include "Contents.h"

namespace Support {

using namespace Kiv;

namespace {

bool isText(DataType const& type) {
  return type.descriptor == &descriptorOf<String8>() || type.descriptor == &descriptorOf<Name>();
}

bool passesCheck(Datum const& value) {
  try {
    if (value.type().check) value.type().check(value.data());
    return true;
  } catch (RangeException const&) {
    return false;
  }
}

/// Values of a type whose insides the descriptor does not show: those that its reader makes of
/// bytes that are mostly zero.
std::vector<Datum> findSamples(DataType const& type) {
  // A fixed seed makes the search the same in every run, and none of the caller's draws are spent
  // on it.
  Random random(0);
  std::vector<Datum> samples{Datum(type)};
  for (int attempt = 0; type.read && attempt < 1000 && samples.size() < 24; ++attempt) {
    std::array<U8, Datum::capacity> bytes{};
    for (U8& byte : bytes) {
      if (random.oneIn(3)) byte = static_cast<U8>(random.below(random.oneIn(2) ? 4 : 256));
      // The first attempt is all ones, which the mostly zero bytes would hardly reach.
      if (attempt == 0) byte = 0xff;
    }
    Datum sample(type);
    try {
      NboAttrLog::In in(bytes);
      in.nextChecked(type, sample.data());
    } catch (Exception const&) {
      continue;
    }
    // A value unequal to itself would not be found by count, so copies of it could fill the list.
    bool const isNumber = type.equal(sample.data(), sample.data());
    if (isNumber && std::ranges::count(samples, sample) == 0) samples.push_back(sample);
  }
  return samples;
}

std::vector<Datum> const& samplesOf(DataType const& type) {
  static std::map<TypeDescriptor const*, std::vector<Datum>> known;
  std::vector<Datum>& samples = known[type.descriptor];
  // The search returns at least the default value, so an empty entry means that it has not run
  // yet.
  if (samples.empty()) samples = findSamples(type);
  return samples;
}

std::optional<U64> setting(char const* name) {
  char const* const text = std::getenv(name);
  return text ? std::optional<U64>(std::stoull(text)) : std::nullopt;
}

}  // namespace

// LAG_SEED=7 alone gives first 7 and count 1; adding LAG_SEEDS=50 makes the count 50. With neither
// set, first is 0 and the count is the default.
Seeds::Seeds(U64 byDefault)
    : first(setting("LAG_SEED").value_or(0)),
      count(setting("LAG_SEEDS").value_or(setting("LAG_SEED") ? 1 : byDefault)) {}

Datum RandomValues::value(DataType const& type) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    Datum made(type);
    fill(type, made.data());
    if (passesCheck(made)) return made;
  }
  throw std::logic_error(concatenate("found no valid ", type.descriptor->fullName));
}

Datum RandomValues::key(DataType const& type) {
  // Entities come and go, so references are drawn anew instead of pooled.
  if (type.isReference()) return value(type);
  std::vector<Datum>& pool = keys_[&type];
  while (pool.size() < 4) pool.push_back(value(type));
  return random_.pick(pool);
}

String8 RandomValues::text() {
  // About two in three texts have 0 to 5 bytes, the others 0 to 199.
  std::string text(random_.below(random_.oneIn(3) ? 200 : 6), '\0');
  for (char& byte : text) {
    byte = static_cast<char>(random_.oneIn(8) ? random_.below(256) : 'a' + random_.below(26));
  }
  return text;
}

void RandomValues::fill(DataType const& type, void* value) {
  TypeDescriptor const& descriptor = *type.descriptor;
  if (type.isReference()) {
    if (referents_ && !random_.oneIn(8)) type.refer(value, referents_(descriptor));
  } else if (type.isEnumeration) {
    S32 const number = random_.pick(descriptor.literals).number;
    std::memcpy(value, &number, sizeof number);
  } else if (isText(type)) {
    *static_cast<String8*>(value) = text();
  } else if (descriptor.kind == TypeKind::value) {
    for (Attribute const* const field : fieldsOf(type)) fillField(*field, value);
  } else {
    type.assign(value, random_.pick(samplesOf(type)).data());
  }
}

void RandomValues::fillField(Attribute const& field, void* value) {
  if (field.isCollection()) {
    for (std::size_t count = random_.below(4); count > 0; --count) {
      Datum const at = key(*field.key);
      // In a value's log form the default key ends the collection.
      if (at == Datum(*field.key)) continue;
      // The Site is empty because a value being built belongs to no entity yet.
      field.storage->store({}, field.field(value), at.data(), this->value(*field.value).data());
    }
    return;
  }
  // The constants of a ranged value are its bounds, which chance alone would hardly hit.
  Attribute const sibling = random_.pick(field.owner->attributes);
  // With two bounds among three attributes, about two picks in three land on a bound.
  if (sibling.kind == AttributeKind::constant && sibling.value == field.value) {
    sibling.load(value, nullptr, field.field(value));
  } else {
    field.value->assign(field.field(value), this->value(*field.value).data());
  }
}

}  // namespace Support
