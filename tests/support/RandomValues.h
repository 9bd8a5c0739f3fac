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
  std::size_t below(std::size_t bound) {
    ++draws_;
    return engine_() % bound;
  }
  bool oneIn(std::size_t count) { return below(count) == 0; }
  template <class Range>
  auto pick(Range const& range) {
    return range[below(std::size(range))];
  }

  /// How many numbers have been drawn.
  Kiv::U64 draws() const { return draws_; }
  /// Draws that many, as if they had been used.
  void skip(Kiv::U64 count) {
    engine_.discard(count);
    draws_ += count;
  }

 private:
  std::mt19937_64 engine_;
  Kiv::U64 draws_ = 0;
};

/// The seeds that a seeded test runs, as the environment asks:
///
///   LAG_SEED=1234    runs that seed alone
///   LAG_SEEDS=10000  runs that many, from LAG_SEED or from 0
struct Seeds {
  /// Without either variable, `byDefault` of them from 0.
  explicit Seeds(Kiv::U64 byDefault);

  Kiv::U64 first = 0;
  Kiv::U64 count = 0;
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

  /// The keys that `key` has picked among so far, by type. With the same ones, and its `Random`
  /// as it was, another `RandomValues` picks what this one would.
  using Keys = std::map<Kiv::DataType const*, std::vector<Kiv::Datum>>;
  Keys const& keys() const { return keys_; }
  void keysAre(Keys const& keys) { keys_ = Keys(keys); }

 private:
  void fill(Kiv::DataType const& type, void* value);
  void fillField(Kiv::Attribute const& field, void* value);

  Random& random_;
  Referents referents_;
  Keys keys_;
};

}  // namespace Support
