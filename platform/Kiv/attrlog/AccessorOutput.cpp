// From a change to a record: at once while the accessor is up to date and the output has room,
// otherwise through the flow-out.

#include <Kiv/attrlog/Demuxer.h>
#include <Kiv/reflection/KivType.h>

namespace Kiv {

using namespace NboAttrLog;
using Flags = PtrInterface::NotifieeConst::Kiv_BitSet;

namespace {

constexpr U32 holds = Flags::suspended | Flags::writeHold | Flags::syncModeUpdate;

void writeConstructorArguments(Out& out, Entity const& entity, TypeDescriptor const& type) {
  for (Parameter const& parameter : type.parameters) {
    parameter.type->write(out,
                          parameter.attribute->find(static_cast<PtrInterface const*>(&entity)));
  }
}

}  // namespace

Out& Accessor::out() const { return *demuxer_->out(); }

bool Accessor::hasRoom() const { return out().hasSufficientBuffer(); }

bool Accessor::muted() const {
  return !demuxer_ || !flags_.has(Flags::notifying) || flags_.has(holds);
}

// The flow-out's absence is read from its flag, which lies with the others.
inline bool Accessor::sendsAtOnce() const {
  constexpr U32 wanted = Flags::notifying | Flags::upToDate;
  constexpr U32 unwanted = holds | Flags::readOnlyCopy | Flags::forcedDeferral;
  return demuxer_ && (flags_.bits() & (wanted | unwanted)) == wanted && hasRoom();
}

void Accessor::kivOnChange(Attribute const& attribute, void const* key) {
  // The commonest change takes a short road, while nothing is out of the ordinary.
  if (demuxer_ && !unheard_ && attribute.isPlainNumber()) {
    // The flag lies with the fields of a send, and the echo behind it only while it is set.
    if (flags_.has(Flags::active) && echo_ && echo_->attribute == &attribute) return takeEcho();
    if (sendsAtOnce()) return sendNumber(attribute);
  }
  // A value of fixed form takes a shorter road too, on the same terms.
  if (FixedRoad const* const road = demuxer_ && !unheard_ ? roads_->road(attribute.id) : nullptr) {
    return onFixedChange(*road, key);
  }
  onAnyChange(attribute, key);
}

// The steps of `onAnyChange`, in its order, for an attribute that owns nothing and is heard.
void Accessor::onFixedChange(FixedRoad const& road, void const* key) {
  Attribute const& attribute = *road.attribute;
  if (flowIn_) confirm(attribute, key);
  if (isEcho(attribute, key)) return takeEcho();
  if (!sendsAtOnce()) return sendOrDefer(attribute, key);
  site(attribute).countRead();
  void const* const value = attribute.find(owner(), key);
  if (!value) return writeRemoval(attribute, key);
  out().putFixedRecord(entityId_, road, key, value);
}

void Accessor::sendNumber(Attribute const& attribute) {
  site(attribute).countRead();
  out().putNumberRecord(entityId_, attribute.id, attribute.value->fixedWireSize,
                        attribute.field(owner()));
}

bool Accessor::isEcho(Attribute const& attribute, void const* key) const {
  return flags_.has(Flags::active) && echo_ && echo_->attribute == &attribute &&
         (!key || attribute.key->equal(key, echo_->key));
}

void Accessor::takeEcho() {
  echo_ = nullptr;
  flags_.set(Flags::active, false);
}

void Accessor::onAnyChange(Attribute const& attribute, void const* key) {
  if (!demuxer_) return;
  if (flowIn_) confirm(attribute, key);
  // A reference that waits for a child can be sent once that child has been removed.
  if (attribute.ownsElements()) demuxer_->noteNews();

  if (isEcho(attribute, key)) {
    EntityId const childId = echo_->childId;
    takeEcho();
    // A new child is bound before any other observer can touch it.
    void const* const element = childId ? attribute.find(owner(), key) : nullptr;
    if (auto const* const child = element ? attribute.value->referent(element) : nullptr) {
      bindChild(static_cast<Entity const&>(*child), childId);
    }
    return;
  }
  sendOrDefer(attribute, key);
  if (unheard_ && !muted()) noteEarlyWrite(attribute, key);
}

void Accessor::doNotification(AttributeId id, void* key) {
  Attribute const* const attribute = loggedAttribute(id);
  if (!attribute || (attribute->isCollection() && !key)) return;
  sendOrDefer(*attribute, attribute->isCollection() ? key : nullptr);
}

void Accessor::sendOrDefer(Attribute const& attribute, void const* key) {
  if (muted()) return;
  if (flags_.has(Flags::readOnlyCopy)) {
    throw ReadOnlyException(concatenate("write to attribute ", attribute.name,
                                        " of the read-only copy ", entity()->fullName()));
  }
  if (sendsAtOnce()) {
    send(attribute, key);
  } else {
    behind().markDirty(attribute, key);
  }
}

FlowOut& Accessor::behind() {
  if (!flowOut_) {
    flowOutIs(make<FlowOut>(*this));
    flowOut_->newsSeen_ = demuxer_->news_;
  }
  demuxer_->schedule(*flowOut_);
  return *flowOut_;
}

void Accessor::flowOutIs(Ptr<FlowOut> const& next) {
  if (flowOut_) {
    flowOut_->unlink();
    flowOut_->backlogs_.clear();
  }
  flowOut_ = next;
  flags_.set(Flags::upToDate, !flowOut_);
}

void Accessor::kivInstantiateSerialize() {
  if (!demuxer_) return;
  for (Attribute const* const attribute : type_->loggedAttributes()) {
    behind().markDirty(*attribute, nullptr);
    Backlog& backlog = flowOut_->backlogs_[attribute->id];
    backlog.abortDue = backlog.pass != nullptr;
  }
  forEachChild([](Accessor& child) { child.kivInstantiateSerialize(); });
}

void Accessor::syncModeIs(SyncMode mode) {
  syncMode_ = mode;
  if (muted()) return;
  behind().backlogs_[syncModeId].dirty = true;
  flowOut_->syncMode_ = mode;
  if (mode == syncModeResync) kivInstantiateSerialize();
}

void Accessor::doSerializeOrphan() {
  if (muted() || announced_ || !flowOut_) return;
  KeepAlive const self(this);
  flushCreation();
  settleFlowOut();
}

AttributeId Accessor::handleAttrFlowOut(AttributeId from) {
  if (!flowOut_) return 0;
  KeepAlive const self(this);
  KeepAlive const hold(entity());
  if (std::exchange(flowOut_->newsSeen_, demuxer_->news_) != demuxer_->news_) {
    flowOut_->retryWaiting();
  }
  if (!muted() && flushCreation()) {
    flushSyncMode(true);
    auto& backlogs = flowOut_->backlogs_;
    for (AttributeId const start : {from, 0}) {
      for (auto at = backlogs.lower_bound(start); at != backlogs.end() && hasRoom(); ++at) {
        if (Attribute const* const attribute = loggedAttribute(at->first)) {
          flush(*attribute, at->second);
        }
      }
    }
    flushSyncMode(false);
  }
  settleFlowOut();
  return flowOut_ ? flowOut_->attrId() : 0;
}

/// Drops the flow-out if it is done, and else puts it where the demuxer will come back to it.
void Accessor::settleFlowOut() {
  auto& backlogs = flowOut_->backlogs_;
  std::erase_if(backlogs, [](auto const& entry) { return entry.second.empty(); });
  if (backlogs.empty()) return flowOutIs(nullptr);

  // Nothing goes ahead of the creation record.
  auto const creation = backlogs.find(creationId);
  bool const sendable = creation != backlogs.end() ? creation->second.dirty : flowOut_->canSend();
  demuxer_->requeue(*flowOut_, sendable && !muted());
}

/// Answers whether the peer knows the entity now.
bool Accessor::flushCreation() {
  if (announced_) return true;
  Backlog& creation = flowOut_->backlogs_[creationId];
  if (!creation.dirty || !hasRoom()) return false;
  creation.dirty = false;
  try {
    writeCreation();
  } catch (EntityIdUnavailableException const& unavailable) {
    creation.waiting = true;
    sendIfRemoved(*unavailable.entity);
  } catch (...) {
    leave(false);
    throw;
  }
  return announced_;
}

/// Called before and after the attributes. Room that is left after them means that all have gone.
void Accessor::flushSyncMode(bool resync) {
  auto& backlogs = flowOut_->backlogs_;
  auto const due = backlogs.find(syncModeId);
  SyncMode const mode = flowOut_->syncMode_;
  if (due == backlogs.end() || (mode == syncModeResync) != resync || !hasRoom()) return;
  if (!resync) {
    // The mode stays due, so this accessor goes to the back of the queue, behind its children.
    demuxer_->wakeWaiting();
    if (flowOut_->newsSeen_ != demuxer_->news_ || childrenCanSend()) return;
  }
  Out::Record record(out(), {entityId_, syncModeId, false, sizeof(U32)});
  out().put(mode);
  record.commit();
  backlogs.erase(due);
}

bool Accessor::childrenCanSend() const {
  bool found = false;
  forEachChild([&](Accessor const& child) {
    found = found || (child.flowOut_ && child.flowOut_->ready_) || child.childrenCanSend();
  });
  return found;
}

// Dirt is cleared just before its record is written: a value that can never be written is reported
// once, and one that has to wait is put back by `send`.
void Accessor::flush(Attribute const& attribute, Backlog& backlog) {
  while (backlog.canSend() && hasRoom()) {
    if (backlog.text) {
      writePiece(attribute, *backlog.text);
      if (backlog.text->sent == backlog.text->text.size()) backlog.text.reset();
    } else if (!attribute.isCollection()) {
      backlog.dirty = false;
      send(attribute, nullptr);
    } else if (backlog.dirty || backlog.pass) {
      stepPass(attribute, backlog);
    } else {
      send(attribute, backlog.dirtyKeys.take().data());
    }
  }
}

/// Writes the next record of a full pass.
void Accessor::stepPass(Attribute const& collection, Backlog& backlog) {
  if (!backlog.pass) {
    writeMarker(collection, transactionBegin, nullptr);
    backlog.pass = collection.cursor(owner());
    backlog.dirty = false;
  } else if (std::exchange(backlog.abortDue, false)) {
    writeMarker(collection, transactionAbort, nullptr);
    backlog.pass.reset();
  } else if (backlog.pass->atEnd()) {
    writeMarker(collection, transactionEnd, nullptr);
    backlog.pass.reset();
    // The elements and the sweep have moved the indexes of the peer's queue. They follow at once
    // if there is room, and else as soon as there is.
    if (collection.kind == AttributeKind::queue) {
      Attribute const& indexes = *type_->attribute(collection.id - 1);
      hasRoom() ? write(indexes, nullptr) : behind().markDirty(indexes, nullptr);
    }
  } else {
    Datum const key(*collection.key, backlog.pass->key());
    backlog.pass->advance();
    if (!collection.find(owner(), key.data())) return;
    backlog.dirtyKeys.remove(key);
    backlog.waitingKeys.remove(key);
    if (!send(collection, key.data())) writeMarker(collection, transactionKeep, key.data());
  }
}

bool Accessor::send(Attribute const& attribute, void const* key) {
  try {
    write(attribute, key);
    return true;
  } catch (EntityIdUnavailableException const& unavailable) {
    behind().markWaiting(attribute, key);
    sendIfRemoved(*unavailable.entity);
    return false;
  }
}

/// An entity that has been removed from its owner will never be announced by it, so it is sent on
/// its own. One that is merely not attached yet is waited for.
void Accessor::sendIfRemoved(Entity const& referent) {
  Entity const* top = &referent;
  while (top->parent_) top = top->parent_;
  if (top->parentAttrId_ == 0 || accessorOf(top) || !top->kivHasAttrLogInterface()) return;
  newChild(*top, Standing::removed)->join(*demuxer_);
}

void Accessor::write(Attribute const& attribute, void const* key) {
  DataType const& type = *attribute.value;
  std::optional<Datum> computed;
  void const* value = nullptr;
  if (attribute.storage) {
    site(attribute).countRead();
    value = attribute.find(owner(), key);
  } else {
    attribute.load(owner(), nullptr, computed.emplace(type).data());
    value = computed->data();
  }

  if (!value) return writeRemoval(attribute, key);
  if (attribute.ownsElements()) {
    auto const* const child = static_cast<Entity const*>(type.referent(value));
    return child ? writeChild(attribute, *child) : writeRemoval(attribute, key);
  }
  if (attribute.inPieces) return writeText(attribute, key, *static_cast<String8 const*>(value));
  writeValue(attribute, key, value);
}

void Accessor::writeValue(Attribute const& attribute, void const* key, void const* value) {
  DataType const& type = *attribute.value;
  U8 const size = key ? 0 : type.fixedWireSize;
  if (size) return out().putNumberRecord(entityId_, attribute.id, size, value);
  Out::Record record(out(), {entityId_, attribute.id, true, 0});
  if (key && attribute.keyName.empty()) attribute.key->write(out(), key);
  type.write(out(), value);
  record.commit();
}

void Accessor::writeRemoval(Attribute const& attribute, void const* key) {
  Out::Record record(out(), {entityId_, -attribute.id, key != nullptr});
  if (key) attribute.key->write(out(), key);
  record.commit();
}

void Accessor::writeChild(Attribute const& attribute, Entity const& child) {
  Ptr<Accessor> accessor = accessorOf(&child);
  if (accessor && accessor->standing_ != Standing::child) {
    // The peer holds it on its own, and cannot move that copy under an owner.
    std::exchange(accessor, nullptr)->leave(true);
  }
  if (accessor) accessor->notificationFlagsIs(childFlags());
  bool const inPass = flowOut_ && flowOut_->backlogs_[attribute.id].pass;
  if (accessor && flags_.has(Flags::announceOnce) && !inPass) return;

  Out::Record record(out(), {entityId_, attribute.id, true, 0, RecordKind::child});
  writeConstructorArguments(out(), child, *attribute.value->descriptor);
  // The child gets its accessor only now that nothing can hold the record back.
  bool const isNew = !accessor;
  if (isNew) {
    accessor = newChild(child, Standing::child);
    accessor->join(*demuxer_);
  }
  out().put(accessor->entityId_);
  try {
    record.commit();
  } catch (...) {
    if (isNew) accessor->leave(false);
    throw;
  }
  accessor->announced_ = true;
  demuxer_->noteNews();
}

void Accessor::writeText(Attribute const& attribute, void const* key, String8 const& text) {
  FlowOut::Text transfer{.key = std::nullopt, .text = text};
  if (key) transfer.key.emplace(*attribute.key, key);
  writePiece(attribute, transfer);
  if (transfer.sent == text.size()) return;
  behind().backlogs_[attribute.id].text = std::make_unique<FlowOut::Text>(std::move(transfer));
}

void Accessor::writePiece(Attribute const& attribute, FlowOut::Text& transfer) {
  constexpr std::size_t overhead = MsgHeader::wireSize + 2 * sizeof(U32);
  std::string_view const piece =
      transfer.text.view().substr(transfer.sent, out().maxMessageSize() - overhead);
  Out::Record record(out(), {entityId_, attribute.id});
  if (transfer.key) attribute.key->write(out(), transfer.key->data());
  out().put(static_cast<U32>(transfer.text.size()));
  out().put(static_cast<U32>(transfer.sent));
  out().putBytes(piece.data(), piece.size());
  record.commit();
  transfer.sent += piece.size();
}

void Accessor::writeMarker(Attribute const& collection, AttrTransactionType type, void const* key) {
  Out::Record record(out(), {entityId_, collection.id, true, 0, RecordKind::marker});
  out().put(type);
  if (key) collection.key->write(out(), key);
  record.commit();
}

void Accessor::writeCreation() {
  TypeDescriptor const& type = type_->descriptor();
  Out::Record record(
      out(), {creationEntityId, standing_ == Standing::root ? creationId : removedCreationId});
  out().put(type.depth);
  for (TypeDescriptor const* level = &type; level->depth > 0; level = level->base) {
    out().put(level->type()->fullName());
  }
  writeConstructorArguments(out(), *entity(), type);
  out().put(entityId_);
  record.commit();
  announced_ = true;
  demuxer_->noteNews();
}

}  // namespace Kiv
