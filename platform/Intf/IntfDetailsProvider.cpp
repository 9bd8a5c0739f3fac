/*
 * Maps the full name of a status type to its provider, as plain pointers and without a lock, and
 * resolves a status by walking from its own type up through the bases.
 */
#include <Intf/IntfDetailsProvider.h>

#include <map>

namespace Intf {
namespace {

using Providers = std::map<std::string, IntfDetailsProvider const*, std::less<>>;

// Never destroyed: a static provider withdraws at exit, and others may still ask after that.
Providers& providersByTypeName() {
  static auto* const providers = new Providers;
  return *providers;
}

}  // namespace

IntfDetailsProvider::~IntfDetailsProvider() {
  // Matches by address, since the derived class's name function is out of reach by now. A provider
  // that has been replaced matches nothing, and its successor stays.
  std::erase_if(providersByTypeName(), [this](auto const& entry) { return entry.second == this; });
}

void registerIntfDetailsProvider(IntfDetailsProvider* provider) {
  if (!provider) Kiv::throwRangeException("null interface-details provider not allowed");
  providersByTypeName()[provider->intfStatusTypeName().c_str()] = provider;
}

IntfDetailsProvider const* intfDetailsProvider(IntfDetailsProvider::Status const& status) {
  if (!status) return nullptr;
  auto const& providers = providersByTypeName();
  for (Kiv::KivType const* type = status->fwkType(); type; type = type->baseType()) {
    auto const found = providers.find(type->fullName().view());
    if (found != providers.end()) return found->second;
  }
  return nullptr;
}

}  // namespace Intf
