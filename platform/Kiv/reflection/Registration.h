// Turns descriptors into the schema entries that the introspection service is told of.
#pragma once

#include <Kiv/Descriptor.h>

namespace Kiv {

/// Gives a type of the platform its entries, telling nobody: model types inherit copies of them,
/// and the platform is loaded before a process can enable introspection.
void enterPlatformType(KivType& type);

/// A unit's static initialiser.
struct UnitLoader {
  explicit UnitLoader(Unit const& unit, void (*afterLoad)() = nullptr) {
    unit.load();
    if (afterLoad) afterLoad();
  }
};

}  // namespace Kiv
