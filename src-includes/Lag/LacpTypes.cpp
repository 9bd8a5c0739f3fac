// The order and the hash of a link aggregation group's identifier.

#include <Lag/LacpTypes.h>

#include <algorithm>

namespace Lacp {

bool LagId::operator<(LagId const& other) const {
  return std::minmax(local_, remote_) < std::minmax(other.local_, other.remote_);
}

Kiv::U32 LagId::hash() const {
  return remote_.sysId().hash() + local_.key() + local_.portId().value() + remote_.key() +
         remote_.portId().value();
}

}  // namespace Lacp
