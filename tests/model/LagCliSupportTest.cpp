/*
 * Tests the helper that finds the ports of a channel for display, from the configuration, the
 * active members or the LACP state. One fixture spreads numbered ports over these sources so that
 * each route and filter gives a recognisable list. The helper stores results in a port list and an
 * orphan map of its own, and these persist from call to call until emptied. Further tests leave
 * out one source at a time, use the helper through handles, and check its trace.
 */
#include <Kiv/Trace.h>
#include <Lag/LagCliSupport.h>

#include "support/Support.h"

namespace {

using namespace Support;
using Kiv::GenericIf;
using Lag::filterOnActive;
using Lag::filterOnActiveAndInactive;
using Lag::filterOnInactive;
using testing::ElementsAre;
using Op = GenericIf::AttributeOp;
using Ports = std::vector<unsigned>;

// Names the one source that is handed to the helper as null. The other three are still the
// fixture's own.
enum Missing { nothing, noLagConfig, noChannelConfig, noChannelStatus, noLacpStatus };

/// The ports of PortChannel1, by where they are found:
///
///   1  configured, active, selected       6  only on standby
///   2  only active                        7  only outside the aggregate
///   3  only configured                    8  active, and outside the aggregate
///   4  configured, and runs LACP          9  runs LACP, configured into a deleted namesake
///   5  only selected                     10  active, on standby
///
/// PortChannel2 has no status of either kind: port 20 is configured into it, and so is 21, which
/// runs LACP. PortChannel3 has been deleted under ports 30 and 31, which run LACP, and PortChannel4
/// under port 40, which does not. Ports 50 and 51 run LACP for no channel.
class LagCliSupport : public testing::Test {
 protected:
  LagCliSupport() {
    // These ports are configured first and their channels then deleted, so each port keeps a
    // reference to a channel object that is no longer in the directory. The order matters:
    // configuring channel 1 again afterwards creates a new object with the old name, and only port
    // 9 still points at the old one.
    configure(1, {9});
    configure(3, {30, 31});
    configure(4, {40});
    channelConfig->intfConfigDelAll();
    configure(1, {1, 3, 4});
    configure(2, {20, 21});
    // Port 50 gets a configuration that names no channel. Port 51 gets no configuration at all, so
    // two ways of having no channel are covered.
    lagConfig->phyIntfIs(Lag::ethPhyIntfLagConfigFactory(port(50)));

    auto const status = Interface::ethLagIntfStatusFactory(channel(1), nullptr, 0);
    channelStatus->intfStatusIs(status);
    // Membership in the channel's status is what makes a port active. Nothing here depends on its
    // configuration or on LACP.
    for (unsigned const number : {1, 2, 8, 10}) {
      status->memberIs(Kiv::make<Interface::EthIntfStatus>(port(number), nullptr, 0));
    }

    for (unsigned const number : {1, 4, 9, 21, 30, 31, 50, 51}) lacp->portStatusIs(port(number));
    // Makes a new status object for the port, separate from those in the LACP directory. Ports 5
    // to 8 and 10 are therefore known to LACP only through the aggregate or the channel.
    auto const speaker = [](unsigned number) { return Lacp::lacpIntfStatusFactory(port(number)); };
    auto const aggregate = lacp->aggStatusIs({});
    auto const lacpChannel = lacp->lagStatusIs(channel(1));
    lacpChannel->aggIs(aggregate);
    for (unsigned const number : {1, 5}) aggregate->selectedIs(speaker(number));
    for (unsigned const number : {6, 10}) aggregate->standbyIs(speaker(number));
    for (unsigned const number : {7, 8}) lacpChannel->otherIntfIs(speaker(number));
  }

  void configure(unsigned channelNumber, Ports const& ports) {
    for (unsigned const number : ports) {
      auto const portConfig = Lag::ethPhyIntfLagConfigFactory(port(number));
      portConfig->lagIs(channelConfig->intfConfigIs(channel(channelNumber)));
      lagConfig->phyIntfIs(portConfig);
    }
  }

  Kiv::Ptr<Lag::LagCliSupport> support(Missing missing = nothing) const {
    return Lag::lagCliSupportFactory(missing == noLagConfig ? nullptr : lagConfig,
                                     missing == noChannelConfig ? nullptr : channelConfig,
                                     missing == noChannelStatus ? nullptr : channelStatus,
                                     missing == noLacpStatus ? nullptr : lacp);
  }

  // An entry counts as listed only if its value is true, so entries that are present but false are
  // left out. The order is compared too, and callers must give the numbers in ascending order.
  static void expectListed(Lag::LagCliSupport const& cli, Ports const& numbers) {
    std::vector<Quilm::IntfId> listed;
    for (auto const& entry : cli.portListIterator()) {
      if (entry.value()) listed.push_back(entry.key());
    }
    std::vector<Quilm::IntfId> expected;
    for (unsigned const number : numbers) expected.push_back(port(number));
    EXPECT_EQ(listed, expected);
  }

  Kiv::Ptr<Lag::Config> const lagConfig = Lag::configFactory("config");
  Kiv::Ptr<Interface::EthLagIntfConfigDir> const channelConfig =
      Interface::ethLagIntfConfigDirFactory("config");
  Kiv::Ptr<Interface::EthLagIntfStatusDir> const channelStatus =
      Interface::ethLagIntfStatusDirFactory("status");
  Kiv::Ptr<Lacp::LacpStatus> const lacp = Lacp::lacpStatusFactory("status");
};

TEST_F(LagCliSupport, EachRoadListsItsPortsInOrder) {
  // The first road compares the configured channel by id and ignores the filter. The second takes
  // active members, and as inactive the configured ports whose channel object is the current one.
  // The third looks for the inactive ports among those that run LACP.
  enum Road { byConfig, any, lacpOnly };
  constexpr auto both = filterOnActiveAndInactive;
  // Port 9 shows the difference between id and identity: its channel has the right name but is the
  // deleted object, so it is listed by id and missing among the inactive. Port 8 is active and yet
  // listed as inactive from LACP because it is outside the aggregate, whereas port 10, active and
  // on standby, is not.
  struct {
    char const* what;
    unsigned channel;
    Road road;
    Lag::LagStatusFilter filter;
    Ports expected;
    Missing missing = nothing;
  } const cases[] = {
      {"configured by id, whatever the filter", 1, byConfig, filterOnActive, {1, 3, 4, 9}},
      {"configured into a deleted channel", 3, byConfig, both, {30, 31}},
      {"deleted channel", 3, any, both, {}},
      {"active", 1, any, filterOnActive, {1, 2, 8, 10}},
      {"active, whether or not they run LACP", 1, lacpOnly, filterOnActive, {1, 2, 8, 10}},
      {"inactive, by identity", 1, any, filterOnInactive, {3, 4}},
      {"both", 1, any, both, {1, 2, 3, 4, 8, 10}},
      {"a filter that is no literal", 1, any, Lag::LagStatusFilter(7), {1, 2, 3, 4, 8, 10}},
      {"inactive, or outside the aggregate", 1, lacpOnly, filterOnInactive, {4, 5, 6, 7, 8}},
      {"both, from LACP", 1, lacpOnly, both, {1, 2, 4, 5, 6, 7, 8, 10}},
      {"no status: none is active", 2, any, filterOnActive, {}},
      {"no status: all are inactive", 2, any, filterOnInactive, {20, 21}},
      {"no LACP status of the channel", 2, lacpOnly, filterOnInactive, {21}},

      {"needs the ports", 1, byConfig, both, {}, noLagConfig},
      {"needs the ports, so not even the active ones", 1, any, both, {}, noLagConfig},
      {"needs the channels", 1, any, filterOnActive, {}, noChannelConfig},
      {"needs the members", 1, any, filterOnInactive, {}, noChannelStatus},
      {"needs LACP, so not even the active ones", 1, lacpOnly, both, {}, noLacpStatus},
      {"does without the channels", 1, byConfig, both, {1, 3, 4, 9}, noChannelConfig},
      {"does without the ports", 1, any, filterOnActive, {1, 2, 8, 10}, noLagConfig},
      {"active do without LACP", 1, lacpOnly, filterOnActive, {1, 2, 8, 10}, noLacpStatus},
      {"inactive do without LACP", 1, any, filterOnInactive, {3, 4}, noLacpStatus},
  };
  for (auto const& row : cases) {
    SCOPED_TRACE(row.what);
    // A new helper for each row, because listings add up and earlier rows would otherwise show in
    // later ones.
    auto const cli = support(row.missing);
    cli->channelPorts(channel(row.channel), row.road == lacpOnly, row.filter, row.road == byConfig);
    expectListed(*cli, row.expected);
  }
}

TEST_F(LagCliSupport, ListingsAccumulateUntilTheCallerEmptiesThem) {
  auto const cli = support();
  // Both ports start as present but not listed. The channel 2 search turns 21 to true, while no
  // search reaches 60, which stays in the list as false.
  cli->portListIs(port(21), false);
  cli->portListIs(port(60), false);
  // Gives channel 2 an LACP status without an aggregate or other ports. The search must cope with
  // that and still find port 21 through the configuration.
  lacp->lagStatusIs(channel(2));
  cli->channelPorts(channel(2), true, filterOnInactive, false);
  cli->channelPorts(channel(1), false, filterOnInactive, false);
  expectListed(*cli, {3, 4, 21});
  EXPECT_TRUE(cli->portListHas(port(60)));

  cli->portListDelAll();
  EXPECT_EQ(cli->portListCount(), 0U);
}

// Ports 30 and 31 both run LACP for deleted channel 3, but the map is keyed by channel and holds
// one port for each, so either may be the answer. Port 40 does not run LACP, and the channel name
// of port 9 exists again, so neither adds an entry.
TEST_F(LagCliSupport, DeletedChannelHasOneOrphanAmongThePortsThatRunLacp) {
  for (Missing const missing : {nothing, noChannelStatus}) {
    auto const cli = support(missing);
    cli->lacpOrphanPorts();
    EXPECT_EQ(cli->portMapCount(), 1U);
    EXPECT_THAT(cli->portMap(channel(3)), testing::AnyOf(port(30), port(31)));
  }
  // Finding orphans takes the port configurations, the channel directory and the LACP ports.
  // Without one of them the map stays empty and no exception is raised.
  for (Missing const missing : {noLagConfig, noChannelConfig, noLacpStatus}) {
    auto const cli = support(missing);
    cli->lacpOrphanPorts();
    EXPECT_EQ(cli->portMapCount(), 0U) << missing;
  }
}

TEST_F(LagCliSupport, ReadOnlyHandleMayListButNotEmpty) {
  auto const built = Lag::LagCliSupport::GenericIf_::genericIfListConstructor(
      Kiv::argumentList({Kiv::handleOf(lagConfig), Kiv::handleOf(channelConfig),
                         Kiv::handleOf(channelStatus), nullptr}));
  EXPECT_TRUE(built->attributeOp({built->attributeId("lagConfigDir"), Op::get}, nullptr, nullptr)
                  ->readOnly());
  // Taking the helper out as a pointer to const makes the next handle read-only. Listing still
  // works through it, since the call is made as a get, but deleting from the list is refused.
  auto const cli = Kiv::valueOf<Kiv::Ptr<Lag::LagCliSupport const>>(built);
  EXPECT_FALSE(cli->lacpStatus());

  auto const handle = Kiv::handleOf(cli);
  GenericIf::List arguments = {Kiv::handleOf(channel(1)), Kiv::handleOf(false),
                               Kiv::handleOf(filterOnInactive)};
  // The arguments are captured by reference, so the same call first fails for want of the fourth
  // argument, which it names, and succeeds once that has been added.
  auto const call = [&] {
    handle->attributeOp({handle->attributeId("channelPorts"), Op::get},
                        Kiv::argumentList(arguments), nullptr);
  };
  EXPECT_THAT(call, raises<GenericIf::TypeException>("useLagConfig"));
  arguments.push_back(Kiv::handleOf(false));
  call();
  expectListed(*cli, {3, 4});
  EXPECT_THROW(handle->attributeOp({handle->attributeId("portList"), Op::del},
                                   Kiv::handleOf(port(3)), nullptr),
               GenericIf::ConstException);
}

TEST_F(LagCliSupport, SortedMapIsWalkedInOrderThoughItsEntriesComeAndGo) {
  auto const cli = support();
  auto const handle = Kiv::handleOf(cli);
  auto const id = handle->attributeId("portMap");
  auto const version = [&] {
    return Kiv::valueOf<Kiv::U32>(handle->attributeOp({id, Op::version}, nullptr, nullptr));
  };
  EXPECT_EQ(version(), 1U);
  // The repeated 2 stores the same port again and is no change. Three new entries take the version
  // from 1 to 4.
  for (unsigned const number : {10, 2, 5, 2}) cli->portMapIs(channel(number), port(number));
  EXPECT_EQ(version(), 4U);

  std::vector<Quilm::IntfId> walked;
  // The walk goes on by key, not by position, so it survives the removal of the entry it stands
  // on. Starting at 2, it misses 5, which is deleted ahead of it, meets 3, which is added behind
  // the removed entry, and ends at 10.
  for (auto const it = handle->attributeIteratorConst(id); handle->attributeIterator_nonNull(it);
       handle->attributeIterator_iterInc(it)) {
    walked.push_back(Kiv::valueOf<Quilm::IntfId>(
        handle->attributeOp({id, Op::del}, handle->attributeIterator_iterKey(it), nullptr)));
    cli->portMapDel(channel(5));
    // Added on the first round only, since the walk itself removes 3 on the second and the test
    // wants it met once.
    if (walked.size() == 1) cli->portMapIs(channel(3), port(3));
  }
  EXPECT_THAT(walked, ElementsAre(port(2), port(3), port(10)));
  // Deleting a key that is no longer there returns a default id. The repeated deletion of channel
  // 5 in the loop relies on this being harmless.
  EXPECT_EQ(cli->portMapDel(channel(2)), Quilm::IntfId());
}

TEST_F(LagCliSupport, EachListingTracesItsEntry) {
  std::vector<std::string> records;
  // The sink keeps a reference to the local vector, so it has to be removed before the test
  // returns. The trace level is reset as well, to keep later tests quiet.
  Kiv::traceSinkIs([&](Kiv::TraceRecord const& record) {
    records.push_back(std::to_string(record.location.line) + " " + std::string(record.message));
  });
  Kiv::traceLevelsIs("LagCliSupport", 1U << 8);
  // With no port configuration neither call can list anything, yet both must leave a record, so
  // the trace comes ahead of the checks for missing sources. The expected texts begin with source
  // positions in the implementation and change when its functions move.
  support(noLagConfig)->channelPorts(channel(1), false, filterOnActive, true);
  support(noLagConfig)->lacpOrphanPorts();
  Kiv::traceLevelsIs("LagCliSupport", 0);
  Kiv::traceSinkIs(nullptr);
  EXPECT_THAT(records, ElementsAre("19 void Lag::LagCliSupport::channelPorts(Quilm::IntfId, bool, "
                                   "Lag::LagStatusFilter, bool)",
                                   "99 void Lag::LagCliSupport::lacpOrphanPorts()"));
}

}  // namespace
