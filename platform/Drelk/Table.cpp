#include <Drelk/Table.h>
#include <Yarvo/Exception.h>

namespace Drelk {

Table::Table(std::string path, std::size_t recordSize, Segment::Access access)
    : path_(std::move(path)),
      recordSize_(recordSize),
      geometry_(path_.size(), recordSize),
      segment_(path_, access) {}

void Table::throwCorruption(char const* what) const {
  throw Yarvo::CorruptionDetectedException("Table " + path_ + " is damaged: " + what);
}

Slot& Table::slot(U32 generation, U32 index) const {
  return *reinterpret_cast<Slot*>(segment_.data() + geometry_.arrayOffset(generation) +
                                  index * geometry_.slotSize());
}

U32 Table::indexOf(Slot const& slot) const {
  auto const offset = static_cast<std::size_t>(reinterpret_cast<std::byte const*>(&slot) - array_);
  return static_cast<U32>(offset / geometry_.slotSize());
}

void Table::generationIs(U32 generation) const {
  shape_ = Header::magic + generation;
  array_ = segment_.data() + geometry_.arrayOffset(generation);
  mask_ = Geometry::capacity(generation) - 1;
}

void Table::follow() const {
  if (!segment_.isReadOnly()) throwCorruption("its header has been overwritten");
  U64 const shape = header().shape.load(std::memory_order_acquire);
  if (shape < shape_ || shape > Header::magic + Geometry::lastGeneration) {
    throwCorruption("its header is not one of this layout");
  }
  auto const announced = static_cast<U32>(shape & Header::generationMask);
  if (!segment_.reach(geometry_.segmentSize(announced))) throwCorruption("it is too short");
  generationIs(announced);
}

U32 Table::members() const {
  // The count is read first: the table only grows, so it fits whatever array is found afterwards.
  U32 const count = header().members.load(std::memory_order_acquire);
  checkShape();
  if (count > capacity()) throwCorruption("it counts more records than it has room for");
  return count;
}

bool Table::first(Position& at, void* record) const {
  checkShape();
  at = {generation(), 0, {}};
  return next(at, record);
}

// A walk stays in the array where it began, in which no key ever moves. It takes only the keys from
// there, since the array is no longer written once the table has grown.
bool Table::next(Position& at, void* record) const {
  checkShape();
  if (at.generation > generation()) return false;  // The position is of an earlier writer.
  while (at.nextSlot < Geometry::capacity(at.generation)) {
    Slot const& source = slot(at.generation, at.nextSlot++);
    U64 const state = source.state.load(std::memory_order_acquire);
    if (!(state & Slot::occupied)) continue;
    at.key = {source.key.load(std::memory_order_relaxed),
              source.hash.load(std::memory_order_relaxed)};
    if (lookup(at.key, record, recordSize_)) return true;
    // `source` is only looked at again if the table has not grown, and so has not moved.
    if (at.generation == generation() && isStill(source, state)) {
      throwCorruption("a record lies where no search finds it");
    }
  }
  return false;
}

bool Table::seek(Key key, Position& at, void* record) const {
  Slot const* const found = find(key).slot;
  if (!found) return false;
  at = {generation(), indexOf(*found) + 1, key};
  return lookup(key, record, recordSize_);
}

}  // namespace Drelk
