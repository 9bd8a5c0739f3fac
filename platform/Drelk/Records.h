// What the typed fronts of a table share: what they ask of a record type, and their iterator.
#pragma once

#include <Drelk/Table.h>
#include <Kiv/PtrInterface.h>

#include <bit>
#include <iterator>

namespace Drelk {

/// Records of type `R`, under the key that their accessor `key` answers. A key has 64 bits, and a
/// hash that is the same in every process.
template <class R, auto key>
struct Records {
  using Value = R;
  using Key = std::remove_cvref_t<decltype((std::declval<R const&>().*key)())>;

  // A hole would carry stale memory to other processes.
  static_assert(std::has_unique_object_representations_v<R> && alignof(R) <= alignof(Slot));

  static Key keyOf(R const& record) { return (record.*key)(); }
  static Drelk::Key untyped(Key const& of) { return {std::bit_cast<U64>(of), of.hash()}; }

  /// Raises the corruption exception for a record that was found under another key than its own.
  static void check(Table const& table, R const& record, Drelk::Key foundUnder) {
    if (std::bit_cast<U64>(keyOf(record)) != foundUnder.bits) {
      table.throwCorruption("a record lies under another's key");
    }
  }
};

/// Holds a copy of the record that it stands on, so the table may change in any way meanwhile.
/// `Front` moves it, with `step`.
///
/// An iterator is also its own range, and its own element: `for (auto const& at : iterator)`.
template <class Front>
class Iterator {
 public:
  using Key = typename Front::Key;
  using Value = typename Front::Value;

  Iterator() = default;
  /// At the first record. `owner`, which holds the table, is kept alive if it is counted.
  explicit Iterator(Front const& front, Kiv::PtrInterface const* owner = nullptr)
      : front_(&front), owner_(owner && owner->references() ? owner : nullptr) {
    move([this](Table const& table) { return table.first(at_, &record_); });
  }
  /// At `key`, or at the end if that is absent.
  Iterator(Front const& front, Key const& key) : front_(&front) {
    move([&](Table const& table) { return table.seek(Front::untyped(key), at_, &record_); });
  }

  explicit operator bool() const { return valid_; }
  Key key() const { return Front::keyOf(record_); }
  Value const& value() const { return record_; }
  Iterator const& operator*() const { return *this; }
  Iterator const* operator->() const { return this; }

  /// Does nothing at the end.
  Iterator& operator++() {
    if (valid_) move([this](Table const& table) { return table.next(at_, &record_); });
    return *this;
  }

  Iterator begin() const { return *this; }
  std::default_sentinel_t end() const { return {}; }
  bool operator==(std::default_sentinel_t) const { return !valid_; }

 private:
  template <class Find>
  void move(Find const& find) {
    valid_ = false;
    front_->step([&](Table const& table) {
      if (!find(table)) return;
      Front::check(table, record_, at_.key);
      valid_ = true;
    });
  }

  Front const* front_ = nullptr;
  Kiv::Ptr<Kiv::PtrInterface const> owner_;
  Position at_;
  Value record_;
  bool valid_ = false;
};

}  // namespace Drelk
