/*
 * Carries an observer's notifications from the change that raises them to its handler. An observer
 * with an activity stands in that activity's queue at most once, however many changes arrive, and
 * remembers which attribute they concern. ActivityConfig::run later takes it off and dispatches
 * it, which by default ends in onAttribute for a single attribute or onNotification for several.
 */
#include <Kiv/Entity.h>
#include <Kiv/Notifiee.h>
#include <Kiv/Restore.h>
#include <Kiv/reflection/Describe.h>

#include <limits>

namespace Kiv {

PtrInterface::NotifieeConst::NotifieeConst() = default;

// The queue may die with `activity_`, so it is left first.
PtrInterface::NotifieeConst::~NotifieeConst() { unlink(); }

void PtrInterface::NotifieeConst::bind(PtrInterface const* notifier, bool counted) {
  notifier_ = notifier;
  hold_ = counted ? notifier : nullptr;
}

void PtrInterface::NotifieeConst::notifierIs(Ptr<PtrInterface const> const& notifier) {
  bind(notifier.ptr(), true);
}

Name PtrInterface::NotifieeConst::name() const {
  auto const* entity = dynamic_cast<Entity const*>(notifier_);
  return entity ? entity->name() : Name();
}

void PtrInterface::NotifieeConst::hasNotificationActiveIs(bool on) {
  // A repeated switch-off must stop here, or it would overwrite wasRegistered_ with false and the
  // observer would not register again.
  if (on == hasNotificationActive()) return;
  PtrInterface::hasNotificationActiveIs(on);
  if (!on) {
    wasRegistered_ = registered_;
    isRegisteredNotifieeIs(false);
  } else if (wasRegistered_) {
    isRegisteredNotifieeIs(true);
  }
}

void PtrInterface::NotifieeConst::kivDoZombieReactors(bool zombie) {
  if (zombie == kivMarkedForDeletion()) return;
  if (notifier_) hasNotificationActiveIs(!zombie);
  kivMarkedForDeletionIs(zombie);
}

Ptr<ActivityConfig> PtrInterface::NotifieeConst::kivFwkActivity() const { return activity_; }

void PtrInterface::NotifieeConst::kivFwkActivityIs(Ptr<ActivityConfig> const& activity) {
  if (activity == activity_) return;
  // Read first, because unlink() makes linked() false and a waiting notification would then be
  // lost in the move.
  bool const waiting = linked();
  unlink();
  activity_ = activity;
  if (!waiting) return;
  if (activity_) {
    activity_->queue_.pushBack(*this);
  } else {
    dispatch();
  }
}

void PtrInterface::NotifieeConst::defer(AttributeId id, U8* pendingCount) {
  if (pendingCount && *pendingCount < std::numeric_limits<U8>::max()) ++*pendingCount;
  if (!linked()) {
    // Later changes merge into this id: 5 followed by 5 stays 5, while 5 followed by 7 becomes
    // everyAttribute, so onNotification runs instead of onAttribute.
    pendingId_ = id;
    activity_->queue_.pushBack(*this);
  } else if (pendingId_ != id && pendingId_ != everyAttributeWhole) {
    pendingId_ = everyAttribute;
  }
}

void PtrInterface::NotifieeConst::dispatch() {
  // A handler may drop the last reference to this observer, so it is held until dispatching_ has
  // been restored.
  KeepAlive const self(this);
  Ptr<ActivityConfig> const activity = activity_;
  Restore const dispatching(dispatching_, true);
  // Copied now, because handleNotification clears pendingId_ before a handler can throw.
  AttributeId const id = pendingId_;
  try {
    handleNotification(activity.ptr());
  } catch (...) {
    onNotificationException(id);
  }
}

void PtrInterface::NotifieeConst::handleNotification(ActivityConfig* activity) {
  AttributeId const id = std::exchange(pendingId_, 0);
  handleDefault(activity, id, id != everyAttribute && id != everyAttributeWhole);
}

void PtrInterface::NotifieeConst::handleDefault(ActivityConfig*, AttributeId id,
                                                bool oneAttribute) {
  if (oneAttribute) {
    onAttribute(id);
  } else {
    onNotification();
  }
}

void PtrInterface::NotifieeConst::onNotificationException(AttributeId id) {
  reportCurrentException(format("observer of '%s', attribute %d", name().c_str(), id));
}

constinit TypeDescriptor const ActivityConfig::kivDescriptor =
    describeObject<ActivityConfig>("Kiv::ActivityConfig");

KivType* ActivityConfig::_fwkType() { return kivDescriptor.type(); }

void ActivityConfig::run() {
  KeepAlive const self(this);
  // The front is read afresh each time, so observers that a handler queues run in this same call.
  while (NotifieeConst* const notifiee = queue_.front()) {
    notifiee->unlink();
    notifiee->dispatch();
  }
}

}  // namespace Kiv
