// What a test may change in how the attribute log works, to set one road against another or to
// make the system fail. It is not installed.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace Kiv::NboAttrLog {

/// Accessors made from now on take the short roads of values of fixed form if `taken`, and else
/// every value the long way. Those that exist keep the roads that they have.
void fixedRoadsAreTaken(bool taken);

/// The call with which every `SocketConnection` sends, answering as `::send` does. Null restores
/// `::send` itself.
using SendCall = ssize_t (*)(int fd, void const* bytes, std::size_t size, int flags);
void socketSendIs(SendCall call);

}  // namespace Kiv::NboAttrLog
