// The interface index of a port-channel, for those who have its id but no status to ask about.
// The provider that answers the platform's other questions is made by the `EthLagIntf` unit, in
// src-includes/Lag/EthLagIntf.cpp, and uses this.
#pragma once

#include <Quilm/IntfId.h>

namespace Lag {

/// `base` plus the low 16 bits of the channel's number, modulo 2^32. A recirculation channel gives
/// -2, and an id that is no channel's -1.
int ifIndexForEthLagIntfId(Quilm::IntfId intfId, int base);

}  // namespace Lag
