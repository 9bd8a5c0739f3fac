// The interface ids that name a channel: "PortChannel10", or "Recirc1" for one that recirculates.
#pragma once

#include <Quilm/IntfId.h>

namespace Quilm {

struct PortChannelIntfId {
  static bool isRecirc(IntfId id) { return id.kind() == IntfId::Kind::recirc; }
  /// True of a recirculation channel too.
  static bool isPortChannelIntfId(IntfId id) {
    return id.kind() == IntfId::Kind::portChannel || isRecirc(id);
  }
  /// The channel's number; 0 for an id of another kind.
  static Kiv::U32 portChannel(IntfId id) { return isPortChannelIntfId(id) ? id.number() : 0; }
};

}  // namespace Quilm
