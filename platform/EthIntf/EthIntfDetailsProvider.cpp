/*
 * Reads the MAC address from an Ethernet status and widens it to a 64-bit interface identifier.
 */
#include <EthIntf/EthIntfDetailsProvider.h>
#include <Interface/EthIntf.h>

namespace EthIntf {

Quilm::EthAddr EthIntfDetailsProvider::physAddr(Status status) const {
  auto const ethernet = Kiv::dynamicCast<Interface::EthIntfStatus const>(status);
  return ethernet ? ethernet->addr() : Quilm::EthAddr();
}

Kiv::U64 EthIntfDetailsProvider::eui64(Status status) const {
  constexpr Kiv::U64 universalBit = Kiv::U64{0x02} << 56;
  Quilm::EthAddr const address = physAddr(status);
  // A status of another kind ends here too, through the default address.
  if (address == Quilm::EthAddr()) return 0;

  auto const& [a, b, c, d, e, f] = address.octets();
  Kiv::U64 identifier = 0;
  for (Kiv::U8 const octet : std::array<Kiv::U8, 8>{a, b, c, 0xff, 0xfe, d, e, f}) {
    identifier = identifier << 8 | octet;
  }
  // Flipped, not set: 00:11:22:33:44:55 gives 0x021122fffe334455, while a first octet of 02
  // becomes 00.
  return identifier ^ universalBit;
}

}  // namespace EthIntf
