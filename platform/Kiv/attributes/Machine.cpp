/*
 * Passes a machine's activity, pause and zombie state on to its reactor, if there is one.
 */
#include <Kiv/attributes/Machine.h>
#include <Kiv/reflection/KivType.h>

namespace Kiv {

void Machine::kivFwkActivityIs(Ptr<ActivityConfig> const& activity) {
  activity_ = activity;
  if (auto const reactor = kivInputReactor()) reactor->kivFwkActivityIs(activity);
}

void Machine::hasNotificationActiveIs(bool on) {
  if (on == hasNotificationActive()) return;
  PtrInterface::hasNotificationActiveIs(on);
  if (auto const reactor = kivInputReactor()) reactor->hasNotificationActiveIs(on);
  // Reached only when the state changes, so a child that was switched separately is not brought
  // back in line by a repeated call.
  for (Attribute const* const attribute : fwkType()->attributes()) {
    attribute->forEachOwned(static_cast<PtrInterface*>(this),
                            [on](PtrInterface& child) { child.hasNotificationActiveIs(on); });
  }
}

void Machine::kivDoZombieReactors(bool zombie) {
  if (zombie == kivMarkedForDeletion()) return;
  if (auto const reactor = kivInputReactor()) {
    // Reviving switches the reactor on, so the machine's own flag must be applied afterwards. A
    // zombie reactor ignores being switched on.
    reactor->kivDoZombieReactors(zombie);
    // A machine that was paused stays paused when it comes back to life.
    reactor->hasNotificationActiveIs(hasNotificationActive());
  }
  kivMarkedForDeletionIs(zombie);
}

}  // namespace Kiv
