// An entity is a counted object that tells its observers of every change.
//
// It belongs to whoever holds it: its owner's collection, observers that are not weak, handles.
// It knows its parent and its observers without counting them. One thread uses it at a time.
#pragma once

#include <Kiv/Descriptor.h>
#include <Kiv/Notifiee.h>

namespace Kiv {

class Entity : public PtrInterface {
 public:
  class NotifieeConst;
  using Notifiee = NotifieeConst;
  class KivNboAttrLogSa;

  /// The id that a failing `onZeroReferences` is reported with.
  static constexpr AttributeId zeroReferencesId = 5;

  explicit Entity(Name name = Name()) : name_(std::move(name)) {}
  ~Entity() override;

  static TypeDescriptor const kivDescriptor;
  /// The name comes first: it is the parameter of every named type.
  static Attribute const kivAttributes[4];
  static KivType* _fwkType() { return kivDescriptor.type(); }
  KivType* fwkType() const override { return _fwkType(); }

  /// Empty for an entity that has a key of another type, unless it is named by that.
  Name name() const { return name_; }
  /// The path from the outermost parent, such as "top/children/first".
  String8 fullName() const;
  /// The name of the attribute with that id; empty if there is none.
  String8 attributeString(AttributeId id) const;

  Ptr<Entity> parent() { return parent_; }
  Ptr<Entity const> parent() const { return parent_; }
  /// The parent must clear this again before it dies.
  void parentIs(Entity* parent);
  void parentIs(Ptr<Entity> const& parent) { parentIs(parent.ptr()); }
  /// The parent's attribute that holds the entity. A removed child keeps it.
  AttributeId parentAttrId() const { return parentAttrId_; }
  void parentAttrIdIs(AttributeId id) { parentAttrId_ = id; }

  /// The number of changes that mutators have made, and of reads through accessors. Both wrap.
  U32 changeCount() const { return changeCount_; }
  U32 readCount() const { return readCount_; }
  U32 notifieeCount() const;

  /// Tells the observers that the last reference has gone.
  void zeroReferencesIs(bool zero) override;

  bool kivHasAttrLogInterface() const;
  /// The accessor that replicates the entity to `out`, or null.
  Ptr<KivNboAttrLogSa> kivNboAttrLogSa(Ptr<NboAttrLog::Out const> const& out) const;
  /// Attaches the entity to `out`, so that its whole state and every change travel there.
  /// An accessor that exists only takes the new flags. `context` may be a message-channel entry.
  ValidPtr<KivNboAttrLogSa> kivNboAttrLogSaIs(PtrInterface::NotifieeConst::Kiv_BitSet flags,
                                              unsigned options, Ptr<NboAttrLog::Out> const& out,
                                              PtrInterface* context);
  /// Detaches the entity and all that it owns from `out`. Answers its accessor, or null.
  Ptr<KivNboAttrLogSa> kivNboAttrLogSaDel(Ptr<NboAttrLog::Out const> const& out);
  /// Another accessor of the entity on the same message channel as `other`, or null.
  Ptr<KivNboAttrLogSa> kivNboAttrLogSaForMsgChannel(Ptr<KivNboAttrLogSa> const& other) const;
  /// Raises `EntityIdUnavailableException` until the peer behind `out` knows the entity.
  EntityId entityId(Ptr<NboAttrLog::Out const> const& out) const;

 protected:
  void kivCountRead() const { ++readCount_; }
  /// Called before the parent changes; it may refuse by raising.
  virtual void handleParent(Ptr<Entity> const& /*parent*/) {}
  /// Removes the owned children, with notifications, while observers can still read the entity.
  void handleUnreferenced() override;

 private:
  friend struct Site;
  void notify(Attribute const& attribute, void const* key) const;
  void notifyImmediate(Attribute const& attribute) const;

  mutable U32 readCount_ = 0;
  U32 changeCount_ = 0;
  AttributeId parentAttrId_ = 0;
  Name name_;
  Entity* parent_ = nullptr;
  /// Every bound observer is in one of these, so that none can outlive the entity unawares.
  mutable ListRaw<NotifieeConst> registered_;
  mutable ListRaw<NotifieeConst> unregistered_;
};

/// An observer of one entity. It hears of changes while it is bound and registered.
///
/// Attribute-log accessors hear first, the latest first; all others in the order of registration.
/// A handler's exception goes to its own `onNotificationException`, and the others are still told.
class Entity::NotifieeConst : public PtrInterface::NotifieeConst,
                              public ListLink<Entity::NotifieeConst> {
 public:
  NotifieeConst() : NotifieeConst(Entity::kivDescriptor) {}

  Ptr<Entity const> notifier() const { return entity(); }
  /// An object of another type than the observer's counts as null.
  void notifierIs(Ptr<PtrInterface const> const& notifier) override;
  void isRegisteredNotifieeIs(bool registered) const override;

  /// A weak observer does not keep its entity alive, and is unbound when that dies.
  void isWeakReferenceIs(bool weak);

  virtual void onParent() {}
  virtual void onVersion() {}

 protected:
  explicit NotifieeConst(TypeDescriptor const& observed)
      : observed_(&observed), depth_(observed.depth) {}

  Entity const* entity() const { return static_cast<Entity const*>(kivNotifier()); }
  /// Hears of each attribute that the observer's class has no handler for.
  virtual void kivOnChange(Attribute const& /*attribute*/, void const* /*key*/) {}
  /// The entity of a weak observer is being destroyed, and has unbound it.
  virtual void kivOnEntityGone() {}

 private:
  friend class Entity;
  using Link = ListLink<Entity::NotifieeConst>;
  void relink() const;

  TypeDescriptor const* observed_;
  U8 depth_;
  bool weak_ = false;
};

inline void Site::countRead() const {
  if (entity) entity->kivCountRead();
}

inline void Site::countChange() const {
  if (entity) ++entity->changeCount_;
}

inline void Site::notify(void const* key) const {
  if (entity && !entity->registered_.empty()) entity->notify(*attribute, key);
}

inline void Site::changed(void const* key) const {
  countChange();
  notify(key);
}

}  // namespace Kiv
