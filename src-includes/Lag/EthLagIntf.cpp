// The answers to the platform's questions about port-channels. The `EthLagIntf` unit hands this
// provider to the platform as it loads; the interface index comes from the unit
// `EthLagIntfDetailsProvider`.

#include <EthIntf/EthIntfDetailsProvider.h>
#include <Lag/EthLagIntf.h>
#include <Lag/EthLagIntfDetailsProvider.h>

namespace Interface {
namespace {

class EthLagIntfDetailsProvider final : public EthIntf::EthIntfDetailsProvider {
 public:
  EthLagIntfDetailsProvider() : EthIntfDetailsProvider(1000000, 1999999) {}

  Kiv::String8 intfStatusTypeName() const override {
    return EthLagIntfStatus::_fwkType()->fullName();
  }

  int ifIndex(Status status) const override {
    auto const channel = Kiv::dynamicCast<EthLagIntfStatus const>(status);
    return channel ? Lag::ifIndexForEthLagIntfId(channel->intfId(), firstIfIndex()) : -1;
  }

  int ianaType(Status) const override { return ieee8023adLag; }

  /// The product is taken in 64 bits, and wraps.
  Intf::Speed speed(Status status) const override {
    auto const channel = Kiv::dynamicCast<EthLagIntfStatus const>(status);
    return {channel ? static_cast<double>(channel->speed() * bitsPerMegabit) : 0.0};
  }

  bool connectorPresent(Status) const override { return false; }

 private:
  static constexpr int ieee8023adLag = 161;
  static constexpr Kiv::U64 bitsPerMegabit = 1000000;
};

}  // namespace

void registerDetailsProvider() {
  static EthLagIntfDetailsProvider provider;
  Intf::registerIntfDetailsProvider(&provider);
}

}  // namespace Interface
