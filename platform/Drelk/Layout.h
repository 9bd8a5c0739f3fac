// What lies in a table's segment: a header, the path, and one array of slots for each size that
// the table has had. Other processes rely on all of it; docs/shared-memory.md tells the protocol.
#pragma once

#include <Kiv/Types.h>

#include <atomic>
#include <cstddef>

namespace Drelk {

using Kiv::U32;
using Kiv::U64;

struct Header {
  /// "Drelk", and the version of this layout.
  static constexpr U64 magic = 0x4472656c6b'0001'00;
  static constexpr U64 generationMask = 0xff;

  /// `magic` plus the generation, which is the number of times that the table has grown. They
  /// share a word so that one comparison tells that the table is still what it was.
  std::atomic<U64> shape;
  U32 recordSize;
  U32 pathSize;
  std::atomic<U32> members;
  /// Moves with every change. Readers sleep on it.
  std::atomic<U32> changes;
  /// Raised by a reader that is about to sleep.
  std::atomic<Kiv::U8> wakeWanted;
};

/// Two copies of a record follow it. Readers are pointed at one, and the writer fills the other.
struct Slot {
  static constexpr U64 occupied = 1;
  /// What every change adds to the state. It makes the copies change roles.
  static constexpr U64 step = 2;

  std::atomic<U64> state;
  std::atomic<U64> key;
  std::atomic<U32> hash;
  /// How many keys found this slot taken and lie further on. A search ends where there are none.
  std::atomic<U32> passedBy;

  /// The copy that is valid in that state.
  std::byte* record(U64 inState, std::size_t recordSize) {
    return reinterpret_cast<std::byte*>(this + 1) + (inState / step % 2) * recordSize;
  }
};

static_assert(sizeof(Header) == 32 && offsetof(Header, wakeWanted) == 24 && sizeof(Slot) == 24);
static_assert(std::atomic<U64>::is_always_lock_free && std::atomic<U32>::is_always_lock_free);

/// Where things lie. Each side works this out from what it knows itself, not from the segment.
class Geometry {
 public:
  static constexpr U32 lastGeneration = 18;

  Geometry(std::size_t pathSize, std::size_t recordSize)
      : start_(roundUp(sizeof(Header) + pathSize, 64)),
        slotSize_(roundUp(sizeof(Slot) + 2 * recordSize, alignof(Slot))) {}

  static U32 capacity(U32 generation) { return U32{64} << generation; }
  std::size_t slotSize() const { return slotSize_; }
  std::size_t arrayOffset(U32 generation) const {
    return start_ + (capacity(generation) - capacity(0)) * slotSize_;
  }
  std::size_t segmentSize(U32 generation) const { return arrayOffset(generation + 1); }

 private:
  static std::size_t roundUp(std::size_t size, std::size_t unit) {
    return (size + unit - 1) / unit * unit;
  }

  std::size_t start_;
  std::size_t slotSize_;
};

}  // namespace Drelk
