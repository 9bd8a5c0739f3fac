// A connection's accessors by entity id. It owns them.
//
// Every record starts with a look-up here, so a plain array indexed by the id's low bits stands in
// front of the map. Ids are assigned in sequence, and seldom displace each other there.
#pragma once

#include <Kiv/HashMap.h>
#include <Kiv/attrlog/Accessor.h>

#include <vector>

namespace Kiv::NboAttrLog {

class AccessorTable {
 public:
  U32 size() const { return all_.size(); }

  /// Null if there is none.
  Accessor* find(EntityId id) const {
    Shortcut& shortcut = shortcutOf(id);
    if (shortcut.id != id) {
      auto const* const node = all_.find({id});
      if (!node) return nullptr;
      shortcut = {id, node->value().ptr()};
    }
    return shortcut.accessor;
  }

  void add(Accessor& accessor) {
    all_.emplace({accessor.entityId()}, &accessor);
    if (2 * std::size_t{size()} > shortcuts_.size()) shortcutsAre(2 * shortcuts_.size());
  }

  /// Answers the accessor that was there, or null.
  Ptr<Accessor> remove(EntityId id) {
    shortcutOf(id) = {};
    Ptr<Node> const node = all_.remove({id});
    return node ? node->value() : nullptr;
  }

  /// Empties the table, and hands its accessors to the caller.
  std::vector<Ptr<Accessor>> takeAll() {
    std::vector<Ptr<Accessor>> taken;
    for (auto const& node : Map::Iterator(all_)) taken.push_back(node.value());
    shortcutsAre(firstShortcuts);
    all_.clear();
    return taken;
  }

 private:
  struct Key {
    EntityId id;
    // The low bits tell only which side assigned the id.
    U32 hash() const { return static_cast<U32>(id >> 2 ^ id >> 32); }
    auto operator<=>(Key const&) const = default;
  };
  using Node = HashMapNode<Key, Ptr<Accessor>>;
  using Map = HashTable<Node>;

  struct Shortcut {
    EntityId id = nullEntityId;
    Accessor* accessor = nullptr;
  };
  static constexpr std::size_t firstShortcuts = 16;

  // The two sides' ids fill the array from opposite ends.
  Shortcut& shortcutOf(EntityId id) const {
    return shortcuts_[(id & 2 ? id >> 2 : ~(id >> 2)) & mask_];
  }
  /// Empties them too. `count` is a power of 2.
  void shortcutsAre(std::size_t count) {
    shortcuts_.assign(count, {});
    mask_ = count - 1;
  }

  Map all_;
  mutable std::vector<Shortcut> shortcuts_ = std::vector<Shortcut>(firstShortcuts);
  std::size_t mask_ = firstShortcuts - 1;
};

}  // namespace Kiv::NboAttrLog
