/*
 * Links entities to their observers and carries changes from one to the other. An entity has two
 * lists: registered observers hear of every change, while unregistered ones are told only of a new
 * parent or of lost references, and only if they are stream adapters. `notify` picks the handler
 * for each observer, and `tellFew` picks the cheapest walk for their number. Handlers may drop
 * observers or the entity itself, so a walk holds whatever it still has to touch. `relink` puts an
 * observer on the list that its state calls for.
 */
#include <Kiv/Entity.h>
#include <Kiv/reflection/Describe.h>

#include <array>
#include <optional>
#include <vector>

namespace Kiv {
namespace {

using Observer = Entity::NotifieeConst;

// A handler's exception goes to its own observer, so that the walk can carry on with the others.
template <class Tell>
[[gnu::always_inline]] inline void tellOne(Observer& observer, AttributeId id, Tell const& tell) {
  try {
    tell(observer);
  } catch (...) {
    observer.onNotificationException(id);
  }
}

/// An observer that a walk is yet to reach, and keeps alive until then.
struct Held {
  // Optional, so that an array can start out empty and each hold can end as soon as its observer
  // has been told.
  Observer* observer = nullptr;
  std::optional<KeepAlive> hold;
};

/// Tells the observers that are in `list` now, whatever their handlers do to it. One that everyone
/// else has let go of meanwhile is passed over.
template <class Tell>
void tellSnapshot(ListRaw<Observer> const& list, std::span<Held> snapshot, AttributeId id,
                  Tell const& tell) {
  // All observers are held before the first handler runs, because a handler may change the list or
  // release a later observer. One that merely leaves the list during the walk is still told.
  std::size_t count = 0;
  for (Observer* at = list.front(); at; at = list.next(*at), ++count) {
    snapshot[count].observer = at;
    snapshot[count].hold.emplace(at);
  }
  for (Held& held : snapshot.first(count)) {
    if (!held.hold->isLastHolder()) tellOne(*held.observer, id, tell);
    held.hold.reset();
  }
}

template <class Tell>
[[gnu::noinline]] void tellSeveral(ListRaw<Observer> const& list, AttributeId id,
                                   Tell const& tell) {
  std::size_t const count = list.size();
  // Up to eight observers fit on the stack; a ninth moves the snapshot to the heap.
  if (std::array<Held, 8> few; count <= few.size()) return tellSnapshot(list, few, id, tell);
  std::vector<Held> many(count);
  tellSnapshot(list, many, id, tell);
}

// Gives `KeepAlive` a constructor from a reference, so that `tellFew` can build either kind of
// `Hold` in the same way.
struct SharedHold : KeepAlive {
  explicit SharedHold(VFPtrInterface const& object) : KeepAlive(&object) {}
};

/// One or two observers, such as an accessor and a reactor, are the common cases. `Hold` counts
/// as the process has chosen, which the caller has looked up once for the whole walk.
template <class Hold, class Tell>
[[gnu::always_inline]] inline void tellFew(ListRaw<Observer> const& list, AttributeId id,
                                           Tell const& tell) {
  Observer* const first = list.front();
  if (!first) return;
  Observer* const second = list.next(*first);
  if (!second) {
    Hold const hold(*first);
    return tellOne(*first, id, tell);
  }
  if (list.next(*second)) return tellSeveral(list, id, tell);
  // The second observer is held before the first one's handler runs, since that handler may
  // release it. The first one's hold ends before the second is told. If the hold on the second is
  // by then the last, it is skipped and dies on return.
  Hold const holdSecond(*second);
  {
    Hold const holdFirst(*first);
    tellOne(*first, id, tell);
  }
  if (!holdSecond.isLastHolder()) tellOne(*second, id, tell);
}

template <class Tell>
void tellAll(ListRaw<Observer> const& list, AttributeId id, Tell const& tell) {
  if (VFPtrInterface::enableThreadSafePointers) [[unlikely]] {
    return tellFew<SharedHold>(list, id, tell);
  }
  tellFew<KeepAliveUnshared>(list, id, tell);
}

/// An accessor that is switched off stays on its connection, and has to leave it with its entity.
void tellIdleAccessors(ListRaw<Observer> const& unregistered, AttributeId id,
                       void (Observer::*handler)()) {
  tellAll(unregistered, id, [handler](Observer& observer) {
    if (observer.isStreamAdapter()) (observer.*handler)();
  });
}

}  // namespace

// `parentIs` refers to `parent` as element 1, so the order matters. Of these four, `parent` alone
// has a handler and can be passed to `notify`.
constinit Attribute const Entity::kivAttributes[] = {
    {.id = 130,
     .name = "name",
     .owner = &kivDescriptor,
     .isParameter = true,
     .value = &dataTypeOf<Name>,
     .field = fieldOf<&Entity::name_>,
     .storage = &storageOf<Name>},
    {.id = 131,
     .name = "parent",
     .kind = AttributeKind::computed,
     .owner = &kivDescriptor,
     .value = &dataTypeOf<Ptr<Entity const>>,
     .call = callOf<static_cast<Ptr<Entity const> (Entity::*)() const>(&Entity::parent)>,
     .handler = handlerOf<&Entity::NotifieeConst::onParent>},
    {.id = 132,
     .name = "parentAttrId",
     .kind = AttributeKind::computed,
     .owner = &kivDescriptor,
     .value = &dataTypeOf<AttributeId>,
     .call = callOf<&Entity::parentAttrId>},
    {.id = 133,
     .name = "fullName",
     .kind = AttributeKind::computed,
     .owner = &kivDescriptor,
     .value = &dataTypeOf<String8>,
     .call = callOf<&Entity::fullName>},
};

constinit TypeDescriptor const Entity::kivDescriptor = {
    .fullName = "Kiv::Entity",
    .kind = TypeKind::entity,
    .size = sizeof(Entity),
    .data = &dataTypeOf<Ptr<Entity>>,
    .attributes = kivAttributes,
    .newHandle = newHandleOf<Entity>,
};

// Takes the front observer until the list is empty, as `kivOnEntityGone` may change the list.
// Unlinking comes first: it lets the loop advance, and the observer no longer points here when it
// is told.
Entity::~Entity() {
  for (ListRaw<Observer>* const list : {&registered_, &unregistered_}) {
    while (Observer* const observer = list->front()) {
      observer->Link::unlink();
      observer->bind(nullptr, false);
      observer->kivOnEntityGone();
    }
  }
}

String8 Entity::fullName() const {
  String8 own = name_;
  std::span<Parameter const> const parameters = fwkType()->descriptor().parameters;
  // A nameless entity goes by its first constructor parameter. Text that prints in quotes is
  // parsed back, so that the path holds it without them.
  if (own.empty() && !parameters.empty()) {
    PtrInterface const* const self = this;
    own = parameters[0].type->print(parameters[0].attribute->find(self));
    if (own.view().starts_with('\'')) own = strepToValue<String8>(own);
  }
  if (!parent_) return own;
  String8 const attribute = parent_->attributeString(parentAttrId_);
  // A parent "/a" with attribute "port" and own name "1" gives "/a/port/1"; an empty attribute
  // string gives "/a/1".
  return concatenate(parent_->fullName(), "/", attribute, attribute.empty() ? "" : "/", own);
}

String8 Entity::attributeString(AttributeId id) const { return fwkType()->attributeString(id); }

void Entity::parentIs(Entity* parent) {
  if (parent == parent_) return;
  KeepAlive const self(this);
  {
    KeepAlive const uncounted(parent);
    // Runs before anything changes: if it throws, the old parent stands and nobody has been told,
    // so `Dir::entityIs` has only its own entry to undo.
    handleParent(parent);
  }
  parent_ = parent;
  // `notify` walks the registered list alone, so idle accessors are told separately.
  tellIdleAccessors(unregistered_, kivAttributes[1].id, &Observer::onParent);
  notify(kivAttributes[1], nullptr);
}

U32 Entity::notifieeCount() const { return registered_.size(); }

bool Entity::kivHasAttrLogInterface() const { return fwkType()->descriptor().isLogged; }

void Entity::notify(Attribute const& attribute, void const* key) const {
  auto const tell = [&attribute, key](Observer& observer) {
    // An observer of a type at least as deep as the attribute's owner has a typed handler for it.
    // With an attribute of depth 2, an observer of depth 1 gets the generic `kivOnChange` instead.
    if (observer.depth_ >= attribute.depth) {
      attribute.handler(observer, key);
    } else {
      observer.kivOnChange(attribute, key);
    }
  };
  // The commonest walk of all looks up just once how to count.
  if (VFPtrInterface::enableThreadSafePointers) [[unlikely]] {
    KeepAlive const self(this);
    return tellFew<SharedHold>(registered_, attribute.id, tell);
  }
  // Keeps the entity, and with it the list being walked, until the last handler has returned. The
  // entity may die as this hold ends.
  KeepAliveUnshared const self(*this);
  tellFew<KeepAliveUnshared>(registered_, attribute.id, tell);
}

void Entity::notifyImmediate(Attribute const& attribute) const {
  KeepAlive const self(this);
  auto const tell = [&attribute](Observer& observer) {
    if (observer.depth_ >= attribute.depth) attribute.immediateHandler(observer, nullptr);
  };
  tellAll(registered_, attribute.id, tell);
}

void Site::notifyImmediate() const { entity->notifyImmediate(*attribute); }

void Entity::zeroReferencesIs(bool) {
  KeepAlive const self(this);
  auto const tell = [](Observer& observer) { observer.onZeroReferences(); };
  tellIdleAccessors(unregistered_, zeroReferencesId, &Observer::onZeroReferences);
  tellAll(registered_, zeroReferencesId, tell);
}

void Entity::handleUnreferenced() {
  zeroReferencesIs(true);
  // The count is read after the announcement because a handler may have taken a new reference, in
  // which case the entity keeps what it owns.
  if (references() > 1) return;
  PtrInterface* const self = this;
  for (Attribute const* const attribute : fwkType()->attributes()) {
    // Storage that owns nothing may lack `clear`, whose default throws.
    if (!attribute->ownsElements()) continue;
    attribute->storage->clear({this, attribute}, attribute->field(self));
  }
}

void Entity::NotifieeConst::relink() const {
  Link& link = const_cast<NotifieeConst&>(*this);
  if (!entity()) {
    link.unlink();
  } else if (!isRegisteredNotifiee()) {
    entity()->unregistered_.pushBack(link);
  } else if (kivRawReactor() && kivRawReactor()->isStreamAdapter()) {
    // Stream adapters go to the front, so they hear of a change before the observers that were
    // added at the back.
    entity()->registered_.pushFront(link);
  } else {
    entity()->registered_.pushBack(link);
  }
}

void Entity::NotifieeConst::notifierIs(Ptr<PtrInterface const> const& notifier) {
  // A notifier of the wrong type counts as null: the observer is detached and nothing is thrown.
  PtrInterface const* const next = observed_->describes(notifier.ptr()) ? notifier.ptr() : nullptr;
  if (next == kivNotifier()) return;
  // The old entity may die with this observer's hold, but only once the observer has left it.
  KeepAlive const old(kivNotifier());
  // `relink` reads the entity that `bind` has just set, so the order matters.
  bind(next, !weak_);
  relink();
}

void Entity::NotifieeConst::isRegisteredNotifieeIs(bool registered) const {
  if (registered == isRegisteredNotifiee()) return;
  // The flag must change first, since `relink` chooses the list by it.
  PtrInterface::NotifieeConst::isRegisteredNotifieeIs(registered);
  relink();
}

void Entity::NotifieeConst::isWeakReferenceIs(bool weak) {
  weak_ = weak;
  KeepAlive const self(this);
  // The entity stays the same, so the observer keeps its place in the list and needs no `relink`.
  // `weak_` is stored too because `notifierIs` applies it to the next entity.
  bind(kivNotifier(), !weak);
}

}  // namespace Kiv
