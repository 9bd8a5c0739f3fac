// Each kind of attribute once, through its typed members.

#include <Lag/HwLag.h>

#include "support/Support.h"

namespace {

namespace Hw = Hardware::Lag;
using Kiv::Ptr;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;
using namespace Support;

/// Runs its action on every change of an entity of any type, and does not keep that alive.
struct Meddler : Kiv::Entity::NotifieeConst {
  // The weak reference matters: tests below drop the last other reference to the observed entity
  // and expect it to die, which a strong one held here would prevent.
  explicit Meddler(std::function<void()> action) : action(std::move(action)) {
    isWeakReferenceIs(true);
  }
  void kivOnChange(Kiv::Attribute const&, void const*) override { action(); }
  std::function<void()> action;
};

Hw::PortProgType active(unsigned number) { return {port(number), true, true}; }

TEST(TypedAttribute, ScalarAndReferenceCountAndNotifyOnlyARealChange) {
  auto const group = Kiv::make<Hw::EthLagGroup>("pool");
  auto const changes = observe<Changes>(group);
  // The threshold is 1 from the start, so this set changes nothing; nor does the second set of 4
  // below. That leaves one change.
  group->hwLagThresholdIs(1);
  group->maxLagIntfsIs(4);
  group->maxLagIntfsIs(4);
  EXPECT_THAT(changes->take(), ElementsAre("maxLagIntfs"));
  EXPECT_EQ(group->maxLagIntfs(), 4U);
  EXPECT_EQ(group->changeCount(), 1U);
  EXPECT_EQ(group->readCount(), 1U);

  auto const intf = Kiv::make<Hw::EthPhyIntfLagGroup>("Ethernet1");
  changes->notifierIs(intf);
  // Starts from null, so of the four steps null, group, group, null only the second and the last
  // are changes. After the last one the group has just its local reference again.
  for (auto const& next : {Ptr<Hw::EthLagGroup>(), group, group, {}}) intf->lagGroupIs(next);
  EXPECT_THAT(changes->take(), ElementsAre("lagGroup", "lagGroup"));
  EXPECT_EQ(group->references(), 1U);
}

TEST(TypedAttribute, ValuesAreFiledUnderTheirOwnKeyAndNotifiedByIt) {
  auto const record = Hw::initialMemberFactory(channel(1));
  auto const changes = observe<Changes>(record);
  Hw::PortProgType const standby(port(1), true, false);
  // The second value equals the first and is silent; the third has the same key and replaces it.
  for (auto const& member : {active(1), active(1), standby}) record->memberIs(member);
  EXPECT_EQ(record->memberDel(port(2)), Hw::PortProgType());
  EXPECT_EQ(record->memberDel(port(1)), standby);
  EXPECT_EQ(record->member(port(1)), Hw::PortProgType());
  // Notifies without changing anything, and for a key that is not even there. Hence four
  // notifications but three changes: insertion, replacement and deletion. Deleting the absent
  // port(2) counted as neither.
  record->memberNotify(port(9));
  std::string const one = "member['Ethernet1']";
  EXPECT_THAT(changes->take(), ElementsAre(one, one, one, "member['Ethernet9']"));
  EXPECT_EQ(record->changeCount(), 3U);

  record->memberIs(active(1));
  Kiv::HashMap<Hw::InitialMember::KivMember, Quilm::IntfId, Hw::PortProgType>::Iterator at =
      record->memberIterator();
  EXPECT_EQ(record->memberDel(at), active(1));
  // The iterator survives the deletion of its element and can be moved on. It is then at the end,
  // where a deletion answers the default value.
  EXPECT_EQ(record->memberDel(++at), Hw::PortProgType());
}

TEST(TypedAttribute, MapStoresADefaultValueLikeAnyOther) {
  auto const record = Hw::programmedMemberFactory(channel(1));
  auto const changes = observe<Changes>(record);
  // The empty text equals what an absent key reads as, yet storing it creates an entry and
  // notifies.
  record->errorIs(port(1), "");
  EXPECT_TRUE(record->errorHas(port(1)));
  record->errorIs(port(2), "no room");
  EXPECT_EQ(changes->take().size(), 2U);
  record->errorDelAll();
  EXPECT_THAT(changes->take(), UnorderedElementsAre("error['Ethernet1']", "error['Ethernet2']"));
  // Two insertions and two deletions, so deleting all counts each element separately.
  EXPECT_EQ(record->changeCount(), 4U);
}

TEST(TypedAttribute, ReferencesAreFiledByNameAndNeverNull) {
  auto const config = Hw::configFactory("config");
  auto const changes = observe<Changes>(config);
  auto const group = Kiv::make<Hw::EthLagGroup>("pool");
  auto const namesake = Kiv::make<Hw::EthLagGroup>("pool");
  // Setting the same group again is silent, while another one of the same name takes its place and
  // releases the first.
  for (auto const& next : {group, group, namesake}) config->lagGroupIs(next);
  EXPECT_THAT([&] { config->phyIntfIs(nullptr); },
              raises<Kiv::RangeException>("null _phyIntf parameter to mutator for "
                                          "Hardware::Lag::Config::phyIntf not allowed"));
  EXPECT_THAT(changes->take(), ElementsAre("lagGroup['pool']", "lagGroup['pool']"));
  EXPECT_EQ(group->references(), 1U);
  // Being filed in a collection of references does not make the config a parent, unlike with the
  // owned elements below.
  EXPECT_FALSE(namesake->parent());
  EXPECT_EQ(config->lagGroupDel("pool"), namesake);
}

TEST(TypedAttribute, OwnedElementHasItsParentExactlyWhileObserversCanFindIt) {
  auto const config = Hw::configFactory("config");
  Ptr<Hw::InitialMember> child;
  std::vector<bool> present;
  // Keeps the child from the first call, since it can no longer be looked up when its deletion is
  // notified. At both calls the parent must be set exactly if the element can be found.
  auto const observer = observe<Meddler>(config, [&] {
    present.push_back(config->initialMemberHas(channel(1)));
    if (present.back()) child = config->initialMember(channel(1));
    EXPECT_EQ(child->parent() == config, present.back());
  });
  auto const created = config->initialMemberIs(channel(1));
  EXPECT_EQ(created->parentAttrId(), 260);
  EXPECT_EQ(created->fullName(), "config/initialMember/PortChannel1");
  EXPECT_EQ(config->initialMemberIs(channel(1)), created);
  // The count goes to 2 over the two calls of initialMemberIs and to 3 over the two deletions,
  // although the observer is told only once for each pair.
  EXPECT_EQ(config->changeCount(), 2U);
  EXPECT_EQ(config->initialMemberDel(channel(1)), created);
  EXPECT_FALSE(config->initialMemberDel(channel(1)));
  EXPECT_THAT(present, ElementsAre(true, false));
  EXPECT_EQ(config->changeCount(), 3U);
}

TEST(TypedAttribute, DyingOwnerDetachesAndNotifiesEachElementEvenIfAnObserverTakesAReference) {
  auto status = Hw::statusFactory("status");
  auto const child = status->programmedMemberIs(channel(1));
  status->programmedMemberIs(channel(2));
  std::vector<Kiv::U32> left;
  // Captures a bare pointer, as a counted one would keep the status alive. The counted reference
  // that the action takes during destruction must neither revive the entity nor destroy it twice.
  auto const observer = observe<Meddler>(status, [&left, dying = status.ptr()] {
    left.push_back(Ptr<Hw::Status>(dying)->programmedMemberCount());
  });
  status = nullptr;
  // The elements go one at a time: one is left at the first notification and none at the second.
  EXPECT_THAT(left, ElementsAre(1, 0));
  EXPECT_FALSE(child->parent());
  EXPECT_FALSE(observer->notifier());
}

TEST(TypedAttribute, NewElementReplacesTheOneUnderItsKeyAndTellsNobody) {
  auto const status = Hw::statusFactory("status");
  auto const changes = observe<Changes>(status);
  auto const old = status->newProgrammedMember(channel(1));
  auto const record = status->newProgrammedMember(channel(1));
  EXPECT_EQ(status->programmedMemberCount(), 1U);
  EXPECT_EQ(status->programmedMember(channel(1)), record);
  EXPECT_FALSE(old->parent());
  EXPECT_THAT(changes->take(), IsEmpty());

  record->newMember({port(1), false, false});
  record->newMember(active(1));
  EXPECT_EQ(record->memberCount(), 1U);
  EXPECT_EQ(record->member(port(1)), active(1));
  // Neither replacing an element nor replacing a value through these members counts as a change.
  EXPECT_EQ(status->changeCount() + record->changeCount(), 0U);
}

TEST(TypedAttribute, ObserverMayDropTheEntityInTheMiddleOfAnyMutator) {
  std::function<void(Hw::Config&)> const mutators[] = {
      [](auto& config) { EXPECT_FALSE(config.initialMemberIs(channel(3))->parent()); },
      [](auto& config) { EXPECT_TRUE(config.initialMemberDel(channel(1))); },
      [](auto& config) { config.initialMemberDelAll(); },
      [](auto& config) { config.lagGroupIs(Kiv::make<Hw::EthLagGroup>("pool")); },
      [](auto& config) { EXPECT_EQ(config.lagGroupDel("pool")->name(), "pool"); },
      [](auto& config) { config.lagGroupDelAll(); },
      [](auto& config) {
        // The first deletion already makes the observer let go of the config, and the loop goes on
        // to the second element. The iteration therefore has to keep the entity alive until it
        // ends.
        for (auto const& each : config.initialMemberIterator()) config.initialMemberDel(each.key());
      },
  };
  for (auto const& mutate : mutators) {
    auto config = Hw::configFactory("config");
    // The elements are added before the observers are attached; otherwise the first of these calls
    // would already drop the config.
    for (unsigned const number : {1, 2}) config->initialMemberIs(channel(number));
    config->lagGroupIs(Kiv::make<Hw::EthLagGroup>("pool"));
    // Holds the only strong reference and clears it at the first notification, in the middle of
    // the mutator. The second observer stands behind it and must find itself unbound once the
    // mutator has returned.
    auto const dropper = observe<Meddler>(config, [&] { config = nullptr; });
    auto const next = observe<Meddler>(config, [] {});
    mutate(*config);
    EXPECT_FALSE(next->notifier());
  }
}

TEST(TypedAttribute, CreatorAnswersItsElementEvenIfAnObserverHasDeletedIt) {
  auto const input = Hw::Input::configFactory("input");
  // The element is deleted again while its creation is being notified, so the creator has to hold
  // its own reference to have something to answer.
  auto const observer = observe<Meddler>(input, [&] { input->lagGroupDel("pool"); });
  EXPECT_EQ(input->lagGroupIs("pool")->name(), "pool");
  EXPECT_EQ(input->lagGroupCount(), 0U);
}

TEST(TypedAttribute, DeletingAllEndsThoughAnObserverRemovesAndAddsElements) {
  auto const record = Hw::initialMemberFactory(channel(1));
  for (unsigned number = 1; number <= 8; ++number) record->memberIs(active(number));
  unsigned calls = 0;
  // Call n adds port(100 + n), which is silent, and deletes port(n), which may notify in its turn.
  // Each of the eight original members is deleted once however the calls nest, so there are eight
  // calls, and the eight added members, 101 to 108, are left in place.
  auto const observer = observe<Meddler>(record, [&] {
    record->newMember(active(100 + ++calls));
    record->memberDel(port(calls));
  });
  record->memberDelAll();
  EXPECT_EQ(calls, 8U);
  EXPECT_EQ(record->memberCount(), 8U);
  for (auto const& member : record->memberIterator()) EXPECT_GT(member.key(), port(100));
}

}  // namespace
