// The sentences of the event monitor. People search logs for them, so they stay to the letter.

#include <Lag/LacpEventMon.h>

namespace Lacp {
namespace {

using Reason = LacpEventMonReason;

// Each sentence is paired with its reason, so the order here need not follow that of the
// enumerators. A reason that is not listed gets no text from handleInitialized.
constexpr std::pair<Reason::MuxSmReason, char const*> muxTexts[] = {
    {Reason::muxReadySelected, "Aggregate is ready and selected is SELECTED"},
    {Reason::muxReadyUnselected, "Aggregate is ready but selected is UNSELECTED"},
    {Reason::muxSelChangeSelected, "selected changed to SELECTED"},
    {Reason::muxSelChangeUnselected, "selected changed to UNSELECTED"},
    {Reason::muxSelChangeStandby, "selected changed to STANDBY"},
    {Reason::muxAggNotAttach,
     "selected is SELECTED, partner sync is TRUE, and NOT in selected agg"},
    {Reason::muxAggFailAttach, "NOT selected, partner sync is FALSE, and NOT in selected agg"},
    {Reason::muxPartnerInSync, "partner sync is TRUE"},
    {Reason::muxPartnerNotInSync, "partner sync is FALSE"},
    {Reason::muxPartnerCollecting, "partner is Collecting"},
    {Reason::muxPartnerNotCollecting, "partner is not collecting"},
    {Reason::muxActorCollecting, "actor is programmed for Collecting"},
    {Reason::muxActorNotCollecting, "actor is not collecting"},
    {Reason::muxActorCollectingDistributing, "actor is programmed for CollectingDistributing"},
};

// A table of its own, because these reasons go into a separate collection, where a number that a
// mux reason also uses does not clash.
constexpr std::pair<Reason::RxSmReason, char const*> rxTexts[] = {
    {Reason::rxPortMove, "Possible port move detected; re-enabling port"},
    {Reason::rxUCT, "Unconditional transition"},
    {Reason::rxPortTrueLacpTrue, "portEnabled=TRUE and lacpEnabled=TRUE"},
    {Reason::rxPortTrueLacpFalse, "portEnabled=TRUE and lacpEnabled=FALSE"},
    {Reason::rxLacpChangeTrue, "LACP has been re-enabled"},
    {Reason::rxLacpChangeFalse, "LACP has been disabled"},
    {Reason::rxPortChangeFalse, "portEnabled changed to FALSE"},
    {Reason::rxPortChangeTrueLacpTrue, "portEnabled changed to TRUE with lacpEnabled=TRUE"},
    {Reason::rxPortChangeTrueLacpFalse, "portEnabled changed to TRUE with lacpEnabled=FALSE"},
    {Reason::rxCurrWhileExp, "current_while_timer has expired"},
    {Reason::rxLacpduRx, "LACPDU received"},
    {Reason::rxLacpduRxPortFalse, "LACPDU received but port is not enabled"},
    {Reason::rxHolmoInit, "Initializing state machine from Holmo state"},
};

}  // namespace

// Fills the two collections that lead from a reason's number to its sentence, in the order of the
// tables. The keys are signed 16-bit numbers, so an enumerator has to fit that range to be found
// again.
void LacpEventMonReason::handleInitialized() {
  // A repeated call ends here and leaves the texts as they are.
  if (initialized()) return;
  for (auto const& [reason, text] : muxTexts) muxSmReasonIs(static_cast<Kiv::S16>(reason), text);
  for (auto const& [reason, text] : rxTexts) rxSmReasonIs(static_cast<Kiv::S16>(reason), text);
  // Set last, so that whoever sees the flag finds both collections filled. If a setter throws, the
  // flag stays unset and a later call fills them anew.
  initializedIs(true);
}

}  // namespace Lacp
