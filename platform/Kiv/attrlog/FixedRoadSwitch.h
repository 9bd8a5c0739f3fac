// Whether accessors take the short roads of values of fixed form. They always do, but for a test
// that sets the long road against them. It is not installed.
#pragma once

namespace Kiv::NboAttrLog {

/// Accessors made from now on take the roads if `taken`, and else every value the long way. Those
/// that exist keep the roads that they have.
void fixedRoadsAreTaken(bool taken);

}  // namespace Kiv::NboAttrLog
