// What is sent when the output cannot take a change at once, or the peer could not resolve it.

#include "Records.h"

namespace {

using namespace Records;
using namespace Support;
using Kiv::StreamAdapter;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

/// An output that holds one record, so that each `step` carries just one.
class FlowOut : public testing::Test {
 protected:
  // The copies are handed to the far end before anything is attached, so a test can hold both
  // sides of a pair, and can fill a copy beforehand with state that the sender lacks.
  FlowOut() {
    link.far.replicaIs(inputCopy);
    link.far.replicaIs(configCopy);
    link.far.replicaIs(sourceCopy);
  }

  // Carries records from near to far only. What the far end writes stays there until a `drain`.
  void step() { Link::carry(link.near, link.far); }
  /// Fills the output, so that what follows is deferred.
  void stall() {
    // Draining first makes room for the announcement of the new root, which then takes up the
    // single place.
    link.drain();
    link.near.attach(Hw::statusFactory("filler"));
  }
  void addMembers(Kiv::Ptr<Hw::ProgrammedMember> const& to, unsigned count) {
    for (unsigned number = 1; number <= count; ++number) {
      to->memberIs({port(number), true, true});
      to->errorIs(port(number), "down");
    }
  }
  // Compares keys only; a wrong value under a right key goes unnoticed here.
  void expectSourceEqualsCopy() {
    EXPECT_EQ(keysOf(sourceCopy->memberIterator()), keysOf(source->memberIterator()));
    EXPECT_EQ(keysOf(sourceCopy->errorIterator()), keysOf(source->errorIterator()));
  }

  // Declared before `link`, hence destroyed after it, so reports made while the link is torn down
  // still have somewhere to go.
  Reports reports;
  Kiv::Ptr<Hw::Input::Config> input = Hw::Input::configFactory("in");
  Kiv::Ptr<Hw::Input::Config> inputCopy = Hw::Input::configFactory("in");
  Kiv::Ptr<Hw::Config> config = Hw::configFactory("c");
  Kiv::Ptr<Hw::Config> configCopy = Hw::configFactory("c");
  Kiv::Ptr<Hw::ProgrammedMember> source = Hw::programmedMemberFactory(channel(1));
  Kiv::Ptr<Hw::ProgrammedMember> sourceCopy = Hw::programmedMemberFactory(channel(1));
  Link link{1};
};

TEST_F(FlowOut, WritesToANewChildSurviveTheStateThatIsStillOnItsWay) {
  link.near.attach(input);
  link.near.attach(config);
  link.drain();
  auto const group = input->lagGroupIs("g");
  group->maxPortsPerLagIntfIs(8);
  auto const desired = config->initialMemberIs(channel(1));
  desired->memberIs({port(1), true, true});

  while (!inputCopy->lagGroup("g")) step();
  // Written as soon as the copy exists, while the sender's own state for this child, which has no
  // such value, is still to come.
  inputCopy->lagGroup("g")->maxLagIntfsIs(5);
  while (!configCopy->initialMember(channel(1))) step();
  // The sender's pass over the members lists port 1 only. Its end must not sweep away port 2,
  // which the sender has yet to hear of.
  configCopy->initialMember(channel(1))->memberIs({port(2), true, true});
  // The sender does not hear of them until all of its state has gone.
  while (link.near.hasOutput()) step();
  link.drain();

  for (auto const& side : {input, inputCopy}) {
    EXPECT_EQ(side->lagGroup("g")->maxLagIntfs(), 5U);
    EXPECT_EQ(side->lagGroup("g")->maxPortsPerLagIntf(), 8U);
  }
  // Port 1 comes from the sender and port 2 from the copy, and both sides end up with the two.
  for (auto const& side : {config, configCopy}) {
    EXPECT_EQ(side->initialMember(channel(1))->memberCount(), 2U);
  }
  // The far end's 5 must not shield the attribute for good: a later change by the sender wins as
  // usual.
  group->maxLagIntfsIs(6);
  link.drain();
  EXPECT_EQ(inputCopy->lagGroup("g")->maxLagIntfs(), 6U);
}

TEST_F(FlowOut, ChangesOfOneKeyBehindAStalledPeerCostOneRecord) {
  auto const accessor = link.near.attach(source);
  link.drain();
  EXPECT_TRUE(accessor->kiv_bitSet().has(Flags::upToDate));
  // Takes the only place in the output, so the three thousand changes that follow can only be
  // noted, not written.
  source->errorIs(port(2), "fills the output");
  for (int round = 0; round < 1000; ++round) {
    source->errorIs(port(1), Kiv::format("%d", round));
    source->memberIs({port(1), true, true});
    source->memberDel(port(1));
  }
  EXPECT_FALSE(accessor->kiv_bitSet().has(Flags::upToDate));
  EXPECT_EQ(takeWritten(link.near).size(), 1U);

  // Whatever id it is given, a flush answers the lowest that is outstanding.
  EXPECT_EQ(accessor->handleAttrFlowOut(260), 259);
  EXPECT_THAT(takeWritten(link.near), ElementsAre(record(3, 260, ethernet1 + text("999"))));
  EXPECT_EQ(accessor->handleAttrFlowOut(999), 0);
  // A removal carries the negated attribute id and the key alone. It is sent although the member
  // came and went unseen by the peer, because only the last state of a key is kept; in the same
  // way the error above is the 999 of the last round.
  EXPECT_THAT(takeAll(link.near), ElementsAre(record(3, -259, ethernet1)));
  EXPECT_TRUE(accessor->kiv_bitSet().has(Flags::upToDate));
  EXPECT_FALSE(accessor->flowOut());
}

TEST_F(FlowOut, PassesSurviveTheLossOfTheirBookmarksAndSweepNothingLive) {
  addMembers(source, 12);
  // The copy starts with ports 13 and 14 in excess, which the end of each pass has to sweep.
  addMembers(sourceCopy, 14);
  auto const changes = observe<Changes>(sourceCopy);
  link.near.attach(source);
  // A bookmark stands on the element that is to be sent next: the third, after two have gone.
  auto const loseBookmark = [&](Kiv::AttributeId id, auto third, auto const& remove) {
    auto const begun = [&] {
      // The reactor is that of the first root attached, whose id is 3. Once the attribute is among
      // the unconfirmed, its pass has been opened at the far end and its elements come next.
      auto const flowIn = link.far.reactor(3)->flowIn();
      return flowIn && flowIn->unconfirmed.contains(id);
    };
    do step();
    while (!begun());
    // Two steps bring two elements across, and the iterator moves along with them, so its key is
    // then that of the element the bookmark stands on.
    for (int sent = 0; sent < 2; ++sent, ++third) step();
    remove(third.key());
  };
  loseBookmark(259, source->memberIterator(), [&](auto key) { source->memberDel(key); });
  loseBookmark(260, source->errorIterator(), [&](auto key) { source->errorDel(key); });
  // An earlier collection gets dirty while the pass of the later one is open.
  source->memberDel(source->memberIterator());
  link.drain();
  expectSourceEqualsCopy();
  // Each key that has gone was removed once, and no other was touched.
  EXPECT_EQ(changes->take().size(), 2 * 14 - source->memberCount() - source->errorCount());
}

TEST_F(FlowOut, AbandonedPassIsFollowedByAFreshOne) {
  source->memberIs({port(1), true, true});
  auto const accessor = link.near.attach(source);
  // Three records are enough to leave the pass over 259 open, and 260 not yet begun.
  for (int record = 0; record < 3; ++record) step();
  accessor->kivInstantiateSerialize();
  // The leading 1 is sent for the interrupted pass; then 0 and 2 enclose a full new one with its
  // single member. Attribute 260 gets only the 0 and the 2, as there are no errors to list.
  EXPECT_THAT(takeAll(link.near),
              ElementsAre(marker(3, 259, 1), marker(3, 259, 0), record(3, 259, ethernet1 + "0101"),
                          marker(3, 259, 2), marker(3, 260, 0), marker(3, 260, 2)));
}

TEST_F(FlowOut, ChildRecreatedBehindAStalledPeerKeepsNothingOld) {
  link.near.attach(input);
  link.near.attach(config);
  input->lagGroupIs("g")->maxLagIntfsIs(5);
  config->initialMemberIs(channel(1))->memberIs({port(1), true, true});
  stall();
  // With the output full, removal and re-creation fall on the same key before either is sent. The
  // peer must still drop its old child, not merely receive the new values on top of it.
  input->lagGroupDel("g");
  input->lagGroupIs("g")->hwLagThresholdIs(7);
  config->initialMemberDel(channel(1));
  config->initialMemberIs(channel(1))->memberIs({port(2), true, true});
  link.drain();
  // The 5 belonged to the removed group; finding it here would mean that the old child had been
  // reused.
  EXPECT_EQ(inputCopy->lagGroup("g")->maxLagIntfs(), 0U);
  EXPECT_EQ(inputCopy->lagGroup("g")->hwLagThreshold(), 7U);
  EXPECT_THAT(keysOf(configCopy->initialMember(channel(1))->memberIterator()),
              ElementsAre("Ethernet2"));
}

TEST_F(FlowOut, ReferenceWaitsForItsEntityWithoutSpinningOrHoldingUpTheRest) {
  auto const stale = Hw::EthLagGroup::EthLagGroupIs("g");
  configCopy->lagGroupIs(stale);
  // The group belongs to `input`, which is not attached yet, so it has no entity id that could be
  // sent.
  config->lagGroupIs(input->lagGroupIs("g"));
  config->initialMemberIs(channel(1));
  auto const accessor = link.near.attach(config);
  // That this returns is part of the test: a reference that kept asking for its turn would give
  // the link no rest.
  link.drain();
  EXPECT_TRUE(accessor->flowOut()->blocked());
  EXPECT_THROW(input->lagGroup("g")->entityId(link.near.out()), Kiv::EntityIdUnavailableException);
  EXPECT_TRUE(configCopy->initialMemberHas(channel(1)));
  EXPECT_EQ(configCopy->lagGroup("g"), stale) << "the pass swept a key that only waits";

  // Attaching the group's root gives it an id, and the waiting reference then goes out without a
  // further change to `config`.
  link.near.attach(input);
  link.drain();
  EXPECT_EQ(configCopy->lagGroup("g"), inputCopy->lagGroup("g"));
  EXPECT_FALSE(accessor->flowOut());
}

TEST_F(FlowOut, ReferenceThatIsWithdrawnStopsWaiting) {
  auto const physical = input->phyIntfIs("p");
  // This group is a child of no attached root and never gets an id, so only a withdrawal can end
  // the wait.
  auto const unattached = Hw::EthLagGroup::EthLagGroupIs("g");
  link.near.attach(input);
  link.near.attach(config);
  physical->lagGroupIs(unattached);
  config->lagGroupIs(unattached);
  link.drain();
  physical->lagGroupIs(nullptr);
  config->lagGroupDel("g");
  link.drain();
  EXPECT_FALSE(physical->kivNboAttrLogSa(link.near.out())->flowOut());
  EXPECT_FALSE(config->kivNboAttrLogSa(link.near.out())->flowOut());
}

TEST_F(FlowOut, ValueThatFitsNoRecordIsReportedOnceAndTheRestGoesOn) {
  link.near.attach(source);
  // The stall sends both errors down the deferred path, where a record that can never fit must not
  // block the one behind it.
  stall();
  // The text alone has the size of a whole record, which leaves no room for the key.
  source->errorIs(port(1), std::string(Kiv::NboAttrLog::maxRecordSize, 'x'));
  source->errorIs(port(2), "short");
  link.drain();
  EXPECT_THAT(reports.take(), ElementsAre(HasSubstr("too long")));
  EXPECT_THAT(keysOf(sourceCopy->errorIterator()), ElementsAre("Ethernet2"));
}

TEST_F(FlowOut, SyncedModeFollowsTheChildrenAndTheirReferences) {
  for (char const* const name : {"a", "b", "c"}) {
    input->phyIntfIs(name)->lagGroupIs(input->lagGroupIs(name));
  }
  // This reference can never be sent, and the mode must not wait for it.
  input->phyIntfIs("waits")->lagGroupIs(Hw::EthLagGroup::EthLagGroupIs("unattached"));
  link.near.attach(input)->syncModeIs(StreamAdapter::syncModeSynced);
  do {
    step();
  } while (link.near.hasOutput() && link.far.reactor(3)->syncMode() == StreamAdapter::syncModeNone);
  EXPECT_EQ(link.far.reactor(3)->syncMode(), StreamAdapter::syncModeSynced);
  // Nothing follows the mode, so the children and the references that could be sent had all gone
  // before it.
  EXPECT_THAT(takeAll(link.near), IsEmpty());
}

TEST_F(FlowOut, ChangesUnderAHoldAreDroppedAndAResyncMakesUpForThem) {
  auto const members = config->initialMemberIs(channel(1));
  auto const accessor = link.near.attach(config);
  link.drain();
  for (Kiv::U32 const hold : {Flags::suspended, Flags::writeHold, Flags::syncModeUpdate}) {
    link.near.attach(config, hold);
    link.near.attach(members, hold);
    // The value of the flag doubles as a number, so each round adds a channel and a port of its
    // own: three new children beside channel 1, which gives the 4, and three members.
    config->initialMemberIs(channel(hold));
    members->memberIs({port(hold), true, true});
    EXPECT_FALSE(link.near.hasOutput());
  }

  // The child's hold is lifted when its owner announces it again.
  link.near.attach(config, {});
  // Lifting the hold does not bring the dropped changes back; the new pass that comes with a
  // resync does.
  accessor->syncModeIs(StreamAdapter::syncModeResync);
  step();
  EXPECT_EQ(link.far.reactor(3)->syncMode(), StreamAdapter::syncModeResync);
  accessor->syncModeIs(StreamAdapter::syncModeSynced);
  link.drain();
  EXPECT_EQ(configCopy->initialMemberCount(), 4U);
  EXPECT_EQ(configCopy->initialMember(channel(1))->memberCount(), 3U);
}

TEST_F(FlowOut, HoldOnAReplicaComesAndGoesWithItsChildren) {
  auto const mine = Hw::Input::configFactory("held");
  auto const theirs = Hw::Input::configFactory("held");
  theirs->lagGroupIs("g")->maxLagIntfsIs(2);
  // The hold concerns what this end sends. Values from the peer still arrive, as the 2 below
  // shows.
  link.far.replicaIs(mine, Flags::writeHold);
  link.near.attach(theirs);
  link.drain();
  ASSERT_EQ(mine->lagGroup("g")->maxLagIntfs(), 2U);

  // A change of the child goes to the peer exactly while its root holds nothing.
  struct Row {
    Kiv::U32 hold, written, seen;
  };
  // Each row gives the hold, the value written to the copy and what the sender then has. The 76 is
  // held back, so the sender keeps its initial 1; 77 passes; 78 is held back and 77 stays; 79
  // passes.
  Row const rows[] = {
      {Flags::writeHold, 76, 1}, {0, 77, 77}, {Flags::writeHold, 78, 77}, {0, 79, 79}};
  for (Row const& row : rows) {
    SCOPED_TRACE(row.written);
    // Only the root's hold is set; the child is never addressed itself and has to follow.
    mine->kivNboAttrLogSaIs(row.hold, 0, link.far.out(), nullptr);
    mine->lagGroup("g")->hwLagThresholdIs(row.written);
    link.drain();
    EXPECT_EQ(theirs->lagGroup("g")->hwLagThreshold(), row.seen);
  }
}

TEST_F(FlowOut, ForcedDeferralWaitsForTheFlushThoughThereIsRoom) {
  link.near.attach(source, Flags::forcedDeferral);
  link.drain();
  source->memberIs({port(1), true, true});
  // This looks at the output without flushing, so it shows that the change was deferred although
  // the place was free.
  EXPECT_THAT(takeWritten(link.near), IsEmpty());
  link.drain();
  expectSourceEqualsCopy();
}

}  // namespace
