// The listings of ports for a command line.
//
// A listing first checks the directories that it will need, and writes nothing if one is null. To
// take a missing one for empty would give wrong answers: every port would be an orphan.

#include <Kiv/Trace.h>
#include <Lag/LagCliSupport.h>

#include <set>

namespace Lag {
namespace {

using Quilm::IntfId;

Kiv::TraceHandle const& _defaultTraceHandle() {
  static Kiv::TraceHandle const handle("LagCliSupport");
  return handle;
}

constexpr unsigned entryLevel = 8;
constexpr Kiv::Tracer trace{_defaultTraceHandle, "src-includes/Lag/LagCliSupport"};

/// The port-channel that `port` is configured into, or null. It may have been deleted since.
Kiv::Ptr<Interface::EthLagIntfConfig const> channelOf(Config const& config, IntfId port) {
  auto const portConfig = config.phyIntf(port);
  return portConfig ? portConfig->lag() : nullptr;
}

}  // namespace

void LagCliSupport::channelPorts(IntfId channel, bool lacpOnly, LagStatusFilter status,
                                 bool useLagConfig) {
  trace(entryLevel, 19, "channelPorts",
        "void Lag::LagCliSupport::channelPorts(Quilm::IntfId, bool, Lag::LagStatusFilter, "
        "bool)");
  if (useLagConfig) {
    if (!lagConfigDir_) return;
    for (auto const& port : lagConfigDir_->phyIntfIterator()) {
      auto const lag = port.value()->lag();
      if (lag && lag->intfId() == channel) portListIs(port.key(), true);
    }
    return;
  }

  bool const listsInactive = status != filterOnActive;
  if (!lagIntfConfigDir_ || !lagIntfStatusDir_) return;
  if (listsInactive && (!lagConfigDir_ || (lacpOnly && !lacpStatus_))) return;
  auto const channelConfig = lagIntfConfigDir_->intfConfig(channel);
  if (!channelConfig) return;

  std::set<IntfId> active;
  if (auto const channelStatus = lagIntfStatusDir_->intfStatus(channel)) {
    for (auto const& member : channelStatus->memberIterator()) {
      active.insert(member.key());
      if (status != filterOnInactive) portListIs(member.key(), true);
    }
  }
  if (!listsInactive) return;

  auto const listIfInactive = [&](IntfId port) {
    if (!active.contains(port)) portListIs(port, true);
  };
  // By identity: a port that still refers to a deleted channel is no port of its namesake.
  if (!lacpOnly) {
    for (auto const& port : lagConfigDir_->phyIntfIterator()) {
      if (port.value()->lag() == channelConfig) listIfInactive(port.key());
    }
    return;
  }

  if (auto const lacpChannel = lacpStatus_->lagStatus(channel)) {
    // The ports outside the aggregate are listed even if they are active.
    for (auto const& port : lacpChannel->otherIntfIterator()) portListIs(port.key(), true);
    if (auto const aggregate = lacpChannel->agg()) {
      for (auto const& port : aggregate->selectedIterator()) listIfInactive(port.key());
      for (auto const& port : aggregate->standbyIterator()) listIfInactive(port.key());
    }
  }
  for (auto const& port : lacpStatus_->portStatusIterator()) {
    if (channelOf(*lagConfigDir_, port.key()) == channelConfig) listIfInactive(port.key());
  }
}

void LagCliSupport::lacpOrphanPorts() {
  trace(entryLevel, 99, "lacpOrphanPorts", "void Lag::LagCliSupport::lacpOrphanPorts()");
  if (!lacpStatus_ || !lagConfigDir_ || !lagIntfConfigDir_) return;
  for (auto const& port : lacpStatus_->portStatusIterator()) {
    auto const lag = channelOf(*lagConfigDir_, port.key());
    if (!lag) continue;
    IntfId const channel = lag->intfId();
    if (!lagIntfConfigDir_->intfConfig(channel)) portMapIs(channel, port.key());
  }
}

}  // namespace Lag
