// The one writer of a table.
//
// Every change becomes visible by a single store, so the table is whole at whatever instruction the
// writer is killed. Overwriting a record allocates nothing, and calls the system only to wake a
// reader.
#pragma once

#include <Drelk/Table.h>

namespace Drelk {

class DrelkWriter : public Table {
 public:
  /// An empty table. `access` is `local` or `write`.
  DrelkWriter(std::string path, std::size_t recordSize, Segment::Access access);

  bool isShared() const { return segment_.isShared(); }
  /// Gives up the path. The records stay with the writer, and readers see no more changes.
  void detach() { segment_.withdraw(); }

  /// The record in its place, until the next change; null if there is none.
  void const* stored(Key key) const {
    auto const [slot, state] = find(key);
    return slot ? slot->record(state, recordSize_) : nullptr;
  }

  void write(Key key, void const* record, std::size_t recordSize) {
    needNoDirectWrite("write");
    Found const place = placeFor(key);
    std::memcpy(spareOf(place, recordSize), record, recordSize);
    publish(place);
  }
  /// Copies the record to `removed`, or answers false if there is none.
  bool remove(Key key, void* removed);

  /// Opens a record to be filled in place, unseen until `directCommit`. It starts as the stored
  /// one, or else as `initial`. No other change is allowed meanwhile.
  void* directWrite(Key key, void const* initial);
  /// The open record. Raises `Yarvo::AssertException` if there is none.
  void const* directRecord() const;
  /// Publishes the open record. Another key raises `Yarvo::AssertException`, and leaves it open.
  void directCommit(Key key);
  void needNoDirectWrite(char const* operation) const {
    if (direct_.slot) [[unlikely]]
      throwUnbalanced(operation);
  }

 private:
  Found placeFor(Key key) {
    Found const found = find(key);
    return found.slot ? found : placeForNew(key);
  }
  Found placeForNew(Key key);
  /// Gives `key` a vacant slot of the current array, which stays vacant until it is published.
  Found claim(Key key);
  void grow();

  static std::byte* spareOf(Found place, std::size_t recordSize) {
    // A reader that is still copying the spare must see the state that made it one.
    std::atomic_thread_fence(std::memory_order_release);
    return place.slot->record(place.state + Slot::step, recordSize);
  }
  static void occupy(Found place) {
    place.slot->state.store((place.state + Slot::step) | Slot::occupied, std::memory_order_release);
  }
  void publish(Found place) {
    occupy(place);
    if (!(place.state & Slot::occupied)) membersIs(members_ + 1);
    announce();
  }
  void membersIs(U32 members) {
    members_ = members;
    header().members.store(members, std::memory_order_release);
  }
  /// There is no fence between the store and the load, for speed: `TableReader` makes up for it.
  void announce() {
    Header& shared = header();
    shared.changes.store(++changes_, std::memory_order_release);
    if (shared.wakeWanted.load(std::memory_order_relaxed)) [[unlikely]]
      wakeReaders();
  }
  void wakeReaders();
  [[noreturn]] void throwUnbalanced(char const* operation) const;

  U32 members_ = 0;
  U32 changes_ = 0;
  Found direct_;
};

}  // namespace Drelk
