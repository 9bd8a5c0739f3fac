// What every observer has: the object it is bound to, its switches, and deferral to an activity.
#pragma once

#include <Kiv/ListRaw.h>
#include <Kiv/String.h>

namespace Kiv {

/// An activity keeps its own queue, so it is its own dispatching state machine.
using ActivitySm = ActivityConfig;

class PtrInterface::NotifieeConst : public PtrInterface,
                                    public ListLink<PtrInterface::NotifieeConst> {
 public:
  /// The flags of an observer. All of them concern attribute-log accessors.
  class Kiv_BitSet {
   public:
    /// The entity is a read-only copy: a local change is reported as an error and not sent.
    static constexpr U32 readOnlyCopy = 0x4;
    /// The peer's copy is read-only: its writes are refused.
    static constexpr U32 readOnlyPeer = 0x8;
    /// The next notification of the record being applied is its echo.
    static constexpr U32 active = 0x10;
    /// Holds on writing: while one is set, changes are neither sent nor remembered.
    static constexpr U32 suspended = 0x20;
    static constexpr U32 writeHold = 0x100;
    static constexpr U32 syncModeUpdate = 0x2000;
    /// The accessor does not keep its entity alive.
    static constexpr U32 weak = 0x40;
    /// Clear exactly while the accessor has a flow-out.
    static constexpr U32 upToDate = 0x100000;
    /// A child that the peer knows is not announced again, except in a full pass.
    static constexpr U32 announceOnce = 0x2000000;
    /// Set by the accessor itself; while it is clear, nothing is written.
    static constexpr U32 notifying = 0x4000000;
    /// Every change waits for the next flush, even when the output has room.
    static constexpr U32 forcedDeferral = 0x8000000;

    /// The bits that a caller chooses. The others belong to the framework.
    static constexpr U32 notificationBitMask() { return 0xFA8FFFFF; }

    constexpr Kiv_BitSet(U32 bits = 0) : bits_(bits) {}
    constexpr U32 bits() const { return bits_; }
    constexpr bool has(U32 anyOf) const { return bits_ & anyOf; }
    constexpr void set(U32 bits, bool on) { bits_ = on ? bits_ | bits : bits_ & ~bits; }
    constexpr void notificationFlagsIs(Kiv_BitSet flags) {
      bits_ = (bits_ & ~notificationBitMask()) | (flags.bits_ & notificationBitMask());
    }
    bool operator==(Kiv_BitSet const&) const = default;

   private:
    U32 bits_;
  };

  /// Pending ids that stand for several attributes; with the second, collections count as a whole.
  static constexpr AttributeId everyAttribute = -1;
  static constexpr AttributeId everyAttributeWhole = -2;

  NotifieeConst();
  ~NotifieeConst() override;

  /// The observed object, which the observer keeps alive unless it is weak.
  PtrInterface const* kivNotifier() const { return notifier_; }
  virtual void notifierIs(Ptr<PtrInterface const> const& notifier);
  /// The name of the observed entity; empty if there is none.
  virtual Name name() const;

  bool isRegisteredNotifiee() const { return registered_; }
  virtual void isRegisteredNotifieeIs(bool registered) const { registered_ = registered; }
  /// Switching off unregisters; switching on registers again if the observer had been registered.
  void hasNotificationActiveIs(bool on) override;
  /// Marks or unmarks for deletion. A bound zombie has its notifications switched off.
  virtual void kivDoZombieReactors(bool zombie);

  Kiv_BitSet kiv_bitSet() const { return flags_; }
  virtual void kiv_bitSetIs(Kiv_BitSet flags) { flags_ = flags; }

  /// The object that the observer works for: itself, unless it is another's adapter.
  virtual NotifieeConst* kivRawReactor() const { return const_cast<NotifieeConst*>(this); }
  Ptr<NotifieeConst> kivReactor() const { return kivRawReactor(); }
  virtual bool isStreamAdapter() const { return false; }

  Ptr<ActivityConfig> kivFwkActivity() const;
  ActivitySm* actsm() const { return activity_.ptr(); }
  /// What was deferred moves to the new activity, or is handled now if there is none.
  void kivFwkActivityIs(Ptr<ActivityConfig> const& activity);

  /// Defers a notification to the activity, counting it in `pendingCount` if that is given.
  /// Answers false if the caller is to handle it now: without an activity, and while dispatching.
  bool kivOnAttribute(AttributeId id, U8* pendingCount) {
    if (!activity_ || dispatching_) return false;
    defer(id, pendingCount);
    return true;
  }
  AttributeId pendingAttributeId() const { return pendingId_; }
  void pendingAttributeIdIs(AttributeId id) { pendingId_ = id; }

  /// Called by the activity for what `kivOnAttribute` deferred.
  virtual void handleNotification(ActivityConfig* activity);
  /// Passes on a deferred notification that the derived observer has no handler for.
  virtual void handleDefault(ActivityConfig* activity, AttributeId id, bool oneAttribute);
  virtual void onAttribute(AttributeId /*id*/) {}
  virtual void onNotification() {}

  /// Called while a handler's exception is being handled. The default reports it.
  virtual void onNotificationException(AttributeId id);
  virtual void onZeroReferences() {}

 protected:
  /// Replaces the notifier. `counted` says whether the new one is kept alive.
  void bind(PtrInterface const* notifier, bool counted);

  Kiv_BitSet flags_;

 private:
  friend class ActivityConfig;
  void defer(AttributeId id, U8* pendingCount);
  void dispatch();

  PtrInterface const* notifier_ = nullptr;
  Ptr<PtrInterface const> hold_;
  Ptr<ActivityConfig> activity_;
  AttributeId pendingId_ = 0;
  mutable bool registered_ = false;
  bool wasRegistered_ = false;
  bool dispatching_ = false;
};

/// The queue on which observers defer their notifications. Nothing runs until a caller runs it.
class ActivityConfig : public PtrInterface {
 public:
  static TypeDescriptor const kivDescriptor;
  static KivType* _fwkType();
  KivType* fwkType() const override { return _fwkType(); }

  bool hasPendingNotifications() const { return !queue_.empty(); }

  /// Hands each waiting observer its notifications, oldest first, until none is left.
  /// A handler's exception goes to that observer's `onNotificationException`.
  void run();

 private:
  friend class PtrInterface::NotifieeConst;
  ListRaw<NotifieeConst> queue_;
};

}  // namespace Kiv
