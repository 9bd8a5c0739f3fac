// The orders and hashes of the LAG agent's values, and the children that its records create.

#include <Lag/Lag.h>

#include <cmath>
#include <tuple>

namespace Lag {

bool DebugMemberActiveTime::operator<(DebugMemberActiveTime const& other) const {
  return intfId_ == other.intfId_ ? time_ < other.time_ : intfId_ < other.intfId_;
}

Kiv::U32 DebugMemberActiveTime::hash() const {
  long double const sum = static_cast<long double>(intfId_.hash()) + time_;
  // Converting a NaN, or a number that does not fit, would be undefined.
  bool const fits = std::fabs(sum) < 0x1p63L;
  return fits ? static_cast<Kiv::U32>(static_cast<Kiv::S64>(sum)) : 0;
}

bool PortCompatibility::operator<(PortCompatibility const& other) const {
  return std::tie(lagGroup_, speed_) < std::tie(other.lagGroup_, other.speed_);
}

Kiv::U32 PortCompatibility::hash() const {
  return lagGroup_.hash() + (static_cast<Kiv::U32>(speed_) << 24);
}

bool PortCollectionKey::operator<(PortCollectionKey const& other) const {
  return kivFields() < other.kivFields();
}

Kiv::U32 PortCollectionKey::hash() const { return compat_.hash() + (name_.hash() << 3); }

void EthLagIntfInternalConfig::initializeIfNeeded() {
  if (!activeSubset()) activeSubsetIs("activeSubset");
}

void EthLagIntfInternalStatus::initializeIfNeeded() {
  // An observer of the first child may drop the entity.
  Kiv::KeepAlive const self(this);
  if (!compatibleSubset()) compatibleSubsetIs("compatibleSubset");
  if (!selectedSubset()) selectedSubsetIs("selectedSubset");
}

}  // namespace Lag
