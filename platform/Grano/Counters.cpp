/*
 * Packs names into fixed arrays and maps them to numbers under a mutex; no entry is erased and the
 * map's nodes stay put, which keeps a handed-out address valid.
 */
#include <Grano/Counters.h>
#include <Yarvo/Exception.h>

namespace Grano {

CounterKey::CounterKey(std::string_view text) {
  constexpr std::string_view allowed =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-:_[]{}";
  // The array starts as zeros and keeps at least one at its end: 39 characters fit, 40 throw.
  if (text.size() >= text_.size()) {
    throw Yarvo::AssertException("Grano::CounterKey name exceeds character limit");
  }
  if (text.find_first_not_of(allowed) != text.npos) {
    throw Yarvo::AssertException(std::string(text) + " is not a valid counter name");
  }
  text.copy(text_.data(), text.size());
}

Kiv::U64* CounterWriter::counterIs(Counter const& counter) {
  std::lock_guard const lock(mutex_);
  // A counter that exists keeps its count, and the given value is ignored.
  return &counters_.try_emplace(counter.key, counter.value).first->second;
}

Kiv::U64 CounterWriter::counter(CounterKey const& key) const {
  std::lock_guard const lock(mutex_);
  auto const found = counters_.find(key);
  return found == counters_.end() ? 0 : found->second;
}

CounterWriter& writer() {
  // Never destroyed: an entity may still count while the process exits.
  static auto* const instance = new CounterWriter;
  return *instance;
}

}  // namespace Grano
