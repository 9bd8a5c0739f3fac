#include <Quilm/EthAddr.h>

#include "support/Support.h"

namespace {

using Quilm::EthAddr;
using Quilm::IntfId;

TEST(NetTypes, InterfaceNamesComeBackAsGivenAndAreOrderedByNumber) {
  std::vector<IntfId> ids;
  for (char const* const name :
       {"", "Ethernet1", "Ethernet3", "Ethernet3/0", "Ethernet3/1", "Ethernet3/1/2", "Ethernet10",
        "PortChannel10", "PortChannel65546", "PortChannel4294967295", "Recirc1"}) {
    IntfId const id(name);
    EXPECT_EQ(id.stringValue(), name);
    EXPECT_EQ(Kiv::strepToValue<IntfId>(valueToStrep(id)), id);
    EXPECT_TRUE(ids.empty() || ids.back() < id) << name;
    ids.push_back(id);
  }
  EXPECT_EQ(ids.front(), IntfId());
}

TEST(NetTypes, AnyOtherInterfaceNameIsRefused) {
  for (char const* const name :
       {"Ethernet", "ethernet1", "Ethernet01", "Ethernet-1", "Ethernet1 ", " Ethernet1", "1",
        "Ethernet1/", "Ethernet1//2", "Ethernet1/2/3/4", "Ethernet1/99999", "PortChannel1/1",
        "PortChannel4294967296", "Recirc1/1", "Vlan1"}) {
    EXPECT_THROW(IntfId{name}, Kiv::RangeException) << name;
  }
}

// Processes that share a table may have been built at different times.
TEST(NetTypes, InterfaceIdHasFixedBitsAndHash) {
  IntfId const id("Ethernet3/1/2");
  using Words = std::array<Kiv::U32, 2>;
  EXPECT_EQ(std::bit_cast<Words>(id), (Words{0x10000000, 0x30008003}));
  EXPECT_EQ(std::bit_cast<Words>(IntfId()), Words{});
  EXPECT_EQ(id.hash(), 0x54059af4U);
}

TEST(NetTypes, EthernetAddressIsSixPairsOfHexadecimalDigits) {
  EthAddr const address("00:00:5E:00:53:Ff");
  EXPECT_EQ(address, EthAddr(EthAddr::Octets{0, 0, 0x5e, 0, 0x53, 0xff}));
  EXPECT_EQ(valueToStrep(address), "'00:00:5e:00:53:ff'");
  EXPECT_LT(address, EthAddr("80:00:00:00:00:00"));
  for (char const* const text : {"", "00:00:5e:00:53", "00:00:5e:00:53:ff:", "00-00-5e-00-53-ff",
                                 "0:00:5e:00:53:fff", "00:00:5g:00:53:ff", "-0:00:5e:00:53:ff"}) {
    EXPECT_THROW(EthAddr{text}, Kiv::RangeException) << text;
  }
}

}  // namespace
