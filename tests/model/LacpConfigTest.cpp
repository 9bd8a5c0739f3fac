/*
 * Drives one configuration object along two paths and checks that both keep its rules. Attribute
 * handles read and write it by name, while a link flushes it as records and applies them to a
 * replica. The fixture attaches the source to the near end and the replica to the far end, so
 * draining the link carries pending changes across. Complaints raised on receipt gather in the
 * reports, where the tests that provoke one collect it. The output has room for a single record,
 * so a second change has to wait and the resuming of a flush is exercised as well.
 */
#include <Lag/LacpConfig.h>

#include "support/Link.h"
#include "support/Support.h"

namespace {

using namespace Support;
using Bridging::VlanIdOrNone;
using Kiv::GenericIf;
using Lacp::IndividualLagKey;
using testing::ElementsAre;
using Op = GenericIf::AttributeOp;

// The name is resolved to an id on the same handle, so it has to name an attribute of that
// handle's type. The result is itself a handle, which callers unwrap with valueOf or compare
// through its text.
Kiv::Ptr<GenericIf> get(Kiv::Ptr<GenericIf> const& handle, char const* name) {
  return handle->attributeOp({handle->attributeId(name), Op::get}, nullptr, nullptr);
}

void set(Kiv::Ptr<GenericIf> const& handle, char const* name, Kiv::Ptr<GenericIf> const& value) {
  handle->attributeOp({handle->attributeId(name), Op::set}, nullptr, value);
}

class LacpConfig : public testing::Test {
 protected:
  /// The output holds one record, so nearly everything goes through a flush.
  LacpConfig() : link(1) {
    link.near.attach(config);
    link.far.replicaIs(replica);
  }

  Reports reports;
  Link link;
  Kiv::Ptr<Lacp::Config> const config = Lacp::configFactory("config");
  Kiv::Ptr<Lacp::Config> const replica = Lacp::configFactory("config");
  Kiv::Ptr<Interface::EthLagIntfConfigDir> const channels =
      Kiv::make<Interface::EthLagIntfConfigDir>("channels");
  Kiv::Ptr<Interface::EthLagIntfConfig> const lag = channels->intfConfigIs(channel(1));
};

// Expected values are compared as text. The two wait times get theirs from valueToStrep, so the
// table does not depend on how a fraction such as 0.1 is spelled.
TEST_F(LacpConfig, DefaultsAndConstantsAreTheProtocols) {
  auto const root = Kiv::handleOf(config);
  auto const cli = Kiv::handleOf(Lacp::cliConfigFactory("cli"));
  auto const intf = Kiv::handleOf(Lacp::lacpIntfConfigFactory(port(1)));
  struct {
    Kiv::Ptr<GenericIf> handle;
    char const* name;
    Kiv::String8 expected;
  } const cases[] = {
      {root, "priority", "32768"},
      {root, "collectorDelay", "0"},
      {root, "aggregateWaitWhileTime", Kiv::valueToStrep(2.0)},
      {root, "fastBootAggregateWaitWhileTime", Kiv::valueToStrep(0.1)},
      {cli, "priority", "32768"},
      {cli, "rateLimitEnable", "True"},
      {intf, "priority", "32768"},
      {intf, "rateLimitEnable", "True"},
      {intf, "mode", "'lacpModeOff'"},
      {intf, "timeout", "'lacpLongTimeout'"},
      {intf, "individualLagKey",
       "Value('Lacp::IndividualLagKey', ** {'individual': True, 'lag': None, 'key': 0})"},
  };
  for (auto const& [handle, name, expected] : cases) {
    EXPECT_EQ(get(handle, name)->strRep(), expected) << name;
  }
}

// The names individual, lag and key are views into the one stored attribute individualLagKey. A
// write that changes the whole key is therefore announced once, under the stored name, and not
// once per view.
TEST_F(LacpConfig, ViewsShowTheKeysFieldsAndAreNeitherWrittenNorNotified) {
  auto const intf = config->lacpIntfConfigIs(port(1));
  auto const changes = observe<Changes>(intf);
  intf->individualLagKeyIs({false, lag, 7});
  EXPECT_THAT(changes->take(), ElementsAre("individualLagKey"));

  auto const handle = Kiv::handleOf(intf);
  auto const reads = intf->readCount();
  EXPECT_FALSE(Kiv::valueOf<bool>(get(handle, "individual")));
  EXPECT_EQ(Kiv::valueOf<Kiv::U16>(get(handle, "key")), 7);
  EXPECT_EQ(Kiv::valueOf<Kiv::Ptr<Interface::EthLagIntfConfig const>>(get(handle, "lag")), lag);
  // Each of the three view reads above counts as one read of the object. The count is taken here
  // because the statements below read the views again.
  EXPECT_EQ(intf->readCount() - reads, 3U);
  EXPECT_TRUE(get(handle, "lag")->readOnly());
  for (char const* const view : {"individual", "lag", "key"}) {
    // The value written is the one just read, so its type fits and the exception can only come
    // from the view's lack of a set operation.
    EXPECT_THAT([&] { set(handle, view, get(handle, view)); },
                raises<GenericIf::OpNotSupportedException>(view));
  }
}

TEST_F(LacpConfig, FlushThatResumesAtAConstantGoesOn) {
  // Clears the initial state out of the single-record output. After that the priority takes the
  // slot and the wait time is left pending.
  link.drain();
  config->priorityIs(1);
  config->aggregateWaitWhileTimeIs(Lacp::Config::fastBootAggregateWaitWhileTime());
  // The bytes are moved by hand because drain would also resume the flush. They must be received
  // before they are consumed, as consuming drops them from the output. What remains is a free
  // output and a flush that has not gone on yet.
  link.far.receive(link.near.out()->pending());
  link.near.out()->consume(link.near.out()->pending().size());

  // The flow is started at 264 on purpose. It has to return 0 instead of stopping there, and the
  // pending wait time must still reach the replica as 0.1.
  EXPECT_EQ(config->kivNboAttrLogSa(link.near.out())->handleAttrFlowOut(264), 0);
  link.drain();
  EXPECT_EQ(replica->aggregateWaitWhileTime(), 0.1);
}

TEST_F(LacpConfig, KeyComparesItsChannelByIdentityAndKeepsItAlive) {
  auto const intf = config->lacpIntfLagConfigIs(port(1));
  intf->individualLagKeyIs({false, channels->intfConfigIs(channel(2)), 7});
  channels->intfConfigDel(channel(2));
  // The directory has dropped the channel, so the reference inside the key is what keeps it alive
  // and readable here.
  EXPECT_EQ(intf->lag()->intfId(), channel(2));

  auto const changes = observe<Changes>(intf);
  // Writing back the same channel object leaves the key equal and notifies nothing. The next line
  // has the directory create a new object under the same id, which makes the key different, so
  // exactly one notification is expected for the two writes.
  intf->individualLagKeyIs({false, intf->lag(), 7});
  intf->individualLagKeyIs({false, channels->intfConfigIs(channel(2)), 7});
  EXPECT_THAT(changes->take(), ElementsAre("individualLagKey"));
}

// Arguments are positional: individual, then lag, then key. A null channel is a value and gives a
// key without one, but a list that ends before the channel is refused under the name lag, and a
// null key number is refused too.
TEST_F(LacpConfig, KeyIsBuiltFromAListInWhichOnlyTheChannelMayBeNull) {
  auto const build = [](GenericIf::List const& arguments) {
    return Kiv::valueOf<IndividualLagKey>(
        IndividualLagKey::GenericIf_::genericIfListConstructor(Kiv::argumentList(arguments)));
  };
  auto const no = Kiv::handleOf(false);
  auto const seven = Kiv::handleOf(Kiv::U16{7});
  EXPECT_EQ(build({no, Kiv::handleOf(lag), seven}), IndividualLagKey(false, lag, 7));
  EXPECT_EQ(build({no, nullptr, seven}), IndividualLagKey(false, nullptr, 7));
  EXPECT_THAT([&] { build({no}); }, raises<GenericIf::TypeException>("lag"));
  EXPECT_THAT([&] { build({no, nullptr, nullptr}); }, raises<GenericIf::TypeException>("key"));
}

// The channel directory is not attached at first, so the peer cannot resolve the channel in the
// key. The key is then held back whole, number 7 included, while the priority and the audit flag
// pass it by.
TEST_F(LacpConfig, KeyWaitsWholeForItsChannelWhileOtherAttributesTravel) {
  auto const intf = config->lacpIntfConfigIs(port(1));
  intf->individualLagKeyIs({false, lag, 7});
  intf->priorityIs(5);
  config->enableAuditIs(true);
  link.drain();
  auto const copy = replica->lacpIntfConfig(port(1));
  EXPECT_EQ(copy->individualLagKey(), IndividualLagKey());
  EXPECT_EQ(copy->priority(), 5);
  EXPECT_TRUE(replica->enableAudit());

  // Attaching the directory is enough to release the key. Nothing writes it again before the next
  // drain.
  link.near.attach(channels);
  link.drain();
  // Keys compare their channel by identity, so the expected key needs the far side's own channel
  // object. The sender's object would not match even though its id is the same.
  auto const lagCopy =
      link.far.replica<Interface::EthLagIntfConfigDir>("channels")->intfConfig(channel(1));
  ASSERT_TRUE(lagCopy);
  EXPECT_EQ(copy->individualLagKey(), IndividualLagKey(false, lagCopy, 7));

  intf->individualLagKeyIs({true, nullptr, 8});
  link.drain();
  EXPECT_EQ(copy->individualLagKey(), IndividualLagKey(true, nullptr, 8));
}

TEST_F(LacpConfig, ReceivedKeyTakesAnUnknownChannelForNoneAndRefusesAnotherType) {
  auto const intf = config->lacpIntfConfigIs(port(1));
  link.drain();
  auto const& out = link.near.out();
  // Writes a key record by hand, with the fields in the order individual, channel id, key, to send
  // ids that the sender itself would not produce. The earlier drain has already introduced the
  // interface to the peer, so the record finds its target.
  auto const sendKey = [&](Kiv::EntityId channelId, Kiv::U16 key) {
    Kiv::NboAttrLog::Out::Record record(*out, {intf->entityId(out), 263});
    out << false << channelId << key;
    record.commit();
    link.drain();
    return replica->lacpIntfConfig(port(1))->individualLagKey();
  };
  // An id unknown to the receiver reads as no channel, and key 7 is taken. The id of the root
  // configuration is known but belongs to another type, so that record is refused whole: the
  // replica keeps 7, not 8, and one report appears.
  EXPECT_EQ(sendKey(9999, 7), IndividualLagKey(false, nullptr, 7));
  EXPECT_EQ(sendKey(config->entityId(out), 8), IndividualLagKey(false, nullptr, 7));
  EXPECT_THAT(reports.take(), ElementsAre("Entity is the wrong type"));
}

TEST_F(LacpConfig, TagAboveTheRangeIsStoredButRefusedByThePeer) {
  auto const settings = config->lacpPCConfigIs(channel(1));
  settings->allowedTagIs(VlanIdOrNone(4094));
  link.drain();
  set(Kiv::handleOf(settings), "allowedTag", Kiv::handleOf(VlanIdOrNone(4095)));
  // A later change on the same object shows that the refused tag does not stop the stream. The
  // replica keeps the last accepted tag, 4094, and still receives lag key 3.
  settings->lagKeyIs(3);
  link.drain();

  EXPECT_EQ(settings->allowedTag().value(), 4095);
  EXPECT_THAT(reports.take(), ElementsAre("VlanIdOrNone::value > 4094 not allowed"));
  EXPECT_EQ(replica->lacpPCConfig(channel(1))->allowedTag().value(), 4094);
  EXPECT_EQ(replica->lacpPCConfig(channel(1))->lagKey(), 3);
}

}  // namespace
