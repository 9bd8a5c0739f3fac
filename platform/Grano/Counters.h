// The process's named counters. Whoever counts keeps the counter's address, and adds to it in
// place.
#pragma once

#include <Kiv/Types.h>

#include <array>
#include <map>
#include <mutex>
#include <string_view>

namespace Grano {

/// Up to 39 ASCII letters, digits and `-:_[]{}`.
class CounterKey {
 public:
  /// Any other text raises `Yarvo::AssertException`.
  explicit CounterKey(std::string_view text);
  auto operator<=>(CounterKey const&) const = default;

 private:
  std::array<char, 40> text_{};
};

struct Counter {
  CounterKey key;
  Kiv::U64 value = 0;
};

class CounterWriter {
 public:
  /// The counter with that key, which starts at the given value if it is new. All who ask for one
  /// key share one counter, and its address holds for the life of the process.
  Kiv::U64* counterIs(Counter const& counter);
  /// Zero for a counter that nobody has asked for.
  Kiv::U64 counter(CounterKey const& key) const;

 private:
  mutable std::mutex mutex_;
  std::map<CounterKey, Kiv::U64> counters_;
};

CounterWriter& writer();

}  // namespace Grano
