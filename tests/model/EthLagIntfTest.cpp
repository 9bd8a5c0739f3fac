/*
 * Checks the port-channel interface model and the providers that answer questions about an
 * interface's status. The first tests cover defaults, refused nulls, replication and the computing
 * of an index. The last two look providers up by the type of a status in one shared registry, so a
 * provider that a test adds has to be gone again when the test ends.
 */
#include <EthIntf/EthIntfDetailsProvider.h>
#include <Lag/EthLagIntf.h>
#include <Lag/EthLagIntfDetailsProvider.h>

#include <climits>

#include "support/Link.h"
#include "support/Support.h"

namespace {

using namespace Interface;
using namespace Support;
using Quilm::IntfId;

Kiv::Ptr<EthLagIntfStatus> statusOf(IntfId id) { return ethLagIntfStatusFactory(id, nullptr, 0); }

Kiv::Ptr<EthIntfStatus> portStatus(unsigned number) {
  return Kiv::make<EthIntfStatus>(port(number), nullptr, 0);
}

TEST(EthLagIntf, ConfigurationStartsWithoutALimitAndStatusAtZero) {
  auto const config = ethLagIntfConfigFactory(channel(1));
  EXPECT_EQ(config->minLinks(), 0U);
  // No limit is written as all 32 bits set, whereas the status below starts at 0.
  EXPECT_EQ(config->maxBundle(), 0xFFFFFFFFU);
  EXPECT_EQ(config->fallbackTimeout().value(), 90.0);
  EXPECT_EQ(statusOf(channel(1))->maxBundle(), 0U);
}

TEST(EthLagIntf, NullIsNoMemberAndNoStatus) {
  EXPECT_THAT([] { statusOf(channel(1))->memberIs(nullptr); },
              raises<Kiv::RangeException>("null _member parameter to mutator for "
                                          "Interface::EthLagIntfStatus::member not allowed"));
  EXPECT_THAT(
      [] { ethLagIntfStatusDirFactory("all")->intfStatusIs(nullptr); },
      raises<Kiv::RangeException>("null _intfStatus parameter to mutator for "
                                  "Interface::EthLagIntfStatusDir::intfStatus not allowed"));
}

TEST(EthLagIntf, PeerFindsAChannelAndItsMembersThoughTheyAreAttachedLast) {
  Reports reports;
  Link link;
  auto const all = ethLagIntfStatusDirFactory("all");
  auto const owner = bug3871EthLagIntfStatusDirFactory("owner");
  auto const status = owner->intfStatusIs(channel(1), nullptr, 0);
  auto const member = portStatus(1);
  all->intfStatusIs(status);
  status->memberIs(member);
  // Draining after each root makes the directory arrive before the owner of its entry, and the
  // entry before its member, so both references have to be resolved later.
  for (Kiv::Ptr<Kiv::Entity> const& root : {Kiv::Ptr<Kiv::Entity>(all), {owner}, {member}}) {
    link.near.attach(root);
    link.drain();
  }

  auto const copy = link.far.replica<EthLagIntfStatusDir>("all")->intfStatus(channel(1));
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->parent(), link.far.replica<Bug3871EthLagIntfStatusDir>("owner"));
  ASSERT_TRUE(copy->member(port(1)));
  // A change made this late shows that the copy holds the live replica of the port.
  member->linkStatusIs(linkUp);
  link.drain();
  EXPECT_EQ(copy->member(port(1))->linkStatus(), linkUp);
}

TEST(EthLagIntf, IndexIsTheBasePlusTheLowBitsOfTheChannelsNumber) {
  // The low 16 bits of the number count: 65546 is 65536 + 10 and gives the same index as 10.
  // INT_MAX plus 1 must wrap to INT_MIN, which plain signed addition does not guarantee.
  for (auto const& [name, base, index] : std::vector<std::tuple<char const*, int, int>>{
           {"PortChannel10", 1000000, 1000010},
           {"PortChannel65535", 1000000, 1065535},
           {"PortChannel65546", 1000000, 1000010},
           {"PortChannel1", INT_MAX, INT_MIN},
           {"Recirc10", 1000000, -2},
           {"Ethernet10", 1000000, -1},
           {"", 1000000, -1},
       }) {
    EXPECT_EQ(Lag::ifIndexForEthLagIntfId(IntfId(name), base), index) << name;
  }
}

TEST(IntfDetails, RegistryAnswersForAPortChannel) {
  auto const status = statusOf(channel(10));
  status->speedIs(100000);
  status->addrIs(Quilm::EthAddr("00:00:5e:00:53:01"));
  Intf::IntfDetailsProvider const* const provider = Intf::intfDetailsProvider(status);
  ASSERT_TRUE(provider);
  EXPECT_EQ(provider->intfStatusTypeName(), "Interface::EthLagIntfStatus");
  EXPECT_EQ(provider->ifIndex(status), 1000010);
  EXPECT_EQ(provider->ianaType(status), 161);
  EXPECT_EQ(provider->speed(status).bitsPerSecond, 1e11);
  EXPECT_FALSE(provider->connectorPresent(status));
  EXPECT_EQ(provider->physAddr(status), status->addr());
  // The address gets ff:fe in its middle and the 0x02 bit of its first byte flipped:
  // 00:00:5e:00:53:01 becomes 02:00:5e:ff:fe:00:53:01.
  EXPECT_EQ(provider->eui64(status), 0x02005efffe005301U);

  // Megabits become bits modulo 2^64: (2^64 - 1) times 10^6 leaves 2^64 - 10^6, where a signed
  // result would be -10^6.
  status->speedIs(~Kiv::U64{0});
  EXPECT_EQ(provider->speed(status).bitsPerSecond, 0x1p64 - 1e6) << "it wraps, and is unsigned";

  // A status of another type and a null one both get default answers.
  for (Kiv::Ptr<IntfStatus const> const other : {portStatus(1), {}}) {
    EXPECT_EQ(Intf::intfDetailsProvider(other), nullptr);
    EXPECT_EQ(provider->ifIndex(other), -1);
    EXPECT_EQ(provider->speed(other).bitsPerSecond, 0.0);
    EXPECT_EQ(provider->eui64(other), 0U);
  }
}

TEST(IntfDetails, ProviderServesDerivedTypesWithoutOneUntilItIsDestroyed) {
  // The name of the base type is what makes it serve a port status; no expectation reads the other
  // answers.
  struct ForAnyInterface : EthIntf::EthIntfDetailsProvider {
    ForAnyInterface() : EthIntfDetailsProvider(1, 999) {}
    Kiv::String8 intfStatusTypeName() const override { return "Interface::IntfStatus"; }
    int ifIndex(Status) const override { return 1; }
    int ianaType(Status) const override { return 6; }
    Intf::Speed speed(Status) const override { return {}; }
    bool connectorPresent(Status) const override { return true; }
  };
  {
    // The destructor has to take the provider out of the registry, or the port lookup after this
    // scope would return a dangling pointer.
    ForAnyInterface provider;
    Intf::registerIntfDetailsProvider(&provider);
    EXPECT_EQ(Intf::intfDetailsProvider(portStatus(1)), &provider);
    EXPECT_NE(Intf::intfDetailsProvider(statusOf(channel(1))), &provider);
  }
  EXPECT_EQ(Intf::intfDetailsProvider(portStatus(1)), nullptr);
  EXPECT_NE(Intf::intfDetailsProvider(statusOf(channel(1))), nullptr);
}

}  // namespace
