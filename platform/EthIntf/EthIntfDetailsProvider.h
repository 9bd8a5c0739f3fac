// The answers that all kinds of Ethernet interface share: those that follow from the MAC address.
#pragma once

#include <Intf/IntfDetailsProvider.h>

namespace EthIntf {

class EthIntfDetailsProvider : public Intf::IntfDetailsProvider {
 public:
  Quilm::EthAddr physAddr(Status status) const override;
  /// The modified EUI-64 of RFC 4291.
  Kiv::U64 eui64(Status status) const override;

 protected:
  using IntfDetailsProvider::IntfDetailsProvider;
};

}  // namespace EthIntf
