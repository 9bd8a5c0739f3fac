// A map of counted nodes in ascending order of their keys.
#pragma once

#include <Kiv/NodeIterator.h>

#include <map>

namespace Kiv {

template <class N, class K = typename N::Key, class V = typename N::Value>
class RbTreeMap {
 public:
  using Node = N;
  using Key = K;
  using Value = V;
  using Iterator = NodeIterator<RbTreeMap>;

  RbTreeMap() = default;
  explicit RbTreeMap(U32 firstVersion) : version_(firstVersion) {}
  RbTreeMap(RbTreeMap const&) = delete;
  RbTreeMap& operator=(RbTreeMap const&) = delete;

  U32 size() const { return static_cast<U32>(nodes_.size()); }
  bool empty() const { return nodes_.empty(); }
  /// Moves with every insertion and removal.
  U32 version() const { return version_; }

  Node* find(Key const& key) const { return nodeAt(nodes_.find(key)); }
  /// The first node that is not below `key`, and the last node that is; null if there is none.
  Node* atOrAbove(Key const& key) const { return nodeAt(nodes_.lower_bound(key)); }
  Node* below(Key const& key) const {
    auto const above = nodes_.lower_bound(key);
    return above == nodes_.begin() ? nullptr : nodeAt(std::prev(above));
  }
  Node* lowest() const { return nodeAt(nodes_.begin()); }
  Node* highest() const { return empty() ? nullptr : nodes_.rbegin()->second.ptr(); }

  /// The node of `key`, and whether it is new. One that was there keeps its value.
  std::pair<Node*, bool> emplace(Key const& key, Value const& value) {
    if (Node* const present = find(key)) return {present, false};
    ++version_;
    return {nodes_.emplace(key, make<Node>(key, value)).first->second.ptr(), true};
  }

  /// Answers the removed node, or null.
  Ptr<Node> remove(Key const& key) {
    auto removed = nodes_.extract(key);
    if (!removed) return nullptr;
    ++version_;
    return removed.mapped();
  }

  Node* first(U32&) const { return lowest(); }
  Node* seek(Key const& key, U32&) const { return find(key); }
  Node* after(Node const& node, U32&) const { return nodeAt(nodes_.upper_bound(node.key())); }

 private:
  using Nodes = std::map<Key, Ptr<Node>>;
  Node* nodeAt(typename Nodes::const_iterator at) const {
    return at == nodes_.end() ? nullptr : at->second.ptr();
  }

  Nodes nodes_;
  U32 version_ = 1;
};

}  // namespace Kiv
