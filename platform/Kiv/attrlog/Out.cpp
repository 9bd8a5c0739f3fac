/*
 * Manages the buffer between the records written at its end and the bytes consumed from its front,
 * and writes entity references as ids.
 */
#include <Kiv/attrlog/Demuxer.h>
#include <Kiv/attrlog/Out.h>

#include <algorithm>

namespace Kiv {
namespace NboAttrLog {

// With a capacity of 0, hasSufficientBuffer would be false even for an empty buffer.
Out::Out(std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 1)) {}

void Out::consume(std::size_t count) {
  begin_ += std::min(count, size());
  if (begin_ == end_) begin_ = end_ = buffer_.get();
}

std::size_t Out::maxMessageSize() const { return std::clamp<std::size_t>(capacity_, 64, 32768); }

Ptr<In> Out::reverseLog() const { return demuxer_ ? demuxer_->in() : nullptr; }

void Out::makeRoom(std::size_t count) {
  // Moving the bytes to the front always frees half of the buffer, so each is moved once at most.
  std::size_t const waiting = size();
  // With 300 bytes waiting and 100 to add, 800 are wanted; a buffer that large is reused.
  std::size_t const wanted = std::max<std::size_t>(2 * (waiting + count), 256);
  // Keeps the former buffer alive until the move below, since begin_ still points into it.
  std::unique_ptr<U8[]> old;
  if (wanted > static_cast<std::size_t>(limit_ - buffer_.get())) {
    old = std::exchange(buffer_, std::make_unique_for_overwrite<U8[]>(wanted));
    limit_ = buffer_.get() + wanted;
  }
  if (waiting) std::memmove(buffer_.get(), begin_, waiting);
  begin_ = buffer_.get();
  end_ = begin_ + waiting;
}

void Out::putReference(Entity const* entity) {
  if (!entity) return put(nullEntityId);
  Ptr<Accessor> const accessor = demuxer_ ? entity->kivNboAttrLogSa(this) : nullptr;
  if (!accessor || !accessor->announced()) throw EntityIdUnavailableException(entity);
  accessor->noteReference(true);
  put(accessor->entityId());
}

}  // namespace NboAttrLog
}  // namespace Kiv
