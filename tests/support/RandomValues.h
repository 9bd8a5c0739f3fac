// Valid values of any type, by its descriptor alone. One seed always gives the same ones.
#pragma once

#include <Kiv/Datum.h>

#include <functional>
#include <map>
#include <random>

namespace Support {

class Random {
 public:
  explicit Random(Kiv::U64 seed) : engine_(seed) {}

  // The standard's distributions differ between libraries, so a seed would not carry over.
  std::size_t below(std::size_t bound) { return engine_() % bound; }
  bool oneIn(std::size_t count) { return below(count) == 0; }
  template <class Range>
  auto pick(Range const& range) {
    return range[below(std::size(range))];
  }

 private:
  std::mt19937_64 engine_;
};

class RandomValues {
 public:
  /// Answers an entity of that type for a reference to refer to, or null.
  using Referents = std::function<Kiv::PtrInterface*(Kiv::TypeDescriptor const&)>;

  explicit RandomValues(Random& random, Referents referents = nullptr)
      : random_(random), referents_(std::move(referents)) {}

  /// Raises `std::logic_error` if it finds no value that the type's check lets in.
  Kiv::Datum value(Kiv::DataType const& type);
  /// One of a handful of values, so that keys collide.
  Kiv::Datum key(Kiv::DataType const& type);
  /// Of any bytes, and often longer than a record in a small buffer.
  Kiv::String8 text();

 private:
  void fill(Kiv::DataType const& type, void* value);
  void fillField(Kiv::Attribute const& field, void* value);

  Random& random_;
  Referents referents_;
  std::map<Kiv::DataType const*, std::vector<Kiv::Datum>> keys_;
};

}  // namespace Support
