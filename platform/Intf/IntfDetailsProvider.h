// What a management agent asks about an interface (the columns of RFC 2863's tables), and the
// registry of those who answer: one provider for each type of status.
//
// A provider belongs to whoever registered it, and leaves the registry when it is destroyed.
// Providers are registered while libraries load; after that, any thread may look them up.
#pragma once

#include <Interface/Intf.h>
#include <Quilm/IpGenAddr.h>

namespace Intf {

struct Speed {
  double bitsPerSecond = 0.0;
};

/// Every question accepts a null status, and one of a type that the provider does not know.
class IntfDetailsProvider {
 public:
  using Status = Kiv::Ptr<Interface::IntfStatus const>;

  IntfDetailsProvider(IntfDetailsProvider const&) = delete;
  IntfDetailsProvider& operator=(IntfDetailsProvider const&) = delete;
  virtual ~IntfDetailsProvider();

  /// The range that is set aside for the provider's interface indexes.
  int firstIfIndex() const { return firstIfIndex_; }
  int lastIfIndex() const { return lastIfIndex_; }

  /// The full name of the type of status that it answers for.
  virtual Kiv::String8 intfStatusTypeName() const = 0;
  /// Negative for an interface that has no index.
  virtual int ifIndex(Status status) const = 0;
  virtual int ianaType(Status status) const = 0;
  virtual Speed speed(Status status) const = 0;
  /// All zero for an interface that has none.
  virtual Quilm::EthAddr physAddr(Status status) const = 0;
  virtual bool connectorPresent(Status status) const = 0;
  /// The interface identifier of its IPv6 link-local address; 0 if it has none.
  virtual Kiv::U64 eui64(Status status) const = 0;
  /// Empty unless the interface is a tunnel.
  virtual Quilm::IpGenAddr remoteTunnelEndpoint(Status) const { return {}; }

 protected:
  IntfDetailsProvider(int firstIfIndex, int lastIfIndex)
      : firstIfIndex_(firstIfIndex), lastIfIndex_(lastIfIndex) {}

 private:
  int firstIfIndex_;
  int lastIfIndex_;
};

/// Makes it the provider for its type of status, in place of any other. Null is refused with the
/// range exception.
void registerIntfDetailsProvider(IntfDetailsProvider* provider);

/// The provider for the status's type, or else for its nearest base that has one; otherwise null.
IntfDetailsProvider const* intfDetailsProvider(IntfDetailsProvider::Status const& status);

}  // namespace Intf
