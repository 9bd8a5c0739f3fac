// The attribute that owns at most one entity: in the owner, through reflection, and in a replica.

#include <Lag/Lag.h>

#include "support/Link.h"
#include "support/Support.h"

namespace {

using namespace Support;
using testing::ElementsAre;
using testing::IsEmpty;
using Op = Kiv::GenericIf::AttributeOp;

TEST(OwnedChild, IsKeptForItsOwnKeyAndReplacedForAnother) {
  auto const owner = Lag::attrEditBypassDefaultFactory("owner");
  auto const changes = observe<Changes>(owner);
  auto const first = owner->ethPhyIntfLagConfigIs(port(1));
  first->priorityIs(7);
  EXPECT_EQ(first->parent(), owner);
  EXPECT_EQ(first->parentAttrId(), 258);

  EXPECT_EQ(owner->ethPhyIntfLagConfigIs(port(1)), first);
  EXPECT_EQ(owner->changeCount(), 2U);
  EXPECT_THAT(changes->take(), ElementsAre("ethPhyIntfLagConfig"));

  auto const second = owner->ethPhyIntfLagConfigIs(port(2));
  EXPECT_EQ(second->priority(), 32768);
  EXPECT_FALSE(first->parent());
  EXPECT_EQ(owner->changeCount(), 4U) << "a replacement counts twice";
  EXPECT_THAT(changes->take(), ElementsAre("ethPhyIntfLagConfig"));

  EXPECT_EQ(owner->ethPhyIntfLagConfigDel(), second);
  EXPECT_FALSE(second->parent());
  EXPECT_FALSE(owner->ethPhyIntfLagConfigDel());
  EXPECT_EQ(owner->changeCount(), 5U);
  EXPECT_THAT(changes->take(), ElementsAre("ethPhyIntfLagConfig"));
}

TEST(OwnedChild, StaysWithItsOwnerIfItsReplacementCannotBeMade) {
  struct Fussy : Kiv::Entity {
    using KivKey = Kiv::Name;
    explicit Fussy(Kiv::Name const& name) : Entity(name) {
      if (name.empty()) throw std::bad_alloc();
    }
    KivKey fwkKey() const { return name(); }
  };
  auto const owner = Lag::attrEditBypassDefaultFactory("owner");
  Kiv::Site const site{owner.ptr(), &Lag::AttrEditBypassDefault::kivAttributes[0]};
  Kiv::OwnedChild<Fussy> slot;
  auto const child = slot.is(site, "child");

  EXPECT_THROW(slot.is(site, ""), std::bad_alloc);
  EXPECT_EQ(slot.get(), child);
  EXPECT_EQ(child->parent(), owner);
  EXPECT_EQ(owner->changeCount(), 1U);
}

TEST(OwnedChild, IsRemovedWithANotificationWhenItsOwnerDies) {
  auto owner = Lag::attrEditBypassDefaultFactory("owner");
  auto const child = owner->ethPhyIntfLagConfigIs(port(1));
  auto const changes = observe<Changes>(owner);
  changes->isWeakReferenceIs(true);
  owner = nullptr;
  EXPECT_FALSE(child->parent());
  EXPECT_THAT(changes->take(), ElementsAre("ethPhyIntfLagConfig"));
}

TEST(OwnedChild, ReflectionCreatesItFromAnArgumentList) {
  using Child = Kiv::Ptr<Lag::EthPhyIntfLagConfig>;
  using Kiv::GenericIf;
  auto const owner = Lag::attrEditBypassDefaultFactory("owner");
  auto const run = [&](Op::OpId op, GenericIf::List const& arguments = {}) {
    return Kiv::handleOf(owner)->attributeOp({258, op}, nullptr, Kiv::argumentList(arguments));
  };
  auto const key = Kiv::handleOf(port(1));

  EXPECT_THAT([&] { run(Op::set); }, raises<GenericIf::TypeException>("intfId"));
  EXPECT_THAT(([&] {
                run(Op::set, {key, key});
              }),
              raises<GenericIf::UnknownArgException>("ethPhyIntfLagConfig"));
  EXPECT_FALSE(run(Op::get));

  auto const child = Kiv::valueOf<Child>(run(Op::set, {key}));
  EXPECT_EQ(child->intfId(), port(1));
  EXPECT_EQ(Kiv::valueOf<Child>(run(Op::get)), child);
  EXPECT_EQ(Kiv::valueOf<Child>(run(Op::del)), child);
  EXPECT_FALSE(run(Op::del));
}

struct OwnedChildLog : testing::Test {
  using Config = Lag::EthLagIntfInternalConfig;

  void connect() {
    accessor = link.near.attach(original);
    link.far.replicaIs(replica);
    deliver();
  }
  void deliver() {
    while (link.near.hasOutput()) Link::carry(link.near, link.far);
    EXPECT_FALSE(link.far.hasOutput()) << "a record was echoed";
  }

  Reports reports;
  Link link;
  Kiv::Ptr<Config> original = Kiv::make<Config>(channel(1));
  Kiv::Ptr<Config> replica = Kiv::make<Config>(channel(1));
  Kiv::Ptr<Kiv::NboAttrLog::Accessor> accessor;
};

TEST_F(OwnedChildLog, CreationReplacementAndRemovalTravel) {
  connect();
  auto const first = original->activeSubsetIs("first");
  first->genIdIs(3);
  deliver();
  ASSERT_TRUE(replica->activeSubset());
  EXPECT_EQ(replica->activeSubset()->genId(), 3U);

  original->activeSubsetIs("second")->genIdInc(1);
  first->genIdIs(9);
  deliver();
  EXPECT_EQ(replica->activeSubset()->name().str(), "second");
  EXPECT_EQ(replica->activeSubset()->genId(), 1U);

  original->activeSubsetDel();
  deliver();
  EXPECT_FALSE(replica->activeSubset());
  EXPECT_EQ(link.near.reactorCount(), 1U);
  EXPECT_EQ(link.far.reactorCount(), 1U);
}

TEST_F(OwnedChildLog, ChildThatTheReplicaHoldsIsBoundAndNeverSwept) {
  original->activeSubsetIs("subset")->genIdIs(3);
  auto const held = replica->activeSubsetIs("subset");
  connect();
  EXPECT_EQ(held->genId(), 3U);

  accessor->syncModeIs(Kiv::StreamAdapter::syncModeResync);
  accessor->syncModeIs(Kiv::StreamAdapter::syncModeSynced);
  deliver();
  auto const receiver = replica->kivNboAttrLogSa(link.far.out());
  receiver->handleAttrTransaction(259, Kiv::StreamAdapter::transactionBegin, 0);
  receiver->handleAttrTransaction(259, Kiv::StreamAdapter::transactionEnd, 0);
  EXPECT_EQ(replica->activeSubset(), held);
}

TEST_F(OwnedChildLog, AnsweredRecordChangesNothing) {
  auto const child = original->activeSubsetIs("subset");
  connect();
  auto const changes = observe<Changes>(original);
  auto const body = Kiv::make<Kiv::NboAttrLog::Out>();
  body << Kiv::Name("other") << Kiv::EntityId{77};

  accessor->handleAttrDeserialization(259, {}, 0, Kiv::make<Kiv::NboAttrLog::In>(body->pending()));
  EXPECT_TRUE(link.near.hasOutput());
  deliver();
  EXPECT_EQ(original->activeSubset(), child);
  EXPECT_THAT(changes->take(), IsEmpty());
  EXPECT_EQ(replica->activeSubset()->name().str(), "subset");
}

}  // namespace
