// A queue whose elements carry indexes, which count up and wrap.
//
// The elements and the two indexes are its whole state. While `nextIndex` is below `firstIndex` the
// queue has wrapped: it runs from `firstIndex` up and round to the elements below `nextIndex`.
// Elements that a metadata write has left between the two belong to the nearer end.
#pragma once

#include <Kiv/RbTreeMap.h>

namespace Kiv {

struct QueueMetadata {
  U32 firstIndex = 0;
  U32 nextIndex = 0;

  QueueMetadata() = default;
  QueueMetadata(U32 first, U32 next) : firstIndex(first), nextIndex(next) {}
  QueueMetadata(NboAttrLog::In* in, StreamBogon);
  void kivWrite(NboAttrLog::Out& out) const;
  bool operator==(QueueMetadata const&) const = default;

  static TypeDescriptor const kivDescriptor;
};

template <class N, class K = U32, class V = typename N::Value>
class LinkQueue {
 public:
  using Node = N;
  using Key = K;
  using Value = V;
  using Iterator = NodeIterator<LinkQueue>;

  U32 size() const { return nodes_.size(); }
  U32 version() const { return nodes_.version(); }
  Node* find(U32 index) const { return nodes_.find(index); }
  Node* head() const { return atOrAfter(origin()); }
  Node* tail() const { return before(origin()); }

  /// The index that the next element will be appended under.
  U32 appendIndex() const {
    Node const* const last = tail();
    if (!last) return next_;
    // Written metadata can leave `nextIndex` short of the tail, which then counts on from the tail.
    // So it does where it stands before the head of a run that has not wrapped, as 3 before 4 and
    // 5. Only a tail below it, or one that is a leftover in front of the head, leaves it.
    U32 const index = last->key();
    bool const passed =
        wrapped() ? index >= first_ || (index >= next_ && index < origin()) : index >= next_;
    return passed ? index + 1 : next_;
  }
  QueueMetadata metadata() const { return {first_, appendIndex()}; }
  void metadataIs(QueueMetadata const& metadata) {
    first_ = metadata.firstIndex;
    next_ = metadata.nextIndex;
  }

  /// The node of `index`, and whether it is new. One that was there keeps its value.
  std::pair<Node*, bool> emplace(U32 index, Value const& value) {
    if (Node* const present = find(index)) return {present, false};
    next_ = appendIndex();
    if (index == next_) {
      if (index + 1 == first_) throwFull();
      if (nodes_.empty()) first_ = index;
      next_ = index + 1;
    } else if (nodes_.empty()) {
      first_ = index;
      if (index >= next_) next_ = index + 1;
    } else if (!wrapped()) {
      if (index < head()->key()) first_ = index;
      if (index > tail()->key() && index >= next_) next_ = index + 1;
    } else if (index > next_ && index < first_) {
      // In the gap between tail and head, an element joins the nearer end.
      if (first_ - index <= index - next_) {
        first_ = index;
      } else {
        next_ = index + 1;
      }
    }
    return nodes_.emplace(index, value);
  }

  /// Answers the removed node, or null. The index of a removed tail is used again.
  Ptr<Node> remove(U32 index) {
    Node const* const node = find(index);
    if (!node) return nullptr;
    if (node == head()) {
      next_ = appendIndex();
      first_ = size() > 1 ? atOrAfter(index + 1)->key() : next_;
    } else if (node == tail()) {
      next_ = before(index)->key() + 1;
    }
    return nodes_.remove(index);
  }

  [[noreturn]] static void throwFull() { throwRangeException("linkqueue index space full"); }

  // The iterator keeps the head's index at its start, and goes round the indexes once from there.
  Node* first(U32& start) const {
    Node* const node = head();
    if (node) start = node->key();
    return node;
  }
  Node* seek(U32 index, U32& start) const { return first(start) ? find(index) : nullptr; }
  Node* after(Node const& node, U32& start) const {
    Node* const next = atOrAfter(node.key() + 1);
    if (!next || next->key() - start <= node.key() - start) return nullptr;
    return next != head() || wasInFront(node.key(), start) ? next : nullptr;
  }

 private:
  /// Whether the element at `index` was removed from in front of the head. If not, the head has
  /// been inserted in front of `start`, and the walk is over. Across the wrap the nearer holds.
  bool wasInFront(U32 index, U32 start) const {
    if (find(index)) return false;
    U32 const front = head()->key();
    return (start <= index && index < front) || front - index < start - front;
  }

  bool wrapped() const { return next_ < first_; }
  /// Where the walk round the indexes starts, just in front of the head. In a wrapped queue it
  /// splits the gap from `nextIndex` up to `firstIndex` where an insertion there does.
  U32 origin() const {
    if (!wrapped()) return 0;
    U32 const gap = first_ - next_;
    return gap == 1 ? next_ : next_ + gap / 2 + gap % 2;
  }
  // These two go round.
  Node* atOrAfter(U32 index) const {
    Node* const node = nodes_.atOrAbove(index);
    return node ? node : nodes_.lowest();
  }
  Node* before(U32 index) const {
    Node* const node = nodes_.below(index);
    return node ? node : nodes_.highest();
  }

  RbTreeMap<Node> nodes_{0};
  U32 first_ = 0;
  U32 next_ = 0;
};

}  // namespace Kiv
