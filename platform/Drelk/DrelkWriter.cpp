/*
 * The writing side of a hash table in shared memory that other processes read while it changes. A
 * record is copied into a spare place of its slot first, and a release store makes it visible
 * afterwards. New keys go through `placeForNew` and `claim`, which `grow` also uses to fill a
 * larger array. A direct write stays open in `direct_` from `directWrite` to `directCommit`, and
 * `remove` is refused meanwhile.
 */
#include <Drelk/DrelkWriter.h>
#include <Kiv/String.h>
#include <Yarvo/Exception.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <utility>

namespace Drelk {

DrelkWriter::DrelkWriter(std::string path, std::size_t recordSize, Segment::Access access)
    : Table(std::move(path), recordSize, access) {
  segment_.grow(geometry_.segmentSize(0));
  generationIs(0);
  header().recordSize = static_cast<U32>(recordSize);
  header().pathSize = static_cast<U32>(path_.size());
  std::memcpy(segment_.data() + sizeof(Header), path_.data(), path_.size());
  // Stored last and with release, so that whoever reads this value with acquire also sees the
  // sizes and the path.
  header().shape.store(Header::magic, std::memory_order_release);
  segment_.publish();
}

Table::Found DrelkWriter::placeForNew(Key key) {
  // Half empty, the table has short searches.
  if (members_ >= capacity() / 2) grow();
  return claim(key);
}

// Searches onward from the key's hash and counts the new key in `passedBy` of each occupied slot
// on the way. The slot it returns is still vacant until the caller occupies it.
Table::Found DrelkWriter::claim(Key key) {
  for (U32 distance = 0; distance < capacity(); ++distance) {
    Slot& at = slot(key.hash + distance);
    U64 const state = at.state.load(std::memory_order_relaxed);
    if (state & Slot::occupied) {
      at.passedBy.fetch_add(1, std::memory_order_relaxed);
      continue;
    }
    // A reader that sees the new key must also see that the slot's last record has gone.
    at.key.store(key.bits, std::memory_order_release);
    at.hash.store(key.hash, std::memory_order_release);
    return {&at, state};
  }
  throwCorruption("it has no vacant slot");
}

// Readers go on in the old array, which is left as it is, until the new one is complete.
void DrelkWriter::grow() {
  U32 const old = generation();
  if (old == Geometry::lastGeneration) throw Yarvo::Exception("Table " + path_ + " is full");
  segment_.grow(geometry_.segmentSize(old + 1));
  // From here `slot(index)` means the new array, so the old one needs its generation named.
  generationIs(old + 1);
  for (U32 index = 0; index < Geometry::capacity(old); ++index) {
    Slot& from = slot(old, index);
    U64 const state = from.state;
    if (!(state & Slot::occupied)) continue;
    // Calls `claim` and not `placeForNew`, which could start to grow again.
    Found const place = claim({from.key, from.hash});
    std::memcpy(spareOf(place, recordSize_), from.record(state, recordSize_), recordSize_);
    occupy(place);
  }
  header().shape.store(Header::magic + generation(), std::memory_order_release);
}

bool DrelkWriter::remove(Key key, void* removed) {
  needNoDirectWrite("remove");
  auto const [found, state] = find(key);
  if (!found) return false;
  std::memcpy(removed, found->record(state, recordSize_), recordSize_);
  found->state.store((state + Slot::step) & ~Slot::occupied, std::memory_order_release);
  // Takes back what `claim` counted: a key with hash 5 that was found in slot 7 is taken off slots
  // 5 and 6.
  for (U32 index = key.hash; &slot(index) != found; ++index) {
    slot(index).passedBy.fetch_sub(1, std::memory_order_release);
  }
  membersIs(members_ - 1);
  announce();
  return true;
}

void* DrelkWriter::directWrite(Key key, void const* initial) {
  needNoDirectWrite("directWrite");
  direct_ = placeFor(key);
  // An existing record is edited from its present contents, and `initial` serves only a new one.
  if (direct_.state & Slot::occupied) initial = direct_.slot->record(direct_.state, recordSize_);
  return std::memcpy(spareOf(direct_, recordSize_), initial, recordSize_);
}

void const* DrelkWriter::directRecord() const {
  if (!direct_.slot) {
    throw Yarvo::AssertException(
        "DrelkWriter::directCommit() not in direct mode! "
        "Make sure the DirectIs/Commit are properly paired!");
  }
  return spareOf(direct_, recordSize_);
}

void DrelkWriter::directCommit(Key key) {
  // Called for its exception when no direct write is open.
  directRecord();
  checkShape();
  if (key.bits != direct_.slot->key) {
    throw Yarvo::AssertException("DrelkWriter::directCommit() of another key than the open one");
  }
  // `direct_` is emptied before `publish` runs, so the direct write is closed even if that throws.
  publish(std::exchange(direct_, {}));
}

void DrelkWriter::wakeReaders() {
  // Cleared before the wake, so that a request made after it is not wiped out.
  header().wakeWanted = 0;
  // The futex is not the private kind, since the waiting readers may be in other processes.
  syscall(SYS_futex, &header().changes, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

void DrelkWriter::throwUnbalanced(char const* operation) const {
  throw Yarvo::AssertException(
      Kiv::concatenate("DrelkWriter::", operation,
                       "() unbalanced directSlot: ", std::to_string(indexOf(*direct_.slot))));
}

}  // namespace Drelk
