// A child record carries the child's constructor arguments, and one of them may be a reference.

#include <Lag/EthLagIntf.h>

#include "support/Link.h"
#include "support/Support.h"

namespace {

using namespace Interface;
using namespace Support;
using Kiv::NboAttrLog::Out;
using testing::ElementsAre;
using testing::IsEmpty;
using StatusDir = Bug3871EthLagIntfStatusDir;

// Tests here change `statuses` or `configs` on the near end, let the link carry the records and
// look at what the far end built from them. A status takes a config as a constructor argument, so
// the far end can make it only once it knows that config. `config` lives in `configs`, which the
// fixture creates but leaves unattached; the moment at which a test attaches it decides how long
// the children wait.
struct ChildArguments : testing::Test {
  /// Nothing was written under an id that its reader did not know.
  void TearDown() override {
    EXPECT_EQ(link.far.ignoredRecords(), 0U);
    EXPECT_EQ(link.near.ignoredRecords(), 0U);
  }

  void attach(Kiv::Ptr<Kiv::Entity> const& root) {
    link.near.attach(root);
    link.drain();
  }
  // The directory's replica must have arrived already, as it is followed without a check; only the
  // status itself may be null.
  Kiv::Ptr<EthLagIntfStatus> copyOf(unsigned number) const {
    return link.far.replica<StatusDir>("statuses")->intfStatus(channel(number));
  }
  Kiv::Ptr<EthLagIntfConfig> copyOfConfig() const {
    return link.far.replica<EthLagIntfConfigDir>("configs")->intfConfig(channel(9));
  }

  Reports reports;
  Link link;
  Kiv::Ptr<EthLagIntfConfigDir> configs = ethLagIntfConfigDirFactory("configs");
  Kiv::Ptr<EthLagIntfConfig> config = configs->intfConfigIs(channel(9));
  Kiv::Ptr<StatusDir> statuses = bug3871EthLagIntfStatusDirFactory("statuses");
};

TEST_F(ChildArguments, ChildIsMuteUntilThePeerKnowsItsArgumentAndThenComesWhole) {
  // The first waits in the full pass, the second as a single change.
  statuses->intfStatusIs(channel(1), config, 1);
  attach(statuses);
  statuses->intfStatusIs(channel(2), config, 2);
  // With a null argument there is nothing to wait for, so this one must overtake the other two.
  statuses->intfStatusIs(channel(3), nullptr, 3);
  for (unsigned const number : {1, 2, 3}) statuses->intfStatus(channel(number))->speedIs(number);
  link.drain();
  EXPECT_FALSE(copyOf(1));
  EXPECT_FALSE(copyOf(2));
  ASSERT_TRUE(copyOf(3)) << "others do not wait with them";

  // Nothing touches `statuses` from here on: making the config known is by itself what releases 1
  // and 2, with the speeds set while they waited.
  attach(configs);
  for (unsigned const number : {1, 2, 3}) {
    ASSERT_TRUE(copyOf(number));
    // The argument must resolve to the far end's own copy of the config, not to the near object.
    EXPECT_EQ(copyOf(number)->defaultConfig(), number == 3 ? nullptr : copyOfConfig());
    EXPECT_EQ(copyOf(number)->genId(), number);
    EXPECT_EQ(copyOf(number)->speed(), number);
  }
}

TEST_F(ChildArguments, ChildRemovedWhileItWaitsNeverArrives) {
  attach(statuses);
  auto const changes = observe<Changes>(link.far.replica<StatusDir>("statuses"));
  statuses->intfStatusIs(channel(1), config, 1);
  link.drain();
  statuses->intfStatusDel(channel(1));
  attach(configs);
  EXPECT_THAT(changes->take(), IsEmpty());
  // No `flowOut` is left, so the removal also withdrew the child from what was waiting to be sent.
  EXPECT_FALSE(statuses->kivNboAttrLogSa(link.near.out())->flowOut());
}

TEST_F(ChildArguments, RootWaitsForItsArgumentToo) {
  auto const status = ethLagIntfStatusFactory(channel(1), config, 7);
  attach(status);
  status->speedIs(10);
  link.drain();
  EXPECT_THAT(link.far.replicas(), IsEmpty());

  attach(configs);
  auto const copy = link.far.replica<EthLagIntfStatus>("PortChannel1");
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->defaultConfig(), copyOfConfig());
  EXPECT_EQ(copy->speed(), 10U);
}

TEST_F(ChildArguments, OtherArgumentsReplaceThePeersChildWithoutAnEcho) {
  auto const replica = bug3871EthLagIntfStatusDirFactory("statuses");
  auto const kept = replica->intfStatusIs(channel(1), nullptr, 1);
  auto const stale = replica->intfStatusIs(channel(2), nullptr, 1);
  auto const changes = observe<Changes>(replica);
  link.far.replicaIs(replica);
  statuses->intfStatusIs(channel(1), nullptr, 1);
  auto const status = statuses->intfStatusIs(channel(2), nullptr, 2);
  // Attached through the link directly, since the fixture's `attach` drains, and records must go
  // one way only for an echo to show up as output of the far end.
  link.near.attach(statuses);
  while (link.near.hasOutput()) Link::carry(link.near, link.far);

  EXPECT_FALSE(link.far.hasOutput());
  // One notice for the removal of the old child and one for its successor. Channel 1 gives none,
  // as its arguments (null, 1) are the same on both ends, while channel 2 has 1 there and 2 here.
  EXPECT_THAT(changes->take(),
              ElementsAre("intfStatus['PortChannel2']", "intfStatus['PortChannel2']"));
  EXPECT_EQ(copyOf(1), kept);
  EXPECT_FALSE(stale->parent());
  EXPECT_EQ(copyOf(2)->genId(), 2U);

  // The new child has the sender's id.
  status->speedIs(10);
  link.drain();
  EXPECT_EQ(copyOf(2)->speed(), 10U);
}

TEST_F(ChildArguments, ReplacementIsTriedOnceThoughAnObserverPutsTheOldChildBack) {
  struct Stubborn : StatusDir::Notifiee {
    void onIntfStatus(Quilm::IntfId key) override {
      // Removing the old child to make room for the new one brings it straight back with id 1,
      // which again differs from the 2 that was sent. A reader that retried until the arguments
      // matched would never finish.
      if (!notifier()->intfStatusHas(key)) notifier()->intfStatusIs(key, nullptr, 1);
    }
  };
  auto const replica = bug3871EthLagIntfStatusDirFactory("statuses");
  replica->intfStatusIs(channel(1), nullptr, 1);
  auto const stubborn = observe<Stubborn>(replica);
  // The records of the refused child are ignored, which the fixture's link would not allow.
  Link refusing;
  refusing.far.replicaIs(replica);
  statuses->intfStatusIs(channel(1), nullptr, 2);
  refusing.near.attach(statuses);
  Link::carry(refusing.near, refusing.far);
  EXPECT_THAT(reports.take(), ElementsAre(testing::StartsWith("Reinstantiating the entity")));
}

TEST_F(ChildArguments, RecordThatIsOnlyAnsweredReplacesNothing) {
  auto const status = statuses->intfStatusIs(channel(1), nullptr, 1);
  attach(statuses);
  auto const changes = observe<Changes>(statuses);

  auto const record = Kiv::make<Out>();
  // The fields follow the order of a child record: key, constructor arguments, then the child's
  // entity id. The 2 differs from the 1 of the existing child, which would call for a replacement
  // if the record were obeyed.
  record << channel(1) << Kiv::NboAttrLog::nullEntityId << 2U << Kiv::EntityId{99};
  statuses->kivNboAttrLogSa(link.near.out())
      ->handleAttrDeserialization(258, {}, 0, Kiv::make<Kiv::NboAttrLog::In>(record->pending()));
  EXPECT_EQ(statuses->intfStatus(channel(1)), status);
  EXPECT_THAT(changes->take(), IsEmpty());
  EXPECT_TRUE(link.near.hasOutput());
  link.drain();
  EXPECT_EQ(copyOf(1)->genId(), 1U);
}

TEST_F(ChildArguments, ArgumentOfTheWrongTypeCreatesNothing) {
  attach(statuses);
  Kiv::EntityId const dirId = statuses->entityId(link.near.out());
  Out::Record record(*link.near.out(), {dirId, 258, true, 0, Kiv::NboAttrLog::RecordKind::child});
  // The directory's own id stands where a config is expected. The far end knows that id, so the
  // record does not wait, and only the type check can stop it.
  link.near.out() << channel(1) << dirId << 1U << Kiv::EntityId{99};
  record.commit();
  link.drain();
  EXPECT_THAT(reports.take(), ElementsAre("Entity is the wrong type"));
  EXPECT_FALSE(copyOf(1));
}

}  // namespace
