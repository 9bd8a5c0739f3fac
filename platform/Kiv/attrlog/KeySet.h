// A set of keys of one collection, whose type is known only from its descriptor.
#pragma once

#include <Kiv/Datum.h>
#include <Kiv/HashMap.h>

namespace Kiv::NboAttrLog {

class KeySet {
 public:
  KeySet() = default;
  KeySet(KeySet const&) = delete;
  KeySet& operator=(KeySet const&) = delete;

  bool empty() const { return keys_.empty(); }
  bool contains(Datum const& key) const { return keys_.find(key) != nullptr; }
  void add(Datum const& key) { keys_.emplace(key, true); }
  void remove(Datum const& key) { keys_.remove(key); }

  /// Removes and answers the next key; the set must not be empty. Successive calls go round the
  /// set, so keys that are added again and again cannot starve the others.
  Datum take() {
    while (next_ && !contains(next_.key())) ++next_;
    if (!next_) next_ = Keys::Iterator(keys_);
    Datum key = next_.key();
    ++next_;
    remove(key);
    return key;
  }

 private:
  using Keys = HashTable<HashMapNode<Datum, bool>>;
  Keys keys_;
  Keys::Iterator next_;
};

}  // namespace Kiv::NboAttrLog
