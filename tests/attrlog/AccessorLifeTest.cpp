// How accessors come and go: attaching, remounting, flags, and entities that leave their owner.

#include "Records.h"

namespace {

using namespace Records;
using namespace Support;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

/// Two attached roots. The group "g" is the child of one; the other can refer to it.
class AccessorLife : public testing::Test {
 protected:
  // Leaves three accessors on each side: for "in", for its child "g" and for "c". The counts in
  // the tests below start from these three.
  AccessorLife() {
    input->lagGroupIs("g");
    link.near.attach(input);
    link.near.attach(config);
    // Both roots must have crossed before their replicas can be looked up.
    link.drain();
    inputCopy = link.far.replica<Hw::Input::Config>("in");
    configCopy = link.far.replica<Hw::Config>("c");
  }

  Kiv::Ptr<Kiv::NboAttrLog::Accessor> accessorOf(Kiv::Ptr<Kiv::Entity const> const& entity) {
    return entity->kivNboAttrLogSa(link.near.out());
  }
  // Drains first, so that the counts describe both sides after they have caught up with each
  // other.
  void expectAccessorsOnBothSides(Kiv::U32 count) {
    link.drain();
    EXPECT_EQ(link.near.reactorCount(), count);
    EXPECT_EQ(link.far.reactorCount(), count);
  }

  Reports reports;
  // Declared before the entities and so destroyed after them: they can still reach their output
  // while they go.
  Link link{64};
  Kiv::Ptr<Hw::Input::Config> input = Hw::Input::configFactory("in"), inputCopy;
  Kiv::Ptr<Hw::Config> config = Hw::configFactory("c"), configCopy;
};

TEST_F(AccessorLife, EachOutputHasOneAccessorAndAttachingAgainOnlyChangesItsFlags) {
  auto const first = accessorOf(config);
  Demuxer closed(Role::initiator), other(Role::initiator);
  closed.attach(config);
  closed.close();
  auto const sibling = other.attach(config);
  // Switched off here so that the flags below can show that attaching again switches it back on.
  first->hasNotificationActiveIs(false);

  EXPECT_EQ(link.near.attach(config, Flags::readOnlyPeer), first);
  EXPECT_EQ(first->kiv_bitSet(), Flags::readOnlyPeer | Flags::notifying | Flags::upToDate);
  // The peer knows the root already, so attaching again announces nothing.
  EXPECT_FALSE(link.near.hasOutput());
  // Asked with `first`, the entity answers with the accessor of `other`, passing over the one
  // whose demuxer was closed.
  EXPECT_EQ(config->kivNboAttrLogSaForMsgChannel(first), sibling);
  EXPECT_EQ(first->streamDemuxer(), &link.near);
  EXPECT_EQ(Kiv::demuxFor(first->nboAttrLogOut()->reverseLog()), &link.near);
  EXPECT_THAT([&] { config->kivNboAttrLogSaIs({}, 0, nullptr, nullptr); },
              raises<Kiv::RangeException>("null ValidPtr"));
}

TEST_F(AccessorLife, AccessorHearsOfAChangeBeforeOlderObservers) {
  auto const status = Hw::statusFactory("s");
  // The observer is older than the accessor, yet by the time it runs the change must already stand
  // in the output.
  auto const observer = observe<Reaction>(status, [&] { EXPECT_TRUE(link.near.hasOutput()); });
  link.near.attach(status);
  // Empties the output, so that what the observer sees there can only come from the change below.
  link.drain();
  status->programmedMemberIs(channel(1));
}

TEST_F(AccessorLife, DetachedAccessorDoesNothing) {
  auto const accessor = input->kivNboAttrLogSaDel(link.near.out());
  // Only "c" remains: the accessor of "g" has left along with that of its owner.
  expectAccessorsOnBothSides(1);
  EXPECT_FALSE(link.far.replica<Hw::Input::Config>("in"));
  // The test still holds the replica. Detaching takes it off the link but does not empty it.
  EXPECT_TRUE(inputCopy->lagGroupHas("g"));

  // From here on each call goes to the entity or its detached accessor, and none may write to the
  // output or change the entity behind its back.
  input->lagGroupIs("h");
  accessor->doSerializeOrphan();
  accessor->kivInstantiateSerialize();
  accessor->syncModeIs(Kiv::StreamAdapter::syncModeResync);
  accessor->handleAttrDeserialization(258, {}, 0, nullptr);
  accessor->handleAttrTransaction(258, Kiv::StreamAdapter::transactionEnd, 0);
  EXPECT_EQ(accessor->handleAttrFlowOut(0), 0);
  EXPECT_FALSE(input->kivNboAttrLogSaDel(link.near.out()));
  EXPECT_FALSE(link.near.hasOutput());
  // These are "g" and the "h" added above; the calls on the accessor added nothing.
  EXPECT_EQ(input->lagGroupCount(), 2U);
}

TEST_F(AccessorLife, RemountingTakesTheChildrenOffTheOldOutputAndOntoTheNew) {
  Link next;
  accessorOf(input)->doRemountSelf(next.near.out());
  // Changed after the move and before any draining, so the value can arrive over the new link
  // only.
  input->lagGroup("g")->maxLagIntfsIs(4);
  // Only "c" is left on the old link, whose copy of "g" keeps its 0 below.
  expectAccessorsOnBothSides(1);
  next.drain();
  EXPECT_EQ(inputCopy->lagGroup("g")->maxLagIntfs(), 0U);
  EXPECT_EQ(next.far.replica<Hw::Input::Config>("in")->lagGroup("g")->maxLagIntfs(), 4U);
}

TEST_F(AccessorLife, ReferencesToTheChildrenOfAnExpectedReplicaSurviveRemounting) {
  config->lagGroupIs(input->lagGroup("g"));
  // Tells the far side to take this very entity when the root arrives again. The reference that
  // the copy of "c" holds then still leads to the live "g".
  link.far.replicaIs(inputCopy);
  link.drain();
  // The same output again: the root leaves and returns on one link, and its child with it.
  accessorOf(input)->doRemountSelf(link.near.out());
  input->lagGroup("g")->maxLagIntfsIs(4);
  expectAccessorsOnBothSides(3);
  EXPECT_EQ(configCopy->lagGroup("g")->maxLagIntfs(), 4U);
}

TEST_F(AccessorLife, ChildIsAnnouncedAgainOnRequestUnlessOnceIsEnough) {
  Kiv::Name key = "g";
  auto const group = input->lagGroup(key);
  // The number 258 stands for lagGroup in these records and calls. The last argument is the id
  // that "g" has on this output.
  auto const announcement = child(3, 258, text("g"), group->entityId(link.near.out()));
  // Even with the negative number, the one record that comes out is the announcement of the child,
  // which still exists.
  accessorOf(input)->doNotification(-258, &key);
  EXPECT_THAT(takeAll(link.near), ElementsAre(announcement));
  link.near.attach(input, Flags::announceOnce);
  accessorOf(input)->doNotification(258, &key);
  EXPECT_THAT(takeAll(link.near), IsEmpty());

  // A pass must name it all the same, or its end would sweep it.
  accessorOf(input)->kivInstantiateSerialize();
  // Looks for this record among others, since a pass writes out more than the children.
  EXPECT_THAT(takeAll(link.near), testing::Contains(announcement));
}

TEST_F(AccessorLife, TypeObjectAnnouncesAChildOnlyUnderTheAttributeThatOwnsIt) {
  // Builds a fresh attribute from the owner's type and a name. It is not the type's own object, so
  // a match has to rest on what it describes.
  auto const group = input->lagGroup("g");
  auto const named = [](Kiv::Ptr<Kiv::Entity> const& owner, char const* name) {
    return Kiv::make<Kiv::KivAttr>(*owner->fwkType(), Kiv::KivAttr::Facts{.name = name});
  };
  input->fwkType()->childAttrLogIs(named(input, "lagGroup"), group, link.near.out());
  EXPECT_THAT(takeAll(link.near),
              ElementsAre(child(3, 258, text("g"), group->entityId(link.near.out()))));

  // A reference collection, an unknown attribute and none at all own nothing: no record, no error.
  config->fwkType()->childAttrLogIs(named(config, "lagGroup"), group, link.near.out());
  input->fwkType()->childAttrLogIs(named(input, "nonesuch"), group, link.near.out());
  input->fwkType()->childAttrLogIs(nullptr, group, link.near.out());
  EXPECT_THAT(takeAll(link.near), IsEmpty());
  // Unlike the cases above, this one is an error: the attribute owns children, but "g" is not
  // among them.
  EXPECT_THAT(
      [&] { input->fwkType()->childAttrLogIs(named(input, "phyIntf"), group, link.near.out()); },
      raises<Kiv::InternalException>("the entity is no child of that attribute"));
}

TEST_F(AccessorLife, LocalChangeOfAReadOnlyCopyIsStoredReportedAndNotSent) {
  auto const status = Hw::statusFactory("s");
  status->programmedMemberIs(channel(1));
  // Set before the root is attached, so that the replica is made with the flag.
  link.far.replicaFlagsIs(Flags::readOnlyCopy);
  link.near.attach(status);
  link.drain();
  auto const copy = link.far.replica<Hw::Status>("s")->programmedMember(channel(1));

  // Also from within the notification of a record, whose own change is no error.
  auto const observer = observe<Reaction>(copy, [&] { copy->errorIs(port(1), "local"); });
  status->programmedMember(channel(1))->memberIs({port(1), true, true});
  // Carries one way only. Anything that the copy sent would still wait in the far output, where
  // the last check looks for it.
  Link::carry(link.near, link.far);
  EXPECT_THAT(reports.take(), ElementsAre(HasSubstr("error of the read-only copy")));
  EXPECT_EQ(copy->error(port(1)), "local");
  EXPECT_FALSE(link.far.hasOutput());
}

TEST_F(AccessorLife, ChildrenInheritThatThePeerMayNotWrite) {
  // The flag is set before the child exists, so the child's accessor can have it only from its
  // owner's.
  link.near.attach(config, Flags::readOnlyPeer);
  config->initialMemberIs(channel(1));
  link.drain();
  configCopy->initialMember(channel(1))->memberIs({port(1), true, true});
  link.drain();
  // The write is made on the far side and reported, and the original keeps no member.
  EXPECT_THAT(reports.take(), ElementsAre(HasSubstr("write-update from readonly proxy")));
  EXPECT_EQ(config->initialMember(channel(1))->memberCount(), 0U);
}

TEST_F(AccessorLife, ChildrenMadeOnBothSidesAtOnceGetDifferentIds) {
  // Neither side has heard of the other's child when it makes its own. If both chose the same id,
  // records for one child would reach the other.
  config->initialMemberIs(channel(1))->memberIs({port(1), true, true});
  configCopy->initialMemberIs(channel(2))->memberIs({port(2), true, true});
  // The three of the fixture and the two new children.
  expectAccessorsOnBothSides(5);
  EXPECT_TRUE(configCopy->initialMember(channel(1))->memberHas(port(1)));
  EXPECT_TRUE(config->initialMember(channel(2))->memberHas(port(2)));
}

TEST_F(AccessorLife, WeakRootThatDiesLeavesWithItsChildrenEvenIfSwitchedOff) {
  for (bool const on : {true, false}) {
    auto status = Hw::statusFactory("s");
    // Held to the end of the round, so the child's accessor has to leave because the root died and
    // not because the child did.
    auto const programmed = status->programmedMemberIs(channel(1));
    auto const accessor = link.near.attach(status, Flags::weak);
    expectAccessorsOnBothSides(5);
    // Starts a pass just before the root dies, so that its end also meets unfinished work.
    accessor->kivInstantiateSerialize();
    accessor->hasNotificationActiveIs(on);
    // The weak accessor does not keep the entity alive, so this lets go of the last reference to
    // it.
    status = nullptr;
    EXPECT_FALSE(accessor->kivNotifierEntity());
    expectAccessorsOnBothSides(3);
  }
}

TEST_F(AccessorLife, ZombieSendsNothingAndStillLeavesWithItsEntity) {
  // Silences the accessor of the child alone; those of the two roots go on working.
  accessorOf(input->lagGroup("g"))->kivDoZombieReactors(true);
  input->lagGroup("g")->maxLagIntfsIs(1);
  EXPECT_FALSE(link.near.hasOutput());
  input->lagGroupDel("g");
  // Although it is silent, the accessor goes when its entity is deleted, which leaves the two
  // roots.
  expectAccessorsOnBothSides(2);
}

TEST_F(AccessorLife, RemovedEntityIsReplicatedWhileItIsReferredToAndThenReleased) {
  // The reference is made either before the entity is removed, when the peer knows it as a child,
  // or only afterwards.
  for (bool const referredToFirst : {true, false}) {
    SCOPED_TRACE(referredToFirst);
    Kiv::Ptr<Hw::EthLagGroup> old = input->lagGroupIs("g");
    if (referredToFirst) config->lagGroupIs(old);
    link.drain();
    // The removal and the successor reach the peer as one child record.
    for (unsigned number = 0; number < 4; ++number) old->hwLagThresholdIs(number + 2);
    input->lagGroupDel("g");
    // The successor takes the same name, so from here on two entities called "g" must be kept
    // apart.
    input->lagGroupIs("g")->maxLagIntfsIs(2);
    config->lagGroupIs(old);
    old->maxLagIntfsIs(1);
    // The two roots, the successor and the removed entity, which lives on through the reference.
    expectAccessorsOnBothSides(4);
    EXPECT_EQ(inputCopy->lagGroup("g")->maxLagIntfs(), 2U);
    EXPECT_EQ(configCopy->lagGroup("g")->maxLagIntfs(), 1U);
    // The copy has lost its owner as the original has.
    EXPECT_FALSE(configCopy->lagGroup("g")->parent());

    auto const copy = configCopy->lagGroup("g");
    // With the test's pointer and then the reference in `config` gone, nothing holds the removed
    // entity any longer.
    old = nullptr;
    config->lagGroupDel("g");
    expectAccessorsOnBothSides(3);
    // The one reference left is `copy` itself, so the far side has let go of the entity.
    EXPECT_EQ(copy->references(), 1U);
  }
}

TEST_F(AccessorLife, ReferenceToARemovedEntityTravelsOnToAFurtherPeer) {
  input->lagGroup("g")->maxLagIntfsIs(3);
  // Deleting returns the removed entity, which from then on only the reference keeps alive.
  config->lagGroupIs(input->lagGroupDel("g"));
  link.drain();
  Link onward;
  // The replica serves as a root in its turn, so the removed group has to cross a second link.
  onward.near.attach(configCopy);
  onward.drain();
  auto const group = onward.far.replica<Hw::Config>("c")->lagGroup("g");
  ASSERT_TRUE(group);
  EXPECT_EQ(group->maxLagIntfs(), 3U);
}

// Weak, so that the program links without the sanitizer too. The address is then null, `allocated`
// gives 0, and the comparison of bytes holds trivially.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

TEST_F(AccessorLife, CreatingAndDeletingForEverGrowsNeitherSide) {
  // Only the address sanitizer can count the bytes. The accessors are counted in any build.
  auto const allocated = [] {
    return __sanitizer_get_current_allocated_bytes ? __sanitizer_get_current_allocated_bytes() : 0;
  };
  for (bool const stalled : {false, true}) {
    auto const churn = [&](unsigned first, unsigned last) {
      for (unsigned round = first; round < last; ++round) {
        // While the peer is stalled, the rounds go through the same four names again and again, so
        // that records for one name follow each other undelivered.
        unsigned const number = stalled ? round % 4 : round;
        Kiv::Name const name = Kiv::format("g%u", number);
        config->initialMemberIs(channel(number))->memberIs({port(round), true, true});
        config->lagGroupIs(input->lagGroupIs(name));
        // Flushing writes on the near side without letting the far side read, as draining would.
        stalled ? link.near.flush() : link.drain();
        config->initialMemberDel(channel(number));
        // The reference in `config` outlasts the child for a moment, so each round also passes
        // through the state of a removed entity that is still referred to.
        input->lagGroupDel(name);
        stalled ? link.near.flush() : link.drain();
        config->lagGroupDel(name);
      }
    };
    // A hundred rounds first, so that storage which grows once and is then reused is not counted
    // as a leak.
    churn(100, 200);
    std::size_t const before = allocated();
    churn(200, 900);
    // The 700 rounds between the two readings may add fewer than 512 bytes, so even one byte lost
    // in each would show.
    EXPECT_LT(allocated(), before + 512) << "stalled: " << stalled;
    expectAccessorsOnBothSides(3);
  }
}

}  // namespace
