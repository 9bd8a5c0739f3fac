// The elements of the framework's containers, and the iterator that all of them share.
//
// An element is a counted node. An iterator holds the one that it stands on, so that it can go on
// behind it even if the node has been removed.
#pragma once

#include <Kiv/PtrInterface.h>

#include <iterator>

namespace Kiv {

/// A value under a separate key.
template <class K, class V, class Base = PtrInterface>
class MapNode : public Base {
 public:
  using Key = K;
  using Value = V;

  MapNode(Key key, Value value) : key_(std::move(key)), value_(std::move(value)) {}
  Key const& key() const { return key_; }
  Value const& value() const { return value_; }
  void valueIs(Value const& value) { value_ = value; }

 private:
  Key key_;
  Value value_;
};

/// `Container` finds nodes with `first`, `seek` and `after`, and may keep one number in the
/// iterator to help it.
///
/// An iterator is also its own range: `for (auto const& element : config->memberIterator())`.
template <class Container>
class NodeIterator {
 public:
  using Node = typename Container::Node;

  NodeIterator() = default;
  /// At the first element. `owner`, which holds the container, is kept alive if it is counted.
  explicit NodeIterator(Container const& container, PtrInterface const* owner = nullptr)
      : container_(&container),
        owner_(owner && owner->references() ? owner : nullptr),
        node_(container.first(hint_)) {}
  /// At `key`, or at the end if that is absent.
  static NodeIterator at(Container const& container, typename Node::Key const& key) {
    NodeIterator it;
    it.container_ = &container;
    it.node_ = container.seek(key, it.hint_);
    return it;
  }

  explicit operator bool() const { return static_cast<bool>(node_); }
  decltype(auto) key() const { return node_->key(); }
  decltype(auto) value() const { return node_->value(); }
  Node const& operator*() const { return *node_; }
  Node const* operator->() const { return node_.ptr(); }

  /// Does nothing at the end.
  NodeIterator& operator++() {
    if (node_) node_ = container_->after(*node_, hint_);
    return *this;
  }

  NodeIterator begin() const { return *this; }
  std::default_sentinel_t end() const { return {}; }
  bool operator==(std::default_sentinel_t) const { return !node_; }

 private:
  Container const* container_ = nullptr;
  Ptr<PtrInterface const> owner_;
  U32 hint_ = 0;
  Ptr<Node> node_;
};

}  // namespace Kiv
