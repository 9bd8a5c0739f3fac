/*
 * Attaches entities to the output of a connection and detaches them again. An entity finds its
 * accessor by searching its own two lists of observers for the one with the matching demuxer, so
 * nothing else records the pairing, and a lookup only works while the accessor's demuxer pointer
 * is set. Roots join under a new id with their whole state due, while children created by the peer
 * join under the peer's id. Leaving walks the owned children first, then gives up the demuxer.
 * Flags flow down the same tree, from owner to child. The last functions let type objects
 * construct entities from input and announce children through their parent's accessor.
 */
#include <Kiv/attrlog/Demuxer.h>
#include <Kiv/reflection/KivType.h>

namespace Kiv {

using NboAttrLog::Accessor;
using NboAttrLog::Demuxer;
using NboAttrLog::Out;
using Flags = PtrInterface::NotifieeConst::Kiv_BitSet;

Ptr<Out> StreamAdapter::nboAttrLogOut() const { return demuxer_ ? demuxer_->out() : nullptr; }

Entity::KivNboAttrLogSa::KivNboAttrLogSa(Entity const& entity, Standing standing, Kiv_BitSet flags,
                                         PtrInterface* context)
    : type_(entity.fwkType()), roads_(&NboAttrLog::FixedRoads::of(*type_)), standing_(standing) {
  // Nothing holds the new object yet, so a counted pointer that is taken and dropped while it
  // registers could otherwise destroy it half built.
  KeepAlive const constructing(this);
  KeepAlive const uncounted(&entity);
  msgChannel_ = dynamic_cast<MsgChannel::Constrainer::KivEntry*>(context);
  // The active flag goes with the echo of a record being applied, and there is none yet, so a
  // caller's value is discarded.
  flags.set(Flags::active, false);
  flags_ = Flags::notifying | Flags::upToDate;
  flags_.notificationFlagsIs(flags);
  isWeakReferenceIs(flags.has(Flags::weak));
  StreamAdapter::notifierIs(&entity);
  isRegisteredNotifieeIs(true);
}

// Two flags are not the caller's to choose. Active keeps its present value, since flags may change
// while a record is being applied, and up-to-date follows from whether any output is outstanding.
void Accessor::kiv_bitSetIs(Kiv_BitSet flags) {
  flags.set(Flags::active, flags_.has(Flags::active));
  flags.set(Flags::upToDate, !flowOut_);
  // Must be computed before the new flags are stored, as the comparison below needs the old value.
  // If only the suspension of this accessor changes, both values are equal and no child is
  // visited.
  Kiv_BitSet const inherited = childFlags();
  flags_ = flags;
  // A hold on writing may just have been lifted.
  if (flowOut_) demuxer_->schedule(*flowOut_);
  // The children that the peer knows hold the owner's flags, from their announcement on.
  if (Kiv_BitSet const next = childFlags(); next != inherited) {
    // Each child comes back through `kiv_bitSetIs`, so the change travels down the tree and stops
    // where a level passes on the same flags as before.
    forEachChild([next](Accessor& child) { child.notificationFlagsIs(next); });
  }
}

void Accessor::notificationFlagsIs(Kiv_BitSet flags) {
  Kiv_BitSet merged = flags_;
  merged.notificationFlagsIs(flags);
  kiv_bitSetIs(merged);
}

void Accessor::notifierIs(Ptr<PtrInterface const> const& next) {
  if (next == kivNotifier()) return;
  KeepAlive const self(this);
  // Has to be fetched before leaving, which clears the demuxer through which the output is found.
  Ptr<Out> const output = nboAttrLogOut();
  leave(false);
  // An entity of another type is replaced by null. The accessor then stays detached, because
  // `doRemountSelf` returns when there is no entity.
  bool const fits = next && next->fwkType() == type_;
  StreamAdapter::notifierIs(fits ? next : nullptr);
  doRemountSelf(output);
}

void Accessor::join(Demuxer& demuxer) {
  demuxer_ = &demuxer;
  entityId_ = demuxer.newEntityId();
  ownsId_ = true;
  announced_ = referenced_ = false;
  unheard_ = 0;
  demuxer.reactorIs(*this);
  kivInstantiateSerialize();
  // A child needs no creation record of its own, as its owner's attribute announces it. A root, or
  // an entity already removed from its owner, has no such carrier.
  if (standing_ != Standing::child) behind().backlogs_[NboAttrLog::creationId].dirty = true;
}

// Expects an accessor that has not owned an id, like the fresh one from `bindChild`, because
// `ownsId_` is left as it is.
void Accessor::join(Demuxer& demuxer, EntityId id) {
  demuxer_ = &demuxer;
  entityId_ = id;
  announced_ = true;
  std::size_t const count = type_->loggedAttributes().size();
  // One bit for each logged attribute whose first state is yet to arrive: three attributes give (1
  // << 3) - 1 = 7, bits 0 to 2. A shift by 64 would be undefined, so from 64 on all bits are set,
  // and `unheardBit` answers 0 for any index beyond the last bit.
  unheard_ = count < 64 ? (U64{1} << count) - 1 : ~U64{0};
  demuxer.reactorIs(*this);
  demuxer.noteNews();
}

void Accessor::leave(bool keepReferenced) {
  if (!demuxer_) return;
  KeepAlive const self(this);
  KeepAlive const hold(entity());
  // Comes before the demuxer is given up, since `accessorOf` finds children through it and would
  // answer null afterwards.
  forEachChild([&](Accessor& child) { keepReferenced ? child.retire() : child.leave(false); });
  flowOutIs(nullptr);
  flowIn_ = nullptr;
  // The peer drops an ordinary child when it is told of its removal. Others it must be told of.
  bool const release = ownsId_ && announced_ && (standing_ != Standing::child || referenced_);
  // The pointer is cleared before `forget` runs, so a nested call to `leave` returns at its first
  // line and the id is forgotten once.
  std::exchange(demuxer_, nullptr)->forget(entityId_, release);
}

void Accessor::retire() {
  // Without a reference nobody can name the entity any more, so it leaves at once. Otherwise it
  // stays joined under its id, and its own referenced children are treated the same way when it
  // finally leaves.
  if (!referenced_) return leave(true);
  standing_ = Standing::removed;
  isWeakReferenceIs(ownsId_);
}

// A move to another parent does not count as removal; only a child left with no parent is retired.
void Accessor::onParent() {
  if (demuxer_ && standing_ == Standing::child && !entity()->parent_) retire();
}

void Accessor::onZeroReferences() { leave(true); }

void Accessor::onNotificationException(AttributeId id) {
  if (demuxer_) return demuxer_->reportError(entityId_, id);
  StreamAdapter::onNotificationException(id);
}

void Accessor::doRemountSelf(Ptr<Out> const& output) {
  KeepAlive const self(this);
  leave(false);
  // The accessor has already left by now, so each of these cases leaves it detached. The last one
  // keeps an entity from having two accessors on one demuxer.
  if (!output || !output->demuxer() || !entity() || entity()->kivNboAttrLogSa(output)) return;
  standing_ = Standing::root;
  join(*output->demuxer());
}

Flags Accessor::childFlags() const {
  Kiv_BitSet flags = flags_;
  flags.set(Flags::suspended | Flags::syncModeUpdate | Flags::weak, false);
  return flags;
}

Ptr<Accessor> Accessor::newChild(Entity const& child, Standing standing) const {
  Kiv_BitSet flags = childFlags();
  flags.set(Flags::weak, standing == Standing::removed);
  return new Accessor(child, standing, flags, msgChannel_.ptr());
}

Ptr<Accessor> Accessor::accessorOf(PtrInterface const* other) const {
  // The check on the demuxer matters: a null output would make the lookup match accessors that are
  // detached.
  if (!other || !demuxer_) return nullptr;
  return static_cast<Entity const*>(other)->kivNboAttrLogSa(demuxer_->out());
}

void Accessor::forEachChild(std::function<void(Accessor&)> const& visit) const {
  for (Attribute const* const attribute : type_->loggedAttributes()) {
    // The entity is tested again in each round, because a visit may have let go of it.
    if (!entity() || !attribute->ownsElements()) continue;
    attribute->forEachOwned(owner(), [&](PtrInterface& child) {
      Ptr<Accessor> const accessor = accessorOf(&child);
      if (accessor && accessor->standing_ == Standing::child) visit(*accessor);
    });
  }
}

// Only references from the side that assigned the id count. They travel in the same stream as the
// removal, so both sides agree on whether the entity outlives it.
void Accessor::noteReference(bool written) {
  // Climbs from the entity through its owners, since a reference to a child also has to keep them
  // known. It ends at a root, at an id assigned by the other side, or at an accessor already
  // marked, whose owners were dealt with when it was.
  for (Ptr<Accessor> at = this; at && at->ownsId_ == written && !at->referenced_;) {
    at->referenced_ = true;
    at = at->standing_ == Standing::child ? accessorOf(at->entity()->parent_) : nullptr;
  }
}

Attribute const* Accessor::loggedAttribute(AttributeId id) const {
  // Negated as unsigned, since a peer may send the one number that has no negation.
  auto const plain = static_cast<AttributeId>(id < 0 ? 0U - static_cast<U32>(id) : U32(id));
  Attribute const* const attribute = type_->attribute(plain);
  if (!attribute || !attribute->isReplicated()) return nullptr;
  // A negative id stands for a removal, which makes sense only for an element of a collection or
  // for something owned. For a plain attribute it is answered with null, so `read` counts the
  // record as ignored.
  return id > 0 || attribute->isCollection() || attribute->ownsElements() ? attribute : nullptr;
}

// The entity's side of it.

namespace {

/// The first accessor in either list that `wanted` accepts. Accessors that are switched off count.
template <class Predicate>
Accessor* findAccessor(ListRaw<Entity::NotifieeConst> const& registered,
                       ListRaw<Entity::NotifieeConst> const& unregistered,
                       Predicate const& wanted) {
  for (auto const* const list : {&registered, &unregistered}) {
    for (auto* at = list->front(); at; at = list->next(*at)) {
      auto* const accessor = at->isStreamAdapter() ? dynamic_cast<Accessor*>(at) : nullptr;
      if (accessor && wanted(*accessor)) return accessor;
    }
  }
  return nullptr;
}

}  // namespace

Ptr<Accessor> Entity::kivNboAttrLogSa(Ptr<Out const> const& out) const {
  Demuxer const* const demuxer = out ? out->demuxer() : nullptr;
  // Without this, an output that has lost its demuxer would compare as null and match a detached
  // accessor. A null `out` does ask for exactly that, which is why other callers here test `out`
  // first.
  if (out && !demuxer) return nullptr;
  return findAccessor(registered_, unregistered_,
                      [demuxer](Accessor const& accessor) { return accessor.demuxer_ == demuxer; });
}

Ptr<Accessor> Entity::kivNboAttrLogSaForMsgChannel(Ptr<Accessor> const& other) const {
  if (!other) return nullptr;
  return findAccessor(registered_, unregistered_, [&other](Accessor const& accessor) {
    return other != &accessor && accessor.demuxer_ && accessor.msgChannel_ == other->msgChannel_;
  });
}

ValidPtr<Accessor> Entity::kivNboAttrLogSaIs(Flags flags, unsigned, Ptr<Out> const& out,
                                             PtrInterface* context) {
  Demuxer* const demuxer = ValidPtr<Out>(out)->demuxer();
  if (!kivHasAttrLogInterface()) {
    throwInternalException(concatenate(fwkType()->fullName(), " has no attribute log"));
  }
  // An entity already attached keeps its accessor and id: the flags are merged into it and
  // `context` goes unused.
  if (Ptr<Accessor> const present = kivNboAttrLogSa(out)) {
    present->notificationFlagsIs(flags);
    return present;
  }
  Ptr<Accessor> const accessor = new Accessor(*this, Accessor::Standing::root, flags, context);
  // Without a demuxer the accessor is returned unjoined, with no id and nothing due.
  if (demuxer) accessor->join(*demuxer);
  return accessor;
}

Ptr<Accessor> Entity::kivNboAttrLogSaDel(Ptr<Out const> const& out) {
  Ptr<Accessor> accessor = out ? kivNboAttrLogSa(out) : nullptr;
  // The children leave too, even those still referred to. The caller receives the accessor
  // detached.
  if (accessor) accessor->leave(false);
  return accessor;
}

EntityId Entity::entityId(Ptr<Out const> const& out) const {
  Ptr<Accessor> const accessor = out ? kivNboAttrLogSa(out) : nullptr;
  // An id that the peer has not been told yet would mean nothing to it, so being attached is not
  // enough.
  if (!accessor || !accessor->announced()) throw EntityIdUnavailableException(this);
  return accessor->entityId();
}

// The type object's side of it.

Ptr<Entity> KivType::newEntity(Ptr<NboAttrLog::In> const& in, Flags, unsigned,
                               PtrInterface*) const {
  if (!descriptor_.isLogged) {
    throw AttrLogEntityException(concatenate(fullName_, " has no attribute log"));
  }
  // The pack has to outlive `construct`, which is given addresses into it.
  ArgumentPack const arguments = ValidPtr(in)->nextArguments(descriptor_.parameters);
  Datum created(*descriptor_.data);
  descriptor_.construct(arguments.addresses(), created.data());
  return static_cast<Entity*>(created.referent());
}

void KivType::childAttrLogIs(Ptr<KivAttr const> const& attr, Ptr<PtrInterface> const& child,
                             Ptr<Out> const& out) const {
  Attribute const* const owning = attr ? attribute(attr->name()) : nullptr;
  if (!owning || !owning->ownsElements()) {
    // An attribute that owns nothing is the base type's business. The type knows those of its
    // bases too, so in the end it is nobody's, and nothing is sent.
    if (KivType const* const base = baseType()) base->childAttrLogIs(attr, child, out);
    return;
  }
  auto* const element = dynamic_cast<Entity*>(child.ptr());
  Ptr<Entity> const parent = element ? element->parent() : nullptr;
  if (!descriptor_.describes(parent.ptr()) || element->parentAttrId() != owning->id) {
    throwInternalException("the entity is no child of that attribute");
  }
  Ptr<Accessor> const accessor = out ? parent->kivNboAttrLogSa(out) : nullptr;
  if (!accessor) throwInternalException("the child's parent is not attached to that output");
  // The key of an owned element is the attribute behind its first constructor parameter.
  // `readChild` relies on the same rule when it takes the first argument as the key.
  Attribute const& key = *element->fwkType()->descriptor().parameters[0].attribute;
  accessor->sendOrDefer(*owning, owning->isCollection() ? key.find(child.ptr()) : nullptr);
}

}  // namespace Kiv
