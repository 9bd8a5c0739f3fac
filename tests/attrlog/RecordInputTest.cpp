// What a demuxer makes of the records of a peer that the test plays by hand.

#include <Kiv/Dir.h>
#include <Lag/HwRecirc.h>

#include "Records.h"

namespace {

using namespace Records;
using namespace Support;
using Kiv::StreamAdapter;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// Numbers as the initiating end hands them out, in steps of four from 3. freeId belongs to nothing
// until a test binds it; entity 1 is the connection's own.
constexpr Kiv::EntityId configId = 3, membersId = 7, hardwareId = 11, inputId = 15, groupId = 19,
                        physicalId = 23, freeId = 27;
// Types of a pass marker. begin opens a pass over one collection, keep names an element without
// sending its value, end removes what was not named, and abandon drops the pass and removes
// nothing.
constexpr Kiv::U32 begin = 0, abandon = 1, end = 2, keep = 3;

/// Replicas of three roots. PortChannel1 has the members Ethernet1 and Ethernet2.
class RecordInput : public testing::Test {
 protected:
  // Owners come before their children, because a record for an id that is not bound yet is
  // skipped.
  RecordInput() {
    feed(creation("Hardware::Lag::Config", text("c"), configId) +
         child(configId, 260, channel1, membersId) + member(ethernet1) + member(ethernet2) +
         creation("Lag::Recirc::HwConfig", text("hw"), hardwareId) +
         creation("Hardware::Lag::Input::Config", text("in"), inputId) +
         child(inputId, 258, text("g"), groupId) + child(inputId, 259, text("p"), physicalId));
    config = far.replica<Hw::Config>("c");
    members = config->initialMember(channel(1));
    hardware = far.replica<Lag::Recirc::HwConfig>("hw");
    input = far.replica<Hw::Input::Config>("in");
  }

  static std::string member(std::string const& id) { return record(membersId, 259, id + "01 01"); }
  void feed(std::string const& hex) { far.receive(bytesOf(hex)); }
  Texts memberNames() const { return keysOf(members->memberIterator()); }
  Texts channelNames() const { return keysOf(config->initialMemberIterator()); }

  // The qualified name is needed: inside the class this member hides the free function.
  void ask(std::string const& hex) { Records::ask(far, hex); }

  Reports reports;
  Demuxer far{Role::acceptor, "near"};
  Kiv::Ptr<Hw::Config> config;
  Kiv::Ptr<Hw::InitialMember> members;
  Kiv::Ptr<Lag::Recirc::HwConfig> hardware;
  Kiv::Ptr<Hw::Input::Config> input;
};

// Each row feeds a bad record and a good one in one piece. The length at its front lets the reader
// step over the bad one, so there must be one complaint, the replicas must stay as they were, and
// the good record must still take effect.
TEST_F(RecordInput, BadRecordIsReportedChangesNothingAndTheNextIsRead) {
  // In records of attribute 144 the payload begins with two 16-bit offsets from its own start:
  // where the list of attributes ends, and where the child's id lies. A list of one ends at 4 + 4
  // = 8, so 0006 cuts into it, 0004 points back before its end, and ffff lies past the record.
  std::pair<std::string, char const*> const rows[] = {
      {record(groupId, 258, "0000"), "ends too early"},
      {record(membersId, 259, ethernet1 + "00"), "ends too early"},
      {record(inputId, -258, "ffffffff 67"), "ends too early"},
      {record(configId, 260, channel2), "ends too early"},
      {record(membersId, 259, "", 150), "ends too early"},
      {record(hardwareId, 259, u32(2) + u64(1)), "RecircFeature"},
      {record(hardwareId, -259, u32(0)), "RecircFeature"},
      {record(membersId, 259, "f000000010000000 01 01"), "interface id"},
      {record(membersId, 135, u32(3)), "SyncMode"},
      {record(physicalId, 258, u64(configId)), "Entity is the wrong type"},
      {record(configId, 258, u64(0)), "null _lagGroup parameter to mutator"},
      {record(configId, 258, u64(freeId)), "null _lagGroup parameter to mutator"},
      {child(configId, 260, channel2, 8), "is no entity id"},
      {child(configId, 260, channel2, 1), "is no entity id"},
      {child(configId, 260, channel2, membersId), "is in use"},
      {creation("Hardware::Lag::Status", text("s"), configId), "is in use"},
      {creation("No::Such", text("s"), freeId), "type is unknown"},
      {creation("Hardware::Lag::PortProgType", text("s"), freeId), "has no attribute log"},
      {record(configId, 144, "0006 0000 00000104" + u32(0) + channel2 + u64(freeId)), "backwards"},
      {record(configId, 144, "0008 0004 00000104" + u32(0) + channel2 + u64(freeId)), "backwards"},
      {record(configId, 144, "0008 ffff 00000104" + u32(0) + channel2 + u64(freeId)), "too early"},
      {record(configId, -144, "ffff 0000 fffffefc" + channel1), "too early"},
      {record(configId, 144, "ffff 0000 00000001"), "too early"},
  };
  // Group g is not part of it, since the good record in each row changes that one.
  auto const fingerprint = [&] {
    return std::tuple(config->changeCount(), members->changeCount(), hardware->changeCount(),
                      input->changeCount(), input->phyIntf("p")->changeCount(), far.reactorCount());
  };
  auto const before = fingerprint();
  Kiv::U32 next = 0;
  for (auto const& [bad, complaint] : rows) {
    SCOPED_TRACE(bad);
    // The number is new in each row, so a value left from the row before cannot pass for this one.
    feed(bad + record(groupId, 258, u32(++next)));
    EXPECT_THAT(reports.take(), ElementsAre(HasSubstr(complaint)));
    EXPECT_EQ(fingerprint(), before);
    EXPECT_EQ(input->lagGroup("g")->maxLagIntfs(), next);
  }

  // No guard has stayed behind to swallow a local change.
  config->lagGroupIs(input->lagGroup("g"));
  EXPECT_THAT(takeAll(far), ElementsAre(record(configId, 258, u64(groupId))));
}

TEST_F(RecordInput, WhatThisSideDoesNotKnowIsSkipped) {
  // The smallest attribute number has no positive counterpart, so it cannot be negated like
  // another removal. The last row offers only 258, which owns nothing, so no child comes of it.
  Texts const unknown = {
      record(freeId, 258, u32(1)),
      record(groupId, 999, "ff"),
      record(hardwareId, -258, ""),
      record(membersId, 258, channel2),
      record(membersId, std::numeric_limits<Kiv::AttributeId>::min(), ""),
      record(1, 200, ""),
      record(1, 138, u64(freeId)),
      marker(membersId, 999, end),
      record(configId, 144, "0008 0000 00000102"),
  };
  for (std::string const& one : unknown) feed(one);
  EXPECT_EQ(far.ignoredRecords(), unknown.size());

  // Bytes after the part that is known are passed over. A creation may list several types, here
  // two, and the unknown first one does not stop the second from being used.
  feed(record(groupId, 260, u32(5) + "abcdef") +
       record(
           1, 136,
           "02" + text("Newer::Status") + text("Hardware::Lag::Status") + text("s") + u64(freeId)));
  EXPECT_EQ(input->lagGroup("g")->hwLagThreshold(), 5U);
  EXPECT_TRUE(far.replica<Hw::Status>("s"));
}

TEST_F(RecordInput, UnresolvedReferenceReadsAsNull) {
  feed(record(physicalId, 258, u64(groupId)));
  EXPECT_EQ(input->phyIntf("p")->lagGroup(), input->lagGroup("g"));
  feed(record(physicalId, 258, u64(freeId)));
  EXPECT_FALSE(input->phyIntf("p")->lagGroup());
}

TEST_F(RecordInput, RecordsMayBeCutAnywhere) {
  // Two records of 26 + 4 = 30 bytes make 60. A cut of 30 falls between them, smaller ones also
  // fall within a header or a number, and 60 and 61 hand over both at once.
  for (Kiv::U32 cut = 1; cut <= 61; ++cut) {
    auto const bytes = bytesOf(record(groupId, 258, u32(cut)) + record(groupId, 259, u32(cut)));
    for (Kiv::NboAttrLog::Bytes rest = bytes; !rest.empty();) {
      std::size_t const count = std::min<std::size_t>(cut, rest.size());
      far.receive(rest.first(count));
      rest = rest.subspan(count);
    }
    EXPECT_EQ(input->lagGroup("g")->maxLagIntfs(), cut);
    EXPECT_EQ(input->lagGroup("g")->maxPortsPerLagIntf(), cut);
  }
}

TEST_F(RecordInput, ImpossibleLengthEndsTheConnection) {
  // 25 is one byte short of a header, and the third is one more than 16 MiB. With such a length
  // the start of the next record is unknown, so the reader cannot step over it as it does a bad
  // payload.
  for (Kiv::U32 const length : {0U, 25U, (16U << 20) + 1, ~0U}) {
    Demuxer other(Role::acceptor);
    other.receive(bytesOf(creation("Hardware::Lag::Status", text("s"), 3) + u32(length) +
                          child(3, 258, channel1, 7)));
    EXPECT_THAT(reports.take(), ElementsAre(HasSubstr("cannot be")));
    EXPECT_TRUE(other.closed());
    EXPECT_EQ(other.replica<Hw::Status>("s")->programmedMemberCount(), 0U);
  }
}

TEST_F(RecordInput, OnlyAFinishedPassRemovesWhatItDidNotName) {
  auto const mark = [](Kiv::U32 type) { return marker(membersId, 259, type); };
  auto const mode = [](Kiv::U32 number) { return record(membersId, 135, u32(number)); };
  Texts const both = {"Ethernet1", "Ethernet2"}, second = {"Ethernet2"};
  // Mode 2 opens a pass as begin does, and both 1 and 0 then finish it. A second begin forgets
  // what the first had named, and an unknown type such as 9 changes nothing. An end with no pass
  // open removes nothing.
  std::pair<std::string, Texts> const rows[] = {
      {mark(begin) + member(ethernet2) + mark(end), second},
      {mark(begin) + marker(membersId, 259, keep, ethernet2) + mark(end), second},
      {mark(begin) + member(ethernet1) + mark(begin) + member(ethernet2) + mark(end), second},
      {mark(begin) + mark(end), {}},
      {mark(begin) + mark(abandon), both},
      {mark(begin) + mark(abandon) + mark(end), both},
      {mark(end), both},
      {mark(begin) + mark(9) + member(ethernet2) + mark(end), second},
      {mode(2) + member(ethernet2) + mode(1), second},
      {mode(2) + mode(0), {}},
      {mode(1), both},
  };
  for (auto const& [records, left] : rows) {
    // Both members are put back first, as the row before may have removed them.
    feed(member(ethernet1) + member(ethernet2) + records);
    EXPECT_EQ(memberNames(), left) << records;
    EXPECT_FALSE(far.reactor(membersId)->flowIn());
  }
  // Removals made by a sweep are not sent back to the peer that caused them.
  EXPECT_THAT(takeAll(far), IsEmpty());
}

// The peer's removal names the key as its other records do, though this side then puts the element
// back without telling anyone.
TEST_F(RecordInput, ElementThatThePeerRemovesInAPassAndIsPutBackHereIsNotSwept) {
  auto const mark = [](Kiv::U32 type) { return marker(membersId, 259, type); };
  auto const mode = [](Kiv::U32 number) { return record(membersId, 135, u32(number)); };
  std::string const removal = record(membersId, -259, ethernet1);
  std::pair<std::string, std::string> const passes[] = {
      {mark(begin), mark(end)},
      {mode(2), mode(1)},
  };
  for (auto const& [opening, closing] : passes) {
    // The whole state comes first, as a replica's does.
    feed(mark(begin) + member(ethernet1) + member(ethernet2) + mark(end) + opening + removal);
    // Falls between the removal and the close. Ethernet1 counts as named by its removal, while
    // Ethernet2 was not named and goes.
    members->newMember({port(1), false, true});
    feed(closing);
    EXPECT_THAT(memberNames(), ElementsAre("Ethernet1")) << opening;
  }

  // The same to a reader that has nothing but the one root.
  Demuxer fresh{Role::acceptor, "near"};
  // These bytes end within a second pass, so that the change below falls inside it; the marker
  // that closes the pass is fed by itself.
  fresh.receive(bytesOf(
      "0000004b 0000000000000001 00000088 01 00000000 00000000 00 01 0000001c"
      "48617264776172653a3a4c61673a3a496e697469616c4d656d626572 20000000a0000000 0000000000000003"
      "0000001e 0000000000000003 00000103 01 00000000 00000096 00 00000000"
      "00000024 0000000000000003 00000103 01 00000000 00000000 00 1000000010000000 01 01"
      "0000001e 0000000000000003 00000103 01 00000000 00000096 00 00000002"
      "0000001e 0000000000000003 00000103 01 00000000 00000096 00 00000000"
      "00000022 0000000000000003 fffffefd 01 00000000 00000000 00 1000000010000000"));
  auto const replica = Kiv::Ptr<Hw::InitialMember>(
      static_cast<Hw::InitialMember*>(fresh.reactor(3)->kivNotifierEntity()));
  replica->newMember({port(1), false, true});
  fresh.receive(bytesOf("0000001e 0000000000000003 00000103 01 00000000 00000096 00 00000002"));
  EXPECT_THAT(keysOf(replica->memberIterator()), ElementsAre("Ethernet1"));
  EXPECT_THAT(reports.take(), IsEmpty());
}

TEST_F(RecordInput, ElementChangedHereDuringAPassIsNotSwept) {
  feed(marker(membersId, 259, begin));
  // A change made here counts as naming the element, or the end would undo it. Ethernet2, which
  // nobody touched, goes.
  members->memberIs({port(1), false, false});
  feed(marker(membersId, 259, end));
  EXPECT_THAT(memberNames(), ElementsAre("Ethernet1"));
}

TEST_F(RecordInput, SweepEndsWhateverItsObserversDo) {
  // The observer puts Ethernet1 back while the sweep is still running, so the sweep must not start
  // again on what returns.
  auto observer = observe<Reaction>(members, [&] { members->memberIs({port(1), false, false}); });
  feed(marker(membersId, 259, begin) + marker(membersId, 259, end));
  EXPECT_THAT(memberNames(), ElementsAre("Ethernet1"));

  feed(member(ethernet2));
  // Cuts the accessor off from the entity at the first removal. The sweep then stops, with one of
  // the two members left.
  observer = observe<Reaction>(members, [&] { far.reactor(membersId)->notifierIs(nullptr); });
  feed(marker(membersId, 259, begin) + marker(membersId, 259, end));
  EXPECT_EQ(members->memberCount(), 1U);
}

TEST_F(RecordInput, AccessorThatLeavesUnderItsOwnRecordLastsUntilTheRecordIsDone) {
  // The observer takes the group from its owner, which lets go of it and of its accessor.
  Kiv::Ptr<Hw::EthLagGroup> group = input->lagGroup("g");
  auto const observer = observe<Reaction>(group, [&] {
    input->lagGroupDel("g");
    group = nullptr;
  });
  // A strong reference would keep the group alive after the two others are dropped.
  observer->isWeakReferenceIs(true);
  // The first record is applied and removes the group under itself; the second finds no entity 19
  // and is counted as ignored.
  feed(record(groupId, 258, u32(5)) + record(groupId, 259, u32(6)));
  EXPECT_FALSE(input->lagGroup("g"));
  EXPECT_FALSE(far.reactor(groupId));
  EXPECT_FALSE(observer->kivNotifier());
  EXPECT_EQ(far.ignoredRecords(), 1U);
}

TEST_F(RecordInput, MarksDoNotOutliveTheConnection) {
  Kiv::Ptr const accessor = far.reactor(membersId);
  feed(marker(membersId, 259, begin));
  far.close();
  EXPECT_FALSE(accessor->flowIn());
}

TEST_F(RecordInput, ChildReceivedUnderAWriteHoldIsBoundAndOnlyUnboundOnesAreSwept) {
  far.attach(config, Flags::writeHold);
  // PortChannel3 is made here under the hold and has no id on the connection. PortChannel1 keeps
  // its id and PortChannel2 gets one from the record, so the end removes only PortChannel3.
  config->initialMemberIs(channel(3));
  feed(child(configId, 260, channel2, freeId) + record(freeId, 259, ethernet1 + "01 01") +
       marker(configId, 260, end));
  EXPECT_THAT(channelNames(), ElementsAre("PortChannel1", "PortChannel2"));
  EXPECT_EQ(config->initialMember(channel(2))->memberCount(), 1U);
}

TEST_F(RecordInput, ChildUnderANewIdKeepsItsCopyAndLosesTheOldId) {
  // The same entity moves from id 7 to 27. The removal of Ethernet1 under 27 works, and that of
  // Ethernet2 under 7 finds nothing.
  feed(child(configId, 260, channel1, freeId) + record(freeId, -259, ethernet1) +
       record(membersId, -259, ethernet2));
  EXPECT_EQ(config->initialMember(channel(1)), members);
  EXPECT_THAT(memberNames(), ElementsAre("Ethernet2"));
}

TEST_F(RecordInput, IdListStandsForTheFirstOwningAttributeThatItOffers) {
  // 999 is unknown and 258 owns nothing; two unknown bytes follow the key.
  feed(record(
      configId, 144,
      "0014 0022 000003e7 00000102 00000104 000003e8" + u32(77) + channel2 + "abcd" + u64(freeId)));
  EXPECT_EQ(config->initialMember(channel(2))->entityId(far.out()), freeId);
  // A removal offers negated attributes and has no number before the key: 4 + 2 * 4 = 12, 0x0c. Of
  // the two, -260 is the one that is known.
  feed(record(configId, -144, "000c 0000 fffffefc fffffc19" + channel1));
  EXPECT_THAT(channelNames(), ElementsAre("PortChannel2"));
  feed(record(inputId, 144, "0008 0000 00000103" + u32(0) + text("q") + u64(freeId + 4)));
  EXPECT_TRUE(input->phyIntfHas("q"));
}

TEST_F(RecordInput, AnsweringModeChangesNothingAndSendsWhatIsHere) {
  // A question that disagrees with this side is answered with what is here: the element, a removal
  // if there is none, or the id in use. A reference to the unbound freeId gets no answer, nor does
  // a mode.
  std::pair<std::string, Texts> const rows[] = {
      {record(membersId, 259, ethernet1 + "00 00"), {member(ethernet1)}},
      {record(membersId, -259, ethernet2), {member(ethernet2)}},
      {record(hardwareId, 259, u32(1) + u64(5)), {record(hardwareId, -259, u32(1))}},
      {record(physicalId, 258, u64(groupId)), {record(physicalId, 258, u64(0))}},
      {record(configId, 258, u64(groupId)), {record(configId, -258, text("g"))}},
      {record(configId, 258, u64(freeId)), {}},
      {child(configId, 260, channel1, freeId), {child(configId, 260, channel1, membersId)}},
      {record(configId, 144, "0008 0014 00000104" + u32(0) + channel2 + u64(freeId)),
       {record(configId, -260, channel2)}},
      {record(membersId, 135, u32(2)), {}},
      {record(membersId, 135, u32(1)), {}},
  };
  for (auto const& [question, answer] : rows) {
    ask(question);
    EXPECT_EQ(takeAll(far), answer) << question;
  }
  EXPECT_THAT(memberNames(), ElementsAre("Ethernet1", "Ethernet2"));
  EXPECT_THAT(channelNames(), ElementsAre("PortChannel1"));
  // The sync mode is taken over all the same: the last question gave 1.
  EXPECT_EQ(far.reactor(membersId)->syncMode(), StreamAdapter::syncModeSynced);
}

TEST_F(RecordInput, RecordIsNotEchoedButAnObserversFollowUpIsSent) {
  auto const observer = observe<Reaction>(members, [&] {
    members->memberIs({port(1), false, false});
  });
  feed(record(membersId, 259, ethernet1 + "01 00"));
  EXPECT_THAT(takeAll(far), ElementsAre(record(membersId, 259, ethernet1 + "00 00")));
}

TEST_F(RecordInput, NumberIsNotEchoedButAFollowUpIsAndNoFlagOfACallerPassesForAnEcho) {
  // What a sender writes for a number: its size is fixed.
  auto const sent = [](Kiv::U32 number) {
    // record() marks its payload as of variable size, so the fixed form is spelled out: size 4 in
    // the header, 26 + 4 = 30 in all.
    return packed(u32(30) + u64(groupId) + u32(258) + "00" + u32(4) + u32(0) + "00" + u32(number));
  };
  auto const group = input->lagGroup("g");
  auto const observer = observe<Reaction>(group, [&] { group->maxLagIntfsIs(6); });
  feed(record(groupId, 258, u32(5)));
  EXPECT_THAT(takeAll(far), ElementsAre(sent(6)));

  auto const accessor = far.reactor(groupId);
  // Sets the flag while no record is being applied; local changes must still go out. 7 is written
  // before the observer sets 6, so both appear.
  accessor->kiv_bitSetIs(accessor->kiv_bitSet().bits() | Flags::active);
  group->maxLagIntfsIs(7);
  EXPECT_THAT(takeAll(far), ElementsAre(sent(7), sent(6)));
}

TEST_F(RecordInput, ReentryIsRefusedEvenAfterTheEchoHasPassed) {
  std::function<void()> const attempts[] = {
      [&] { far.reactor(hardwareId)->handleAttrDeserialization(258, {}, 0, nullptr); },
      [&] {
        far.reactor(hardwareId)->handleAttrTransaction(259, StreamAdapter::transactionEnd, 0);
      },
      [&] { feed(record(hardwareId, 258, "00")); },
  };
  for (auto const& attempt : attempts) {
    auto const observer = observe<Reaction>(hardware, attempt);
    // The bool is flipped, since a record that brought the same value would not set off the
    // observer that makes the attempt.
    feed(record(hardwareId, 258, hardware->recircSupported() ? "00" : "01"));
    EXPECT_THAT(reports.take(), ElementsAre("entity reactor is already active"));
  }
}

TEST_F(RecordInput, PeerThatMayNotWriteCannotSweepEither) {
  far.attach(members, Flags::readOnlyPeer);
  // Markers and modes are refused as well as the removal, for a pass could otherwise remove
  // members without naming them.
  for (std::string const& refused :
       {record(membersId, -259, ethernet1), marker(membersId, 259, begin),
        marker(membersId, 259, end), record(membersId, 135, u32(2)),
        record(membersId, 135, u32(1))}) {
    feed(refused);
    EXPECT_THAT(reports.take(), ElementsAre("write-update from readonly proxy: "
                                            "c/initialMember/PortChannel1 peerName: near"));
  }
  EXPECT_EQ(members->memberCount(), 2U);
}

TEST_F(RecordInput, SyncedModeShowsInTheDirectoryAndOnTheChannel) {
  auto const dir = Kiv::make<Kiv::Dir>("dir");
  auto const status = Hw::statusFactory("s");
  dir->entityIs(status);
  auto const entry = Kiv::make<Kiv::MsgChannel::Constrainer::KivEntry>();
  auto const id = status->kivNboAttrLogSaIs({}, 0, far.out(), entry.ptr())->entityId();
  takeAll(far);

  feed(child(id, 258, channel1, freeId));
  EXPECT_EQ(entry->mode(), Kiv::MsgChannel::receiving);
  EXPECT_EQ(far.reactor(freeId)->msgChannel(), entry);
  // Mode 0 already makes the channel synchronised, but the directory entry stays local until mode
  // 1.
  feed(record(id, 135, u32(0)));
  EXPECT_EQ(entry->mode(), Kiv::MsgChannel::synchronised);
  EXPECT_EQ(dir->entry("s")->state(), Kiv::Dir::Entry::local);
  feed(record(id, 135, u32(1)));
  EXPECT_EQ(dir->entry("s")->state(), Kiv::Dir::Entry::synchronised);
}

TEST_F(RecordInput, PeersSyncModeIsNotSentBackInPlaceOfOneThatIsDue) {
  far.reactor(hardwareId)->syncModeIs(StreamAdapter::syncModeSynced);
  // The mode set above has not been flushed when the peer's 2 comes in; what goes out must still
  // be 1.
  feed(record(hardwareId, 135, u32(2)));
  EXPECT_THAT(takeAll(far), ElementsAre(testing::EndsWith("00000001")));
}

}  // namespace
