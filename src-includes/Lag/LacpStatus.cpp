// The group that a port's link belongs to, and the operations on whole sets of counters.

#include <Lag/LacpStatus.h>

namespace Lacp {
namespace {

using Counters = LacpIntfCounters;

struct Counter {
  Kiv::U64 (Counters::*get)() const;
  void (Counters::*set)(Kiv::U64);
};

/// In the order of their ids, which is the order in which observers hear of them.
constexpr Counter counters[] = {
    {&Counters::statsLACPDUsRx, &Counters::statsLACPDUsRxIs},
    {&Counters::statsMarkerPDUsRx, &Counters::statsMarkerPDUsRxIs},
    {&Counters::statsMarkerResponsePDUsRx, &Counters::statsMarkerResponsePDUsRxIs},
    {&Counters::statsUnknownRx, &Counters::statsUnknownRxIs},
    {&Counters::statsIllegalRx, &Counters::statsIllegalRxIs},
    {&Counters::statsUnexpectedLACPDUsRx, &Counters::statsUnexpectedLACPDUsRxIs},
    {&Counters::statsLACPDUsTx, &Counters::statsLACPDUsTxIs},
    {&Counters::statsMarkerPDUsTx, &Counters::statsMarkerPDUsTxIs},
    {&Counters::statsMarkerResponsePDUsTx, &Counters::statsMarkerResponsePDUsTxIs},
    {&Counters::debugActorChurnCount, &Counters::debugActorChurnCountIs},
    {&Counters::debugPartnerChurnCount, &Counters::debugPartnerChurnCountIs},
    {&Counters::debugActorSyncTransitionCount, &Counters::debugActorSyncTransitionCountIs},
    {&Counters::debugPartnerSyncTransitionCount, &Counters::debugPartnerSyncTransitionCountIs},
    {&Counters::debugActorChangeCount, &Counters::debugActorChangeCountIs},
    {&Counters::debugPartnerChangeCount, &Counters::debugPartnerChangeCountIs},
};

}  // namespace

LagId LacpIntfStatus::lagId() const {
  LagPortId local = actorPort();
  LagPortId remote = partnerPort();
  if (actorState().aggregation() && partnerState().aggregation()) {
    for (LagPortId* const end : {&local, &remote}) {
      end->portPriorityIs(0);
      end->portIdIs(PortNumber(0));
    }
  }
  LagId id;
  id.localIs(local);
  id.remoteIs(remote);
  return id;
}

// Both hold both entities, since an observer of one counter may let go of either.

void LacpIntfCounters::doCopy(Kiv::Ptr<LacpIntfCounters> const& from) {
  Kiv::ValidPtr const source(from);
  Kiv::KeepAlive const self(this);
  for (auto const& [get, set] : counters) (this->*set)((*source.*get)());
}

void LacpIntfCounters::doSubtract(Kiv::Ptr<LacpIntfCounters> const& what) {
  Kiv::ValidPtr const subtrahend(what);
  Kiv::KeepAlive const self(this);
  for (auto const& [get, set] : counters) (this->*set)((this->*get)() - (*subtrahend.*get)());
}

}  // namespace Lacp
