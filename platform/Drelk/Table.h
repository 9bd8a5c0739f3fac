// A hash table of fixed-size records in a segment: what its writer and its readers both do.
//
// A look-up takes no lock and never waits for the writer. Damage that it meets raises
// `Yarvo::CorruptionDetectedException`. One thread uses a `Table` object at a time.
//
// A call that copies a record is told the record's size again, so that the copy is a few moves.
#pragma once

#include <Drelk/Layout.h>
#include <Drelk/Segment.h>

#include <cstring>

namespace Drelk {

struct Key {
  U64 bits = 0;
  U32 hash = 0;
};

/// How far a walk has come.
struct Position {
  U32 generation = 0;
  U32 nextSlot = 0;
  /// That of the record that was found last.
  Key key;
};

class Table {
 public:
  std::string const& path() const { return path_; }
  U32 members() const;

  /// Copies the record of `key`, as it was at one moment during the call. If there is none, the
  /// answer is false and `record` holds nothing of use.
  bool lookup(Key key, void* record, std::size_t recordSize) const {
    for (;;) {
      auto const [slot, state] = find(key);
      if (!slot) return false;
      std::memcpy(record, slot->record(state, recordSize), recordSize);
      if (isStill(*slot, state)) return true;
    }
  }

  // A walk meets exactly once each key that is there throughout, even if the table grows.
  bool first(Position& at, void* record) const;
  bool next(Position& at, void* record) const;
  /// Begins a walk at `key`.
  bool seek(Key key, Position& at, void* record) const;

  [[noreturn]] void throwCorruption(char const* what) const;

 protected:
  struct Found {
    Slot* slot = nullptr;
    U64 state = 0;
  };

  Table(std::string path, std::size_t recordSize, Segment::Access access);
  ~Table() = default;

  Header& header() const { return *reinterpret_cast<Header*>(segment_.data()); }
  U32 generation() const { return static_cast<U32>(shape_ & Header::generationMask); }
  U32 capacity() const { return mask_ + 1; }
  /// In the current array, which `index` wraps around.
  Slot& slot(U32 index) const {
    return *reinterpret_cast<Slot*>(array_ + (index & mask_) * geometry_.slotSize());
  }
  Slot& slot(U32 generation, U32 index) const;
  U32 indexOf(Slot const& slot) const;

  /// Makes that generation's array the current one. It must be mapped.
  void generationIs(U32 generation) const;
  void checkShape() const {
    if (header().shape.load(std::memory_order_acquire) != shape_) [[unlikely]]
      follow();
  }
  /// Checks the header, and takes a reader to the array that it names.
  void follow() const;

  Found find(Key key) const {
    checkShape();
    for (U32 distance = 0; distance <= mask_; ++distance) {
      Slot& at = slot(key.hash + distance);
      U64 const state = at.state.load(std::memory_order_acquire);
      if (at.key.load(std::memory_order_relaxed) == key.bits && (state & Slot::occupied)) {
        return {&at, state};
      }
      if (at.passedBy.load(std::memory_order_acquire) == 0) return {};
    }
    throwCorruption("a search has no end");
  }

  std::string const path_;
  std::size_t const recordSize_;
  Geometry const geometry_;
  // A reader follows the table's growth in the course of a look-up.
  mutable Segment segment_;

 private:
  /// Whether all that was read from the slot since it had that state belongs together.
  static bool isStill(Slot const& slot, U64 state) {
    std::atomic_thread_fence(std::memory_order_acquire);
    return slot.state.load(std::memory_order_relaxed) == state;
  }

  mutable U64 shape_ = Header::magic;
  mutable std::byte* array_ = nullptr;
  mutable U32 mask_ = 0;
};

}  // namespace Drelk
