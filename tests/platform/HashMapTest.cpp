/*
 * Tests the order that the hash table promises for a walk: by bit-reversed hash, then by key.
 * `PromisedOrder` gives the same order to a `std::set`, the model that tells which key must come
 * next while random changes go on under an iterator. The last test covers different keys with one
 * hash.
 */
#include <Lag/LacpTypes.h>

#include <random>
#include <set>

#include "support/Support.h"

namespace {

using Kiv::U32;

/// Every four neighbours share a hash.
struct Key {
  U32 number = 0;
  U32 hash() const { return number / 4; }
  auto operator<=>(Key const&) const = default;
};

using Map = Kiv::HashTable<Kiv::HashMapNode<Key, U32>>;

struct PromisedOrder {
  bool operator()(Key a, Key b) const {
    return std::pair(Kiv::bitReverse(a.hash()), a) < std::pair(Kiv::bitReverse(b.hash()), b);
  }
};

TEST(HashMap, OrdersByReversedHashAndThenByKey) {
  Map map;
  for (U32 const number : {13, 4, 9, 1, 8, 0}) map.emplace({number}, 0);
  std::vector<U32> order;
  for (auto const& node : Map::Iterator(map)) order.push_back(node.key().number);
  // The hashes are 0 for 0 and 1, 2 for 8 and 9, 1 for 4, and 3 for 13. Reversed, 2 becomes
  // 0x40000000 and 1 becomes 0x80000000, so 8 and 9 come before 4.
  EXPECT_THAT(order, testing::ElementsAre(0, 1, 8, 9, 4, 13));

  auto at = Map::Iterator::at(map, {9});
  ASSERT_TRUE(at);
  EXPECT_EQ(at.key().number, 9U);
  EXPECT_EQ((++at).key().number, 4U);
  EXPECT_FALSE(Map::Iterator::at(map, {10}));
}

TEST(HashMap, WalkAlwaysGoesOnWithTheNextKeyWhateverChangesUnderIt) {
  std::mt19937 random(1);
  for (int round = 0; round < 50; ++round) {
    Map map;
    std::set<Key, PromisedOrder> model;
    auto const insert = [&](Key key) {
      EXPECT_EQ(map.emplace(key, 0).second, model.insert(key).second);
    };
    auto const remove = [&](Key key) { EXPECT_EQ(bool(map.remove(key)), model.erase(key) == 1); };
    auto const any = [&] { return Key{U32(random() % 200)}; };
    insert({0});

    Map::Iterator at(map);
    while (at) {
      // A copy, because the node under the iterator may be removed before the next step.
      Key const here = at.key();
      if (random() % 3 == 0) remove(here);
      if (random() % 3 == 0) remove(any());
      for (auto more = random() % 4; more > 0; --more) insert(any());
      // Finds the next key even if `here` itself is gone by now.
      auto const next = model.upper_bound(here);
      ASSERT_EQ(bool(++at), next != model.end());
      ASSERT_TRUE(!at || at.key() == *next);
    }
    EXPECT_FALSE(++at);
    EXPECT_EQ(map.size(), model.size());
  }
}

TEST(HashMap, KeepsMirroredLagIdsApartThoughTheyTieAndShareAHash) {
  Lacp::LagPortId end;
  end.keyIs(7);
  Lacp::LagId id;
  Lacp::LagId mirror;
  id.localIs(end);
  mirror.remoteIs(end);
  ASSERT_EQ(id.hash(), mirror.hash());

  // Tries both orders of insertion, so that neither key hides the other.
  for (auto const& [first, second] : {std::pair(id, mirror), std::pair(mirror, id)}) {
    Kiv::HashTable<Kiv::HashMapNode<Lacp::LagId, U32>> map;
    map.emplace(first, 1);
    map.emplace(second, 2);
    ASSERT_EQ(map.size(), 2U);
    EXPECT_EQ(map.find(first)->value(), 1U);
    EXPECT_EQ(map.find(second)->value(), 2U);
    for (auto const& node : decltype(map)::Iterator(map)) map.remove(node.key());
    EXPECT_TRUE(map.empty());
  }
}

}  // namespace
