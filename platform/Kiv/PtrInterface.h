// The base of every counted object. An object belongs to its references and dies with the last.
#pragma once

#include <Kiv/Ptr.h>
#include <Kiv/Types.h>

namespace Kiv {

class VFPtrInterface {
 public:
  /// While set, reference counts change atomically. Set it before the second thread starts.
  static bool enableThreadSafePointers;

  VFPtrInterface(VFPtrInterface const&) = delete;
  VFPtrInterface& operator=(VFPtrInterface const&) = delete;

  U32 references() const { return word() & countMask; }
  void referencesInc() const { add(word_, 1); }
  void referencesDec() const {
    if (stepCount(minusOne) == 0) destroy();
  }
  /// Adds a reference that is never released.
  void referencesLeak() const { referencesInc(); }

  /// Steps a reference count the way that the process asked for, and answers the result.
  static U32 add(U32& count, U32 step) {
    if (enableThreadSafePointers) [[unlikely]] {
      return __atomic_add_fetch(&count, step, __ATOMIC_ACQ_REL);
    }
    return count += step;
  }
  static constexpr U32 minusOne = ~0U;

 protected:
  static constexpr U32 notificationActiveBit = 1U << 29;
  static constexpr U32 markedForDeletionBit = 1U << 31;
  static constexpr U32 countMask = ~(notificationActiveBit | markedForDeletionBit);

  VFPtrInterface() = default;
  virtual ~VFPtrInterface() = default;

  U32 word() const { return __atomic_load_n(&word_, __ATOMIC_RELAXED); }
  void bitIs(U32 bit, bool on) const;

  /// Runs when the last reference has gone, while the object is still whole and counts one
  /// reference. If a new reference is kept meanwhile, the object lives on.
  virtual void handleUnreferenced() = 0;

 private:
  friend class KeepAlive;
  friend class KeepAliveUnshared;
  U32 stepCount(U32 step) const { return add(word_, step) & countMask; }
  void destroy() const;

  mutable U32 word_ = notificationActiveBit;
};

/// Keeps an object alive through a scope, also one that nobody counts yet.
///
/// A constructor that hands out references to its own object starts with one of these: the object
/// then survives their release, and is still there for the caller of `new`.
class KeepAlive {
 public:
  explicit KeepAlive(VFPtrInterface const* object)
      : object_(object), counted_(object && object->stepCount(1) != 1) {}
  KeepAlive(KeepAlive const&) = delete;
  KeepAlive& operator=(KeepAlive const&) = delete;
  ~KeepAlive() {
    if (object_ && object_->stepCount(VFPtrInterface::minusOne) == 0 && counted_)
      object_->destroy();
  }

  /// Whether everyone else has let go since the scope began.
  bool isLastHolder() const { return counted_ && object_->references() == 1; }

 private:
  VFPtrInterface const* object_;
  bool counted_;
};

/// A `KeepAlive` for code that has found thread-safe pointers switched off, and so counts plainly.
class KeepAliveUnshared {
 public:
  explicit KeepAliveUnshared(VFPtrInterface const& object)
      : object_(object), counted_(((object.word_ += 1) & VFPtrInterface::countMask) != 1) {}
  KeepAliveUnshared(KeepAliveUnshared const&) = delete;
  KeepAliveUnshared& operator=(KeepAliveUnshared const&) = delete;
  ~KeepAliveUnshared() {
    if (((object_.word_ -= 1) & VFPtrInterface::countMask) == 0 && counted_) object_.destroy();
  }

  bool isLastHolder() const { return counted_ && object_.references() == 1; }

 private:
  VFPtrInterface const& object_;
  bool counted_;
};

class PtrInterface : public VFPtrInterface {
 public:
  class NotifieeConst;
  using Notifiee = NotifieeConst;

  static TypeDescriptor const kivDescriptor;
  static KivType* _fwkType();
  virtual KivType* fwkType() const { return _fwkType(); }

  bool hasNotificationActive() const { return word() & notificationActiveBit; }
  virtual void hasNotificationActiveIs(bool on) { bitIs(notificationActiveBit, on); }

  /// An object that is marked for deletion is a zombie: it reacts to nothing.
  bool kivMarkedForDeletion() const { return word() & markedForDeletionBit; }
  void kivMarkedForDeletionIs(bool on) const { bitIs(markedForDeletionBit, on); }

  /// Called when the last reference has gone, before the destructor.
  virtual void zeroReferencesIs(bool /*zero*/) {}

 protected:
  void handleUnreferenced() override { zeroReferencesIs(true); }
};

}  // namespace Kiv
