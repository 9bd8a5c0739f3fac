#include <Lag/EthLagIntfDetailsProvider.h>
#include <Quilm/PortChannelIntfId.h>

namespace Lag {

int ifIndexForEthLagIntfId(Quilm::IntfId intfId, int base) {
  using Quilm::PortChannelIntfId;
  if (PortChannelIntfId::isRecirc(intfId)) return -2;
  if (!PortChannelIntfId::isPortChannelIntfId(intfId)) return -1;
  // Added as unsigned, since a signed sum could overflow.
  Kiv::U32 const offset = PortChannelIntfId::portChannel(intfId) & 0xffff;
  return static_cast<int>(static_cast<Kiv::U32>(base) + offset);
}

}  // namespace Lag
