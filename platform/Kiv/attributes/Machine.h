// State machines, and the reactors through which they watch a collection of their input.
//
// A machine owns its reactor; the reactor knows its machine without counting it, and is told to
// forget it before the machine lets go.
#pragma once

#include <Kiv/Entity.h>
#include <Kiv/attributes/Pending.h>

namespace Kiv {

class Machine : public PtrInterface {
 public:
  Ptr<ActivityConfig> kivFwkActivity() const { return activity_; }
  /// The reactor follows. Child machines keep their own.
  void kivFwkActivityIs(Ptr<ActivityConfig> const& activity);
  /// Pauses or resumes the reactor, and every child machine.
  void hasNotificationActiveIs(bool on) override;
  /// A zombie's reactor runs no handler. Direct calls still do, and child machines are not told.
  void kivDoZombieReactors(bool zombie);

 protected:
  explicit Machine(Ptr<ActivityConfig> activity) : activity_(std::move(activity)) {}
  /// Null while the machine has no input.
  virtual Ptr<NotifieeConst> kivInputReactor() const = 0;

 private:
  Ptr<ActivityConfig> activity_;
};

/// Turns the notifications of one collection into calls of a machine's handlers: at once, or later
/// on its activity, where one pending key runs the per-key handler and more run the full rescan.
template <class Owner, class Watched>
class Reactor : public Watched::NotifieeConst {
  using Base = typename Watched::NotifieeConst;

 public:
  using Input = Watched;

  void ownerIs(Owner* owner) { owner_ = owner; }

  /// Re-targets, and runs the full rescan on the new input.
  void notifierIs(Ptr<PtrInterface const> const& input) override {
    KeepAlive const self(this);
    Ptr<Watched const> const before = this->notifier();
    Base::notifierIs(input);
    if (this->notifier() == before) return;
    // Registered first, so that what the rescan's observers change is not missed.
    if (this->hasNotificationActive() && !this->kivMarkedForDeletion()) {
      this->isRegisteredNotifieeIs(true);
    }
    if (this->notifier()) kivRescan();
  }

  /// A zombie stays out of its input's list, whoever switches it on.
  void hasNotificationActiveIs(bool on) override {
    if (!on || !this->kivMarkedForDeletion()) Base::hasNotificationActiveIs(on);
  }

  void kivDoZombieReactors(bool zombie) override {
    if (zombie == this->kivMarkedForDeletion()) return;
    this->kivMarkedForDeletionIs(zombie);
    hasNotificationActiveIs(!zombie);
  }

  void handleNotification(ActivityConfig* activity) override {
    AttributeId const id = this->pendingAttributeId();
    this->pendingAttributeIdIs(0);
    bool const whole = id == Base::everyAttributeWhole;
    if (id != watched_ && id != Base::everyAttribute && !whole) {
      return this->handleDefault(activity, id, true);
    }
    PendingReport const report = pendingReport(std::exchange(this->*pending_, 0), whole);
    if (report == PendingReport::whole) {
      kivRescan();
    } else if (report == PendingReport::key) {
      kivHandlePendingKey();
    }
    if (id != watched_) this->handleDefault(activity, id, false);
  }

 protected:
  Reactor(Ptr<ActivityConfig> const& activity, Ptr<Watched const> const& input, Owner* owner,
          AttributeId watched, U8 Base::*pending)
      : owner_(owner), watched_(watched), pending_(pending) {
    Base::notifierIs(input);
    this->kivFwkActivityIs(activity);
    Base::isRegisteredNotifieeIs(true);
  }

  /// Calls `handle` with the machine, unless the reactor is a zombie or has lost it.
  template <class Handle>
  void run(Handle const& handle) {
    if (!owner_ || this->kivMarkedForDeletion()) return;
    KeepAlive const machine(owner_);
    handle(*owner_);
  }

  /// The pending key has been stored: handles it now, or leaves it to the activity.
  void kivOnKey() {
    if (!this->kivOnAttribute(watched_, &(this->*pending_))) kivHandlePendingKey();
  }

  virtual void kivHandlePendingKey() = 0;
  virtual void kivRescan() = 0;

 private:
  Owner* owner_;
  AttributeId watched_;
  U8 Base::*pending_;
};

/// A machine's input: the entity that its reactor `R` watches. Without one there is no reactor.
template <class R>
class WatchedInput {
 public:
  using Entity = Ptr<typename R::Input const>;

  WatchedInput() = default;
  WatchedInput(WatchedInput const&) = delete;
  WatchedInput& operator=(WatchedInput const&) = delete;
  ~WatchedInput() { del(); }

  Ptr<R> const& reactor() const { return reactor_; }
  Entity get() const { return reactor_ ? reactor_->notifier() : nullptr; }

  /// Subscribes without running a handler, as a machine's constructor does.
  template <class Owner>
  void start(Owner& owner, Entity const& input) {
    if (input) reactor_ = make<R>(owner.kivFwkActivity(), input, &owner);
  }

  /// Another input runs the full rescan; null drops the reactor and runs nothing.
  template <class Owner>
  void is(Owner& owner, Entity const& input) {
    if (!input) return static_cast<void>(del());
    if (!reactor_) {
      reactor_ = make<R>(owner.kivFwkActivity(), nullptr, &owner);
      reactor_->hasNotificationActiveIs(owner.hasNotificationActive());
      reactor_->kivDoZombieReactors(owner.kivMarkedForDeletion());
    }
    reactor_->notifierIs(input);
  }

  /// Answers the entity that was watched, or null.
  Entity del() {
    Ptr<R> const reactor = std::exchange(reactor_, nullptr);
    if (!reactor) return nullptr;
    reactor->kivDoZombieReactors(true);
    reactor->ownerIs(nullptr);
    return reactor->notifier();
  }

 private:
  Ptr<R> reactor_;
};

}  // namespace Kiv
