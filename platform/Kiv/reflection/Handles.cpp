/*
 * Ties handles to their objects and turns an entity's raw change callbacks into `onAttribute`
 * calls. An entity's handle is not notified directly: its adapter is, and forwards changes,
 * activity switches and the entity's end for as long as it still points back to the handle. A
 * keyed change under an activity is parked in `pending_`, and `handleNotification` later takes it
 * out and chooses between that key, the whole attribute or nothing. What `kivOnAttribute` does not
 * take over is reported at once.
 */
#include <Kiv/StringForm.h>
#include <Kiv/attributes/Pending.h>
#include <Kiv/reflection/Handles.h>

namespace Kiv {

GenericIfPtrInterface::GenericIfPtrInterface(TypeDescriptor const& type, PtrInterface const* object,
                                             bool readOnly)
    : GenericIf(type, readOnly) {
  bind(object, true);
}

void GenericIfPtrInterface::notifierIs(Ptr<PtrInterface const> const& object) {
  bind(type()->descriptor().describes(object.ptr()) ? object.ptr() : nullptr, true);
}

String8 GenericIfPtrInterface::strRep() const { return valueToStrepOfRawPtr(obj()); }

/// Stands in the entity's list for the handle, which owns it. It holds neither of the two.
class GenericIfEntity::Adapter final : public Entity::NotifieeConst {
 public:
  explicit Adapter(GenericIfEntity& handle) : handle_(&handle) {
    // Weak, or a weak handle would still keep its entity alive through the adapter. The handle's
    // base is already built here, so `obj()` answers.
    isWeakReferenceIs(true);
    isRegisteredNotifieeIs(true);
    notifierIs(handle.obj());
  }

  // Leaves the entity first, then drops the back pointer. The adapter is counted and may outlast
  // the handle, which is why the callbacks test `handle_`.
  void forgetHandle() {
    notifierIs(nullptr);
    handle_ = nullptr;
  }

  PtrInterface::NotifieeConst* kivRawReactor() const override { return handle_; }

  void hasNotificationActiveIs(bool on) override {
    Entity::NotifieeConst::hasNotificationActiveIs(on);
    if (handle_ && !kivMarkedForDeletion()) handle_->hasNotificationActiveIs(on);
  }

  void onNotificationException(AttributeId id) override {
    if (handle_) return handle_->onNotificationException(id);
    Entity::NotifieeConst::onNotificationException(id);
  }

  void onZeroReferences() override {
    if (handle_) handle_->onZeroReferences();
    hasNotificationActiveIs(false);
  }

 private:
  void kivOnEntityGone() override {
    if (handle_) handle_->bind(nullptr, false);
  }

  void kivOnChange(Attribute const& attribute, void const* key) override {
    if (handle_) handle_->onChange(attribute, key);
  }

  GenericIfEntity* handle_;
};

GenericIfEntity::GenericIfEntity(TypeDescriptor const& type, PtrInterface const* entity,
                                 bool readOnly)
    : GenericIfPtrInterface(type, entity, readOnly), adapter_(new Adapter(*this)) {}

GenericIfEntity::~GenericIfEntity() { adapter_->forgetHandle(); }

void GenericIfEntity::notifierIs(Ptr<PtrInterface const> const& entity) {
  // The base call below may drop the last reference to the old entity, while the adapter still
  // observes it. This keeps it alive until the adapter has moved on.
  KeepAlive const old(obj());
  GenericIfPtrInterface::notifierIs(entity);
  adapter_->notifierIs(obj());
  // The base has just bound with a counted reference; this restores the choice made by
  // `isWeakReferenceIs`.
  bind(obj(), !weak_);
}

void GenericIfEntity::isWeakReferenceIs(bool weak) {
  weak_ = weak;
  bind(obj(), !weak);
}

void GenericIfEntity::hasNotificationActiveIs(bool on) {
  // Handle and adapter switch each other. The handle sets itself, then the adapter, which calls
  // back here; this test ends the circle.
  if (on == hasNotificationActive()) return;
  GenericIfPtrInterface::hasNotificationActiveIs(on);
  adapter_->hasNotificationActiveIs(on);
}

void GenericIfEntity::kivDoZombieReactors(bool zombie) {
  adapter_->kivDoZombieReactors(zombie);
  kivMarkedForDeletionIs(zombie);
}

void GenericIfEntity::onChange(Attribute const& attribute, void const* key) {
  // An entity of a derived type has attributes that this handle does not know.
  if (attribute.depth > type()->descriptor().depth) return;
  if (key && actsm()) return onKeyChangeForActivity(attribute, key);
  // No key was stored on this path, so there is no counter to pass.
  if (!kivOnAttribute(attribute.id, nullptr)) report(attribute, key);
}

// Out of line, so that the commonest change, that of a scalar, needs no frame.
[[gnu::noinline]] void GenericIfEntity::onKeyChangeForActivity(Attribute const& attribute,
                                                               void const* key) {
  // An entry that is already there is kept, so its count carries over from one change to the next.
  PendingKey& pending = pending_.try_emplace(attribute.id, *attribute.key).first->second;
  // A key that is still waiting is not displaced by one that is reported at once.
  if (pending.count == 0) attribute.key->assign(pending.key.data(), key);
  if (!kivOnAttribute(attribute.id, &pending.count)) report(attribute, key);
}

void GenericIfEntity::report(Attribute const& attribute, void const* key) {
  if (attribute.isHidden()) return;
  if (!key) return onAttribute(attribute.id);
  reportKey(attribute, key);
}

[[gnu::noinline]] void GenericIfEntity::reportKey(Attribute const& attribute, void const* key) {
  onAttribute(attribute.id, of(*attribute.key, key, readOnly()));
}

void GenericIfEntity::reportPending(Attribute const& attribute, bool whole) {
  if (!attribute.isCollection()) return report(attribute, nullptr);
  // Taken out before the report, so a change made inside `onAttribute` starts a fresh entry, while
  // `pending` keeps the key alive during the call. Without an entry the count is 0.
  auto const pending = pending_.extract(attribute.id);
  PendingReport const outcome = pendingReport(pending ? pending.mapped().count : 0, whole);
  if (outcome == PendingReport::whole) {
    report(attribute, nullptr);
  } else if (outcome == PendingReport::key) {
    report(attribute, pending.mapped().key.data());
  }
}

void GenericIfEntity::handleNotification(ActivityConfig* activity) {
  AttributeId const id = pendingAttributeId();
  if (Attribute const* const attribute = type()->attribute(id); attribute && attribute->handler) {
    pendingAttributeIdIs(0);
    return reportPending(*attribute, false);
  }
  GenericIfPtrInterface::handleNotification(activity);
  // An id that names an attribute with a handler was dealt with above. Only the two ids that stand
  // for every attribute go on to the replicated ones.
  if (id != everyAttribute && id != everyAttributeWhole) return;
  for (Attribute const* const attribute : type()->attributes()) {
    if (attribute->isReplicated()) reportPending(*attribute, id == everyAttributeWhole);
  }
}

}  // namespace Kiv
