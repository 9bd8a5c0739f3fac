// The collections of values and of references, over any of the framework's containers.
//
// A mutator has finished with the collection before it notifies, and notifies a copy of the key, so
// an observer may change the collection or drop the entity.
#pragma once

#include <Kiv/Entity.h>
#include <Kiv/HashMap.h>
#include <Kiv/LinkQueue.h>

#include <vector>

namespace Kiv {

/// What every collection can do. `Derived` may act on a removal before observers hear of it.
template <class Derived, class Container>
class Collection {
 public:
  using Node = typename Container::Node;
  using Key = typename Node::Key;
  using Value = typename Node::Value;
  using Iterator = typename Container::Iterator;

  U32 size() const { return nodes_.size(); }
  U32 version() const { return nodes_.version(); }
  Node* node(Key const& key) const { return nodes_.find(key); }
  Value const* find(Key const& key) const {
    Node const* const found = node(key);
    return found ? &found->value() : nullptr;
  }
  /// The default value if the key is absent.
  Value get(Key const& key) const {
    Value const* const found = find(key);
    return found ? *found : Value();
  }
  Iterator iterator(PtrInterface const* owner = nullptr) const { return Iterator(nodes_, owner); }
  Iterator iteratorAt(Key const& key) const { return Iterator::at(nodes_, key); }

  /// Answers the removed value; for an absent key the default value, and nothing happens.
  Value del(Site site, Key const& key) {
    Ptr<Node> const removed = nodes_.remove(key);
    if (!removed) return Value();
    site.countChange();
    Derived::finishRemoval(site, *removed);
    return removed->value();
  }
  Value del(Site site, Iterator const& at) { return at ? del(site, at.key()) : Value(); }

  /// Removes, one by one, the elements that are there now.
  void delAll(Site site) {
    KeepAlive const entity(site.entity);
    std::vector<Key> keys;
    keys.reserve(size());
    for (Node const& element : iterator()) keys.push_back(element.key());
    for (Key const& key : keys) del(site, key);
  }

  static void notify(Site site, Key key) { site.notify(&key); }

  /// Stores without counting or notifying.
  Ptr<Node> put(Key const& key, Value const& value) {
    auto const [element, isNew] = nodes_.emplace(key, value);
    if (!isNew) element->valueIs(value);
    return element;
  }

  bool operator==(Collection const& other) const { return nodes_ == other.nodes_; }

 protected:
  static void finishRemoval(Site site, Node const& removed) {
    auto const& key = removed.key();
    site.notify(&key);
  }

  /// Does nothing if an equal value is there.
  void assign(Site site, Key key, Value const& value) {
    auto const [element, isNew] = nodes_.emplace(key, value);
    if (isNew) return site.changed(&key);
    if (element->value() == value) return;
    // The old value may hold the last reference to something, and is let go of last.
    [[maybe_unused]] Value const old = element->value();
    element->valueIs(value);
    site.changed(&key);
  }

  Container nodes_;
};

/// Values under a separate key.
template <class Container>
class BasicValueMap : public Collection<BasicValueMap<Container>, Container> {
 public:
  void is(Site site, typename Container::Key const& key, typename Container::Value const& value) {
    this->assign(site, key, value);
  }
};

template <class Key, class Value>
using ValueMap = BasicValueMap<HashTable<HashMapNode<Key, Value>>>;

template <class Key, class Value>
using SortedValueMap = BasicValueMap<RbTreeMap<MapNode<Key, Value>>>;

/// Values under the key that their accessor `key` answers.
template <class V, auto key>
class ValueSet : public Collection<ValueSet<V, key>, HashTable<KeyedNode<V, key>>> {
 public:
  static auto keyOf(V const& value) { return (value.*key)(); }
  void is(Site site, V const& value) { this->assign(site, keyOf(value), value); }
  auto add(V const& value) { return this->put(keyOf(value), value); }
};

/// Raises the range exception for a null that was offered to a collection of references.
[[noreturn]] void throwNullElement(Attribute const& attribute);

/// References to entities that are owned elsewhere, under the key that their accessor answers.
template <class K, class T, auto key>
class ReferenceSet : public Collection<ReferenceSet<K, T, key>, HashTable<HashMapNode<K, Ptr<T>>>> {
 public:
  static K keyOf(Ptr<T> const& entity) { return entity ? ((*entity).*key)() : K(); }
  void is(Site site, Ptr<T> const& entity) {
    if (!entity) throwNullElement(*site.attribute);
    this->assign(site, keyOf(entity), entity);
  }
  auto add(Site site, Ptr<T> const& entity) {
    if (!entity) throwNullElement(*site.attribute);
    return this->put(keyOf(entity), entity);
  }
};

/// Values under consecutive indexes. The attribute in front of it is its metadata.
template <class V>
class Queue : public Collection<Queue<V>, LinkQueue<MapNode<U32, V>>> {
 public:
  void enq(Site site, V const& value) {
    U32 const index = this->nodes_.appendIndex();
    if (!this->nodes_.emplace(index, value).second) this->nodes_.throwFull();
    site.changed(&index);
  }
  /// Answers the default value if the queue is empty.
  V deq(Site site) { return this->del(site, this->iterator()); }

  /// An equal value is a change too, unless its index is below the number of elements.
  void is(Site site, U32 index, V const& value) {
    auto const [element, isNew] = this->nodes_.emplace(index, value);
    if (!isNew) {
      site.countRead();
      if (index < this->size() && element->value() == value) return;
      element->valueIs(value);
    }
    site.changed(&index);
  }

  QueueMetadata metadata() const { return this->nodes_.metadata(); }
  /// Always notifies, and counts no change.
  void metadataIs(Site site, QueueMetadata const& metadata) {
    this->nodes_.metadataIs(metadata);
    site.notify(nullptr);
  }
};

}  // namespace Kiv
