// Attributes that have an id and a value, but no storage.

#include <Lag/EthLagIntf.h>

#include "support/Link.h"
#include "support/Support.h"

namespace {

using namespace Interface;
using namespace Support;
using Kiv::GenericIf;
using Kiv::handleOf;
using Op = GenericIf::AttributeOp;

TEST(Constant, IsReadThroughAHandleWithoutCountingAndNeverWritten) {
  auto const config = ethLagIntfConfigFactory(channel(1));
  auto const handle = handleOf(config);
  for (auto const& [id, name, text] :
       {std::tuple{515, "minLinksDefault", "0"}, std::tuple{518, "fallbackTimeoutDefault", "90.0"},
        std::tuple{520, "maxBundleDefault", "4294967295"}}) {
    auto const value = handle->attributeOp({id, Op::get}, nullptr, nullptr);
    EXPECT_EQ(value->strRep(), text);
    EXPECT_EQ(config->attributeString(id), name);
    Op const get(id, Op::get);
    Op const set(id, Op::set);
    EXPECT_THAT([&] { handle->attributeOp(get, value, nullptr); },
                raises<GenericIf::BadIndexAttrException>(name));
    EXPECT_THAT([&] { handle->attributeOp(set, nullptr, value); },
                raises<GenericIf::OpNotSupportedException>(name));
    // A constant handle is refused for being constant, before it matters that the attribute has no
    // set.
    EXPECT_THROW(handleOf(config, true)->attributeOp(set, nullptr, value),
                 GenericIf::ConstException);
  }
  EXPECT_EQ(config->readCount(), 0U);
}

struct ConstantOnTheLog : testing::Test {
  // Whatever attaching sent is gone before a test begins, so output found later comes from the
  // test itself.
  void SetUp() override { link.drain(); }

  Link link;
  Kiv::Ptr<EthLagIntfConfig> config = ethLagIntfConfigFactory(channel(1));
  // Members are initialised in the order they are declared, so this must follow the link and the
  // config that it uses.
  Kiv::Ptr<Kiv::NboAttrLog::Accessor> accessor = link.near.attach(config);
};

TEST_F(ConstantOnTheLog, IsNeitherSentNorAccepted) {
  // The peer counts a record for such an attribute as ignored, as the hand-made one below shows,
  // so zero means that attaching sent none.
  EXPECT_EQ(link.far.ignoredRecords(), 0U);
  accessor->doNotification(515, nullptr);
  EXPECT_FALSE(link.near.hasOutput());

  // The accessor sends nothing for this id, so the record is written by hand to see how the peer
  // takes it.
  Kiv::NboAttrLog::Out::Record record(*link.near.out(), {accessor->entityId(), 515, false, 4});
  link.near.out()->put(3U);
  record.commit();
  link.drain();
  EXPECT_EQ(link.far.ignoredRecords(), 1U);
  EXPECT_EQ(link.far.replica<EthLagIntfConfig>("PortChannel1")->changeCount(), 0U);
}

TEST_F(ConstantOnTheLog, FlushThatStartsAtItsIdSendsTheLaterAttributes) {
  auto const replica = link.far.replica<EthLagIntfConfig>("PortChannel1");
  for (Kiv::AttributeId const constant : {515, 518, 520}) {
    accessor->kivInstantiateSerialize();
    // Using the id as the value gives each round a new one, so what the previous round sent cannot
    // pass for this round's.
    config->maxBundleIs(constant);
    EXPECT_EQ(accessor->handleAttrFlowOut(constant), 0);
    EXPECT_FALSE(accessor->flowOut());
    link.drain();
    EXPECT_EQ(replica->maxBundle(), config->maxBundle());
  }
}

}  // namespace
