/*
 * Exercises the status side: the state of a port, the directory of ports, channels and aggregates,
 * and the counters of a port. Several tests send a status over a link to a replica and then
 * compare what arrived, often with a single-record output so that later changes must wait. Others
 * work on one object and watch its read and change counts and its notifications. Two small
 * builders make the link ends and aggregate ids that the tests share.
 */
#include <Lag/LacpStatus.h>

#include "support/Link.h"
#include "support/Support.h"

namespace {

using namespace Support;
using Kiv::GenericIf;
using Lacp::LagId;
using Lacp::LagPortId;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;
using Op = GenericIf::AttributeOp;
using PortStatus = Lacp::LacpIntfStatus;

// System priority and address are fixed, so two ends differ only in key and port. The port
// argument fills both the port priority and the port number, and 0 leaves both of them zero, which
// is how an id without ports looks.
LagPortId linkEnd(Kiv::U16 key, Kiv::U16 port) {
  LagPortId end;
  end.sysPriorityIs(100);
  end.sysIdIs(Quilm::EthAddr("02:00:00:00:00:01"));
  end.keyIs(key);
  end.portPriorityIs(port);
  end.portIdIs(Lacp::PortNumber(port));
  return end;
}

LagId group(LagPortId const& local, LagPortId const& remote) {
  LagId id;
  id.localIs(local);
  id.remoteIs(remote);
  return id;
}

// The value 0x04 sets only the aggregation bit and 0xfb sets the seven others, which proves that
// no other bit counts. Ports 1 and 2 become 0 in the id only when both ends have the bit.
TEST(LacpIntfStatus, LagIdLeavesOutThePortsOnlyIfBothEndsMayAggregate) {
  struct {
    bool actor;
    bool partner;
    LagId expected;
    unsigned reads;
  } const cases[] = {
      {false, false, group(linkEnd(9, 1), linkEnd(8, 2)), 3},
      {false, true, group(linkEnd(9, 1), linkEnd(8, 2)), 3},
      {true, false, group(linkEnd(9, 1), linkEnd(8, 2)), 4},
      {true, true, group(linkEnd(9, 0), linkEnd(8, 0)), 4},
  };
  for (auto const& [actor, partner, expected, reads] : cases) {
    SCOPED_TRACE(testing::Message() << actor << partner);
    auto const status = Lacp::lacpIntfStatusFactory(port(1));
    status->actorPortIs(linkEnd(9, 1));
    status->partnerPortIs(linkEnd(8, 2));
    status->actorStateIs(Lacp::LacpState(actor ? 0x04 : 0xfb));
    status->partnerStateIs(Lacp::LacpState(partner ? 0x04 : 0xfb));

    auto const before = status->readCount();
    auto const handle = Kiv::handleOf(status);
    EXPECT_EQ(Kiv::valueOf<LagId>(handle->attributeOp({267, Op::get}, nullptr, nullptr)), expected);
    // The partner's state is read only if the actor's bit is set. That is why a computation takes
    // 4 reads in the last two rows and 3 in the others.
    EXPECT_EQ(status->readCount() - before, reads);
  }
}

// Attribute 267 is worked out from other attributes on each side. It must therefore refuse writes,
// send no record of its own, and not stop a flush that comes across it.
TEST(LacpIntfStatus, ComputedIdIsNeitherWrittenNorNotifiedAndEndsNoFlush) {
  Reports reports;
  Link link(1);
  auto const status = Lacp::lacpIntfStatusFactory(port(1));
  auto const replica = Lacp::lacpIntfStatusFactory(port(1));
  auto const accessor = link.near.attach(status);
  link.far.replicaIs(replica);
  link.drain();
  EXPECT_THAT(
      [&] {
        Kiv::handleOf(status)->attributeOp({267, Op::set}, nullptr, Kiv::handleOf(LagId()));
      },
      raises<GenericIf::OpNotSupportedException>("lagId"));

  // The first record fills the output, so the others wait, on both sides of the computed id.
  auto const changes = observe<Changes>(replica);
  status->actorPortIs(linkEnd(9, 1));
  status->partnerCollectorMaxDelayIs(5);
  status->selectedIs(PortStatus::selectedStateStandby);
  status->needToTxInc(3);
  // Notifies the computed id directly, as if it had changed. The output is already full, so the
  // flow started at 267 has to pass over it and name 266 as the place where it stopped.
  accessor->doNotification(267, nullptr);
  EXPECT_EQ(accessor->handleAttrFlowOut(267), 266);
  link.drain();
  EXPECT_THAT(changes->take(),
              ElementsAre("actorPort", "partnerCollectorMaxDelay", "selected", "needToTx"));
  // The replica derives the id from the ports and states it received, so equality here does not
  // rely on the id being sent. The zero below confirms that the peer got no record it had to
  // discard.
  EXPECT_EQ(replica->lagId(), status->lagId());
  EXPECT_EQ(link.far.ignoredRecords(), 0U);
}

TEST(LacpIntfStatus, MachinesStartInTheirFirstStates) {
  auto const root = Lacp::lacpStatusFactory("status");
  // The status is made through the directory because being entered there is the one change it
  // should have counted.
  auto const status = root->portStatusIs(port(1));
  EXPECT_EQ(status->selected(), PortStatus::selectedStateUnselected);
  EXPECT_EQ(status->rxSmState(), PortStatus::rxSmInitialize);
  EXPECT_EQ(status->muxSmState(), PortStatus::muxSmDetached);
  EXPECT_EQ(status->changeCount(), 1U) << "entering the collection counts";
}

TEST(NestedEnumeration, NumbersAreRefusedUnderTheEnclosersNameAndNamesUnderItsOwn) {
  EXPECT_EQ(PortStatus::RxSmStateInstance(6), PortStatus::rxSmPortDisabled);
  // Zero is not a literal of this enumeration. Refused numbers are reported under the name
  // qualified by the enclosing class, refused names under the bare one. Names are matched with
  // their case, so a capital R is enough to fail.
  EXPECT_THAT([] { PortStatus::RxSmStateInstance(0U); },
              raises<Kiv::RangeException>("LacpIntfStatus::RxSmState"));
  EXPECT_THAT([] { PortStatus::RxSmStateInstance("RxSmCurrent"); },
              raises<Kiv::RangeException>("RxSmState"));
  EXPECT_THAT([] { Lacp::LacpEventMonReason::MuxSmReasonInstance(14); },
              raises<Kiv::RangeException>("LacpEventMonReason::MuxSmReason"));
  // A number without a literal is printed as signed, so a value with all bits set appears as -1.
  EXPECT_EQ(Lacp::stringValue(static_cast<PortStatus::ChurnState>(~0U)),
            "LacpIntfStatus::ChurnState(-1)");

  Kiv::KivType const* const type = PortStatus::_fwkType_RxSmState();
  EXPECT_EQ(Kiv::KivType::find("Lacp::LacpIntfStatus::RxSmState"), type);
  EXPECT_EQ(Kiv::valueOf<PortStatus::RxSmState>(type->genericIf("'rxSmExpired'", true)),
            PortStatus::rxSmExpired);
  // A null pointer stands for the value 0. As that is no literal here, the text falls back to the
  // type name with the number.
  EXPECT_EQ(type->genericIf(static_cast<void const*>(nullptr), true)->strRep(),
            "'LacpIntfStatus::RxSmState(0)'");
}

// The mirrored ids have equal hashes, and neither sorts before the other, so only equality tells
// them apart. A container that trusted the hash or the order alone would merge them into one
// aggregate.
TEST(LacpStatus, MirroredIdsWithOneHashAreTwoAggregates) {
  Reports reports;
  // A link that loops back to its own system.
  LagId const id = group(linkEnd(1, 0), linkEnd(2, 0));
  LagId const mirror = group(id.remote(), id.local());
  ASSERT_EQ(id.hash(), mirror.hash());
  ASSERT_FALSE(id < mirror || mirror < id);

  // Both insertion orders are tried, and only the first aggregate is made active. A replica that
  // mixed up the two keys would then show the flag on the wrong one.
  for (auto const& [first, second] : {std::pair(id, mirror), {mirror, id}}) {
    Link link(1);
    auto const status = Lacp::lacpStatusFactory("status");
    auto const replica = Lacp::lacpStatusFactory("status");
    link.near.attach(status);
    link.far.replicaIs(replica);
    link.drain();
    status->counterUpdateTimeIs(1);  // Fills the output, so that both keys are dirty at once.
    status->aggStatusIs(first)->activeIs(true);
    status->aggStatusIs(second);
    link.drain();
    ASSERT_EQ(replica->aggStatusCount(), 2U);
    EXPECT_TRUE(replica->aggStatus(first)->active());
    EXPECT_FALSE(replica->aggStatus(second)->active());

    std::vector<LagId> walked;
    // Entries are removed through the iterator while the walk goes on, and each removal returns
    // the aggregate taken out. Both must turn up once, in either order.
    for (auto it = status->aggStatusIterator(); it; ++it) {
      walked.push_back(status->aggStatusDel(it)->lagId());
    }
    EXPECT_THAT(walked, UnorderedElementsAre(id, mirror));
    link.drain();
    EXPECT_EQ(replica->aggStatusCount(), 0U);
  }
}

TEST(LacpStatus, ChannelThatIsSentBeforeItsAggregateHoldsNothingUp) {
  Reports reports;
  LagId const id = group(linkEnd(1, 0), linkEnd(2, 0));
  // With room for one record the flush is interrupted again and again, while the default capacity
  // lets many records go together. The result has to be the same.
  for (std::size_t const capacity : {std::size_t{1}, Kiv::NboAttrLog::Out::defaultCapacity}) {
    SCOPED_TRACE(capacity);
    auto const status = Lacp::lacpStatusFactory("status");
    auto const aggregate = status->aggStatusIs(id);
    aggregate->selectedIs(status->portStatusIs(port(1)));
    aggregate->standbyIs(status->portStatusIs(port(2)));
    // Port 2 leaves the directory but stays on standby in the aggregate, so the peer has to learn
    // of it through the aggregate alone.
    status->portStatusDel(port(2));
    status->lagStatusIs(channel(1))->aggIs(aggregate);
    // The peer will never know this aggregate.
    auto const elsewhere = Lacp::lacpStatusFactory("elsewhere");
    auto const waiting = status->lagStatusIs(channel(2));
    // This aggregate has the same id but belongs to a root that is not attached, so the peer
    // cannot resolve it. The channel's aggregate stays null there, while its other interface and
    // the agent name still arrive.
    waiting->aggIs(elsewhere->aggStatusIs(id));
    waiting->otherIntfIs(status->portStatusIs(port(3)));
    status->lacpAgentNameIs("lacp");

    // The link is made after the state is complete, so everything crosses as initial state, in
    // whatever order the sender visits it.
    Link link(capacity);
    auto const replica = Lacp::lacpStatusFactory("status");
    link.near.attach(status);
    link.far.replicaIs(replica);
    link.drain();

    auto const copy = replica->aggStatus(id);
    ASSERT_TRUE(copy);
    EXPECT_EQ(replica->lagStatus(channel(1))->agg(), copy);
    EXPECT_EQ(copy->selected(port(1)), replica->portStatus(port(1)));
    EXPECT_TRUE(copy->standbyHas(port(2)));
    EXPECT_FALSE(replica->portStatusHas(port(2)));
    EXPECT_FALSE(replica->lagStatus(channel(2))->agg());
    EXPECT_TRUE(replica->lagStatus(channel(2))->otherIntfHas(port(3)));
    EXPECT_EQ(replica->lacpAgentName(), "lacp");
  }
}

TEST(LacpStatus, TextThatArrivesDuringAPassLeavesItsSweepAlone) {
  Reports reports;
  Link link(1);
  auto const status = Lacp::lacpStatusFactory("status");
  auto const replica = Lacp::lacpStatusFactory("status");
  status->portStatusIs(port(1));
  link.near.attach(status);
  link.far.replicaIs(replica);
  link.drain();

  constexpr Kiv::AttributeId portStatusId = 258;
  auto const receiver = replica->kivNboAttrLogSa(link.far.out());
  // Opens a pass over the port collection on the receiver. When the pass ends, entries not
  // received since its start are swept out: port 1 was sent earlier and goes, port 2 arrives in
  // between and stays.
  receiver->handleAttrTransaction(portStatusId, Kiv::StreamAdapter::transactionBegin, 0);
  // Three times the largest message, so the name cannot travel in one piece. Its arrival must
  // neither end nor restart the pass that is open on the ports.
  Kiv::String8 const name = std::string(3 * link.near.out()->maxMessageSize(), 'x');
  status->lacpAgentNameIs(name);
  status->portStatusIs(port(2));
  link.drain();
  receiver->handleAttrTransaction(portStatusId, Kiv::StreamAdapter::transactionEnd, 0);

  EXPECT_EQ(replica->lacpAgentName(), name);
  EXPECT_FALSE(replica->portStatusHas(port(1)));
  EXPECT_TRUE(replica->portStatusHas(port(2)));
}

/// Each counter holds its own id times `factor`.
Kiv::Ptr<Lacp::LacpIntfCounters> countersOf(Kiv::U64 factor, std::vector<std::string>* names) {
  auto const counters = Lacp::lacpIntfCountersFactory(port(1));
  // Goes through the logged attributes in their declared order and skips those that are not 64-bit
  // unsigned. The collected names are thus also the order in which notifications are expected.
  for (Kiv::Attribute const* const attribute : counters->fwkType()->loggedAttributes()) {
    if (attribute->value->descriptor != &Kiv::descriptorOf<Kiv::U64>()) continue;
    Kiv::handleOf(counters)->attributeOp({attribute->id, Op::set}, nullptr,
                                         Kiv::handleOf(factor * Kiv::U64(attribute->id)));
    if (names) names->emplace_back(attribute->name);
  }
  return counters;
}

// Each counter is a factor times its own id, so a swapped or skipped counter shows. Subtracting
// gives 5 - 7, which wraps modulo 2^64, and the wrapped factor times the id equals the wrapped
// difference of the two products.
TEST(LacpIntfCounters, CopyAndSubtractTakeEveryCounterInOrderAndNothingElse) {
  struct {
    char const* function;
    Kiv::U64 result;
  } const cases[] = {{"doCopy", 7}, {"doSubtract", Kiv::U64(5) - 7}};
  for (auto const& [function, result] : cases) {
    SCOPED_TRACE(function);
    std::vector<std::string> names;
    auto const counters = countersOf(5, &names);
    auto const operand = countersOf(7, nullptr);
    // These two are not counters. They are set on the operand so that a function that also took
    // them over would add a notification.
    operand->debugLastRxTimeIs(1.5);
    operand->debugMuxReasonIs("other");
    auto const changes = observe<Changes>(counters);

    auto const handle = Kiv::handleOf(counters, true);
    handle->attributeOp({handle->attributeId(function), Op::get},
                        Kiv::argumentList({Kiv::handleOf(operand)}), nullptr);
    EXPECT_EQ(names.size(), 15U);
    EXPECT_EQ(changes->take(), names);
    // The id of this counter is 259, so a copy yields 7 * 259 = 1813.
    EXPECT_EQ(counters->statsLACPDUsRx(), result * 259);
    // Copying equal values notifies nothing. Silence here therefore proves that each of the 15
    // counters already held its expected result.
    counters->doCopy(countersOf(result, nullptr));
    EXPECT_THAT(changes->take(), IsEmpty());
  }
}

TEST(LacpIntfCounters, NullOperandIsRefusedBeforeAnyChange) {
  auto const counters = countersOf(5, nullptr);
  // Taken after the counters are filled, since filling them counts as changes too. The refusals
  // must leave the number where it is.
  auto const before = counters->changeCount();
  EXPECT_THROW(counters->doCopy(nullptr), Kiv::RangeException);
  EXPECT_THROW(counters->doSubtract(nullptr), Kiv::RangeException);
  EXPECT_EQ(counters->changeCount(), before);
}

TEST(LacpIntfCounters, IncrementWrapsAndNotifiesButCountsAsARead) {
  auto const counters = Lacp::lacpIntfCountersFactory(port(1));
  counters->statsLACPDUsRxIs(~Kiv::U64{0});
  auto const changes = observe<Changes>(counters);
  // Adding 2 to the largest value wraps to 1 and notifies. Adding 0 returns the same 1 and stays
  // silent. Both calls count as reads, so the single counted change is the plain write above them.
  EXPECT_EQ(counters->statsLACPDUsRxInc(2), 1U);
  EXPECT_EQ(counters->statsLACPDUsRxInc(0), 1U);
  EXPECT_THAT(changes->take(), ElementsAre("statsLACPDUsRx"));
  EXPECT_EQ(counters->changeCount(), 1U);
  EXPECT_EQ(counters->readCount(), 2U);
}

}  // namespace
