// The hash map of counted nodes.
//
// Its order is that of the bit-reversed hashes, then that of the keys. A bucket is a range of that
// order, so the order does not depend on the map's size: a walk that is interrupted by growth or by
// the removal of its own element misses nothing and repeats nothing.
#pragma once

#include <Kiv/NodeIterator.h>

#include <memory>
#include <type_traits>

namespace Kiv {

constexpr U32 bitReverse(U32 bits) {
  bits = __builtin_bswap32(bits);
  bits = (bits & 0x0f0f0f0fU) << 4 | ((bits >> 4) & 0x0f0f0f0fU);
  bits = (bits & 0x33333333U) << 2 | ((bits >> 2) & 0x33333333U);
  return (bits & 0x55555555U) << 1 | ((bits >> 1) & 0x55555555U);
}

template <class T>
concept Hashable = std::is_integral_v<T> || std::is_enum_v<T> || requires(T const& key) {
  key.hash();
};

/// A number is its own hash.
template <Hashable Key>
U32 keyHash(Key const& key) {
  if constexpr (std::is_class_v<Key>) {
    return key.hash();
  } else {
    return static_cast<U32>(key);
  }
}

/// A strict order in which unequal keys never tie, though their own `<` may let them.
template <class Key>
bool keyBefore(Key const& a, Key const& b) {
  if constexpr (requires { a.kivFields(); }) {
    return a < b || (!(b < a) && a.kivFields() < b.kivFields());
  } else {
    return a < b;
  }
}

class HashNode : public PtrInterface {
 private:
  friend class HashMapGeneric;
  template <class>
  friend class HashTable;

  U32 order_ = 0;
  HashNode* next_ = nullptr;
};

/// The part that knows nothing of keys. An empty map has allocated nothing.
class HashMapGeneric {
 public:
  U32 size() const { return size_; }
  bool empty() const { return size_ == 0; }
  /// Moves with every insertion and removal.
  U32 version() const { return version_; }
  void clear();

 protected:
  HashMapGeneric() = default;
  ~HashMapGeneric() { clear(); }

  /// The head of the chain for `order`. The map must have buckets.
  HashNode** bucket(U32 order) const { return &buckets_[order >> shift_]; }
  void makeRoom() {
    if (!buckets_ || size_ > (~0U >> shift_)) grow();
  }
  void link(HashNode** place, HashNode* node, U32 order) {
    node->referencesInc();
    node->order_ = order;
    node->next_ = std::exchange(*place, node);
    ++size_;
    ++version_;
  }
  /// The caller must hold the node.
  void unlink(HashNode** place) {
    HashNode* const node = *place;
    *place = std::exchange(node->next_, nullptr);
    --size_;
    ++version_;
    node->referencesDec();
  }
  HashNode* firstNode() const { return empty() ? nullptr : firstFrom(0); }
  HashNode* firstBehindBucket(U32 order) const { return firstFrom((order >> shift_) + 1ULL); }

 private:
  std::size_t bucketCount() const { return buckets_ ? std::size_t{1} << (32 - shift_) : 0; }
  HashNode* firstFrom(std::size_t index) const;
  void grow();

  std::unique_ptr<HashNode*[]> buckets_;
  U32 size_ = 0;
  U32 version_ = 0;
  U8 shift_ = 30;
};

/// A value that holds its own key, which `keyOf` reads from it.
template <class V, auto keyOf>
class KeyedNode : public HashNode {
 public:
  using Value = V;
  using Key = std::remove_cvref_t<std::invoke_result_t<decltype(keyOf), V const&>>;

  KeyedNode(Key const&, Value value) : value_(std::move(value)) {}
  decltype(auto) key() const { return (value_.*keyOf)(); }
  Value const& value() const { return value_; }
  void valueIs(Value const& value) { value_ = value; }

 private:
  Value value_;
};

template <class Key, class Value>
using HashMapNode = MapNode<Key, Value, HashNode>;

template <class N>
class HashTable : public HashMapGeneric {
 public:
  using Node = N;
  using Key = typename Node::Key;
  using Value = typename Node::Value;
  using Iterator = NodeIterator<HashTable>;

  HashTable() = default;
  /// A copy shares no node.
  HashTable(HashTable const& other) : HashMapGeneric() { *this = other; }
  HashTable& operator=(HashTable const& other) {
    if (&other == this) return *this;
    clear();
    for (Node const& node : Iterator(other)) emplace(node.key(), node.value());
    return *this;
  }

  bool operator==(HashTable const& other) const {
    if (size() != other.size()) return false;
    for (Node const& node : Iterator(*this)) {
      Node const* const twin = other.find(node.key());
      if (!twin || !(twin->value() == node.value())) return false;
    }
    return true;
  }

  Node* find(Key const& key) const {
    if (empty()) return nullptr;
    auto const [place, found] = locate(key, orderOf(key));
    return found ? static_cast<Node*>(*place) : nullptr;
  }

  /// The node of `key`, and whether it is new. One that was there keeps its value.
  std::pair<Node*, bool> emplace(Key const& key, Value const& value) {
    makeRoom();
    U32 const order = orderOf(key);
    auto const [place, found] = locate(key, order);
    if (!found) link(place, new Node(key, value), order);
    return {static_cast<Node*>(*place), !found};
  }

  /// Answers the removed node, or null.
  Ptr<Node> remove(Key const& key) {
    if (empty()) return nullptr;
    auto const [place, found] = locate(key, orderOf(key));
    if (!found) return nullptr;
    Ptr<Node> node = static_cast<Node*>(*place);
    unlink(place);
    return node;
  }

  // The iterator keeps the version that it saw last. While that holds, its node's link is good.
  Node* first(U32& seen) const {
    seen = version();
    return static_cast<Node*>(firstNode());
  }
  Node* seek(Key const& key, U32& seen) const {
    seen = version();
    return find(key);
  }
  Node* after(Node const& node, U32& seen) const {
    if (empty()) return nullptr;
    HashNode* next = node.next_;
    if (std::exchange(seen, version()) != version()) {
      auto const [place, found] = locate(node.key(), node.order_);
      next = found ? (*place)->next_ : *place;
    }
    return static_cast<Node*>(next ? next : firstBehindBucket(node.order_));
  }

 private:
  static U32 orderOf(Key const& key) { return bitReverse(keyHash(key)); }

  /// The link that leads to `key`, or at which it belongs; and whether it is there.
  std::pair<HashNode**, bool> locate(Key const& key, U32 order) const {
    HashNode** place = bucket(order);
    for (; *place && (*place)->order_ <= order; place = &(*place)->next_) {
      if ((*place)->order_ != order) continue;
      auto const& present = static_cast<Node const*>(*place)->key();
      if (present == key) return {place, true};
      if (keyBefore(key, present)) break;
    }
    return {place, false};
  }
};

/// The map of a collection. `Element` is its node class, or the type of the objects that it owns.
template <class Element, class Key, class Value>
using HashMap = HashTable<std::conditional_t<std::is_base_of_v<HashNode, Element>, Element,
                                             HashMapNode<Key, Ptr<Element>>>>;

}  // namespace Kiv
