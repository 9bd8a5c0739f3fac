// The last step of lag-demo: one process publishes a switch's ports, and the other lists them from
// its replicas as a command line would, knowing attributes and functions only by name.
#pragma once

#include <Kiv/attrlog/Demuxer.h>

#include <iosfwd>

namespace Demo {

/// Attaches the directories of a switch with one port-channel that works in part, and one that has
/// been deleted under its port. The connection keeps them alive.
void publishPorts(Kiv::NboAttrLog::Demuxer& connection);

/// Whether all that the peer's `publishPorts` sent is here.
bool portsHaveArrived(Kiv::NboAttrLog::Demuxer const& connection);

/// Prints the active and the inactive ports of the first port-channel, and the orphan.
void listPorts(Kiv::NboAttrLog::Demuxer const& connection, std::ostream& out);

}  // namespace Demo
