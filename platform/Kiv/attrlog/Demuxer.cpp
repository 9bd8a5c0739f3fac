/*
 * Drives both directions of one connection. Incoming bytes are cut into records by their length
 * prefix, and each record goes to the accessor with its entity id or, under the creation id, makes
 * or releases a replica. Outgoing work waits as ids to release and as flow-outs in a ready and a
 * waiting list, which a flush works through while the output has room. Both directions share the
 * accessor table, and closing empties it and stops the reading.
 */
#include <Kiv/Restore.h>
#include <Kiv/attributes/Owned.h>
#include <Kiv/attrlog/Demuxer.h>
#include <Kiv/reflection/KivType.h>

namespace Kiv::NboAttrLog {

// Ids go up in steps of 4: the initiator assigns 3, 7, 11 and the acceptor 5, 9, 13. The two
// sequences never meet, and both stay odd, as needBindable demands.
Demuxer::Demuxer(Role role, String8 peerName, std::size_t capacity)
    : out_(make<Out>(capacity)),
      in_(make<In>(Bytes(), this)),
      peerName_(std::move(peerName)),
      nextId_(role == Role::initiator ? 3 : 5) {
  out_->demuxer_ = this;
}

Demuxer::~Demuxer() { close(); }

void Demuxer::close() {
  if (std::exchange(closed_, true)) return;
  out_->demuxer_ = nullptr;
  in_->demuxer_ = nullptr;
  // All are cut off before the first is let go of, since entities may die with them.
  std::vector<Ptr<Accessor>> const detached = accessors_.takeAll();
  for (Ptr<Accessor> const& accessor : detached) {
    accessor->demuxer_ = nullptr;
    accessor->flowIn_ = nullptr;
  }
  releases_.clear();
  out_->consume(out_->size());
  for (Ptr<Accessor> const& accessor : detached) accessor->flowOutIs(nullptr);
  // If a record being applied caused the close, its accessor is still on the call stack, so the
  // references are kept until that record is done.
  if (receiving_) retired_.insert(retired_.end(), detached.begin(), detached.end());
}

ValidPtr<Accessor> Demuxer::attach(Ptr<Entity> const& root, Flags flags) {
  ValidPtr<Accessor> accessor = ValidPtr(root)->kivNboAttrLogSaIs(flags, 0, out_, nullptr);
  accessor->doSerializeOrphan();
  return accessor;
}

void Demuxer::replicaIs(Ptr<Entity> const& entity, Flags flags) {
  expected_.push_back({ValidPtr(entity), flags});
}

std::vector<Ptr<Entity>> Demuxer::replicas() const {
  std::vector<Ptr<Entity>> entities;
  for (auto const& [id, entity] : replicas_) entities.push_back(entity);
  return entities;
}

// needBindable lets the peer use odd ids outside its own sequence, so ids that are already held
// are skipped here.
EntityId Demuxer::newEntityId() {
  while (reactor(nextId_)) nextId_ += 4;
  return std::exchange(nextId_, nextId_ + 4);
}

Ptr<Accessor> Demuxer::reactorDel(EntityId id) {
  Ptr<Accessor> accessor = reactor(id);
  if (accessor) accessor->leave(false);
  return accessor;
}

void Demuxer::forget(EntityId id, bool release) {
  if (release) releases_.push_back(id);
  // The replica is held until both tables are in order.
  auto const replica = replicas_.extract(id);
  Ptr<Accessor> accessor = accessors_.remove(id);
  if (accessor && receiving_) retired_.push_back(std::move(accessor));
}

void Demuxer::needBindable(EntityId id, PtrInterface const* entity) const {
  if (id % 2 == 0 || id == creationEntityId) {
    throw AttrLogEntityException(format("%llu is no entity id", id));
  }
  // The entity that already holds the id may be given it again; a different one may not.
  if (Accessor const* const holder = reactor(id); holder && holder->kivNotifier() != entity) {
    throw AttrLogEntityException(format("entity id %llu is in use", id));
  }
}

// The flow-out must leave its former list when it is pushed: the loop in wakeWaiting ends only
// when the front of waiting_ has moved away.
void Demuxer::requeue(FlowOut& flowOut, bool ready) {
  flowOut.ready_ = ready;
  (ready ? ready_ : waiting_).pushBack(flowOut);
}

/// Answers whether there was any news to wake the waiting with.
bool Demuxer::wakeWaiting() {
  // With news_ at 5 and newsSeen_ at 3, the first call stores 5 and wakes the list, and the next
  // returns false until noteNews is called again. That false is what ends flush when nothing else
  // is ready.
  if (std::exchange(newsSeen_, news_) == news_) return false;
  while (FlowOut* const flowOut = waiting_.front()) requeue(*flowOut, true);
  return true;
}

bool Demuxer::hasOutput() const {
  return !out_->pending().empty() || !ready_.empty() || !releases_.empty() ||
         (!waiting_.empty() && newsSeen_ != news_);
}

void Demuxer::flush() {
  if (flushing_) return;
  KeepAlive const self(this);
  Restore const flushing(flushing_, true);
  wakeWaiting();
  while (out_->hasSufficientBuffer()) {
    if (!releases_.empty()) {
      Out::Record record(*out_, {creationEntityId, releaseId});
      out_->put(releases_.back());
      record.commit();
      releases_.pop_back();
    } else if (FlowOut const* const flowOut = ready_.front()) {
      // Handling may drop the flow-out, so the accessor is held and the attribute id copied
      // beforehand; the error report needs both.
      Ptr<Accessor> const accessor = flowOut->accessor_;
      AttributeId const from = flowOut->attrId();
      try {
        accessor->handleAttrFlowOut(from);
      } catch (...) {
        // An exception skips settleFlowOut, so a flow-out that still exists has not been requeued
        // and keeps its place in ready_.
        reportError(accessor->entityId(), from);
      }
    } else if (!wakeWaiting()) {
      return;
    }
  }
}

void Demuxer::receive(Bytes bytes) {
  if (receiving_) throwInternalException("entity reactor is already active");
  KeepAlive const self(this);
  Restore const receiving(receiving_, true);

  // Only the record that a read cut in two is copied; its length comes first, then the rest.
  while (!partial_.empty() && !bytes.empty() && !closed_) {
    // With 2 bytes kept, wanted is 4 and 2 more are taken. If they complete a length of 30, the
    // next round takes up to 26. The length is checked in between by applyWholeRecords, so wanted
    // cannot fall below what is already kept.
    std::size_t const wanted =
        partial_.size() < sizeof(U32) ? sizeof(U32) : In(partial_).next<U32>();
    Bytes const more = bytes.first(std::min(bytes.size(), wanted - partial_.size()));
    partial_.insert(partial_.end(), more.begin(), more.end());
    bytes = bytes.subspan(more.size());
    if (applyWholeRecords(partial_) > 0) partial_.clear();
  }
  bytes = bytes.subspan(applyWholeRecords(bytes));
  if (!closed_) partial_.insert(partial_.end(), bytes.begin(), bytes.end());
  // A length that no record can have closes the demuxer between records.
  releaseRetired();
}

/// Answers the number of bytes that they took.
std::size_t Demuxer::applyWholeRecords(Bytes bytes) {
  std::size_t taken = 0;
  while (!closed_ && bytes.size() - taken >= sizeof(U32)) {
    U8 const* at = bytes.data() + taken;
    std::size_t const length = In::load<U32>(at);
    if (length < MsgHeader::wireSize || length > maxRecordSize) {
      // Thrown and caught on the spot because reportError reports the exception that is being
      // handled.
      try {
        throw AttrLogRecordException(format("a record cannot be %zu bytes long", length));
      } catch (...) {
        reportError(nullEntityId, 0);
      }
      close();
    } else if (length <= bytes.size() - taken) {
      // The length counts its own 4 bytes, so the record is that much shorter, while taken moves
      // on by the full length.
      applyRecord({at, length - sizeof(U32)});
      taken += length;
    } else {
      break;
    }
  }
  // The reader must not keep a view of bytes that belong to the caller or to partial_, which is
  // about to change.
  in_->bytesAre({});
  return taken;
}

void Demuxer::applyRecord(Bytes record) {
  // Its length has been checked: the header is there.
  constexpr std::size_t headerSize = MsgHeader::wireSize - sizeof(U32);
  MsgHeader const header = In::headerAt(record.data());
  in_->bytesAre(record.subspan(headerSize));
  try {
    if (Accessor* const accessor = reactor(header.entityId)) {
      accessor->receive(header, *in_);
    } else if (header.entityId != creationEntityId) {
      // Records that were on their way when this side removed the entity end up here.
      countIgnored();
    } else if (header.attributeId == releaseId) {
      applyRelease();
    } else {
      applyCreation(header.attributeId);
    }
  } catch (...) {
    reportError(header.entityId, header.attributeId);
  }
  if (!retired_.empty()) [[unlikely]]
    releaseRetired();
}

// Their going may retire more.
void Demuxer::releaseRetired() {
  while (!retired_.empty()) std::exchange(retired_, {}).clear();
}

void Demuxer::applyCreation(AttributeId attributeId) {
  if (attributeId != creationId && attributeId != removedCreationId) return countIgnored();
  // The type comes with its bases, nearest first, so that an older peer can make do with one.
  KivType const* type = nullptr;
  // Names after the first known one are still read, since the constructor arguments and then the
  // id follow them in the record.
  for (auto count = in_->next<U8>(); count > 0; --count) {
    KivType const* const offered = KivType::find(in_->next<String8>());
    if (!type) type = offered;
  }
  if (!type) throw AttrLogEntityException("the entity's type is unknown");
  Ptr<Entity> entity = type->newEntity(in_);
  auto const id = in_->next<EntityId>();
  needBindable(id, nullptr);

  bool const isRoot = attributeId == creationId;
  Flags flags = replicaFlags_;
  for (Expected const& expected : expected_) {
    // The search does not stop at a match, so the last matching entry decides the entity and its
    // flags.
    if (!isRoot || !sameIdentity(*expected.entity, *entity)) continue;
    entity = expected.entity;
    flags = expected.flags;
  }
  if (Ptr<Accessor> const old = entity->kivNboAttrLogSa(out_)) {
    if (old->ownsId_) throw AttrLogEntityException("the entity is attached on both sides");
    // The peer has announced this entity again under a new id, so the old binding goes without a
    // release record.
    old->leave(false);
  }
  flags.set(Flags::weak, false);
  using enum Accessor::Standing;
  Ptr<Accessor> const accessor = new Accessor(*entity, isRoot ? root : removed, flags, nullptr);
  accessor->join(*this, id);
  if (isRoot) {
    replicas_.emplace(id, entity);
  } else {
    // It counts as removed here too, so that a reference to it can be sent on to another peer.
    entity->parentAttrIdIs(removedCreationId);
  }
}

void Demuxer::applyRelease() {
  Accessor* const accessor = reactor(in_->next<EntityId>());
  // A peer can release only ids that it assigned itself; one assigned on this side is counted as
  // ignored.
  if (!accessor || accessor->ownsId_) return countIgnored();
  accessor->leave(true);
}

// Call this only from within a catch block.
void Demuxer::reportError(EntityId entity, AttributeId attribute) {
  ++errors_;
  reportCurrentException(format("attribute log with %s, entity %llu, attribute %d",
                                peerName_.c_str(), entity, attribute));
}

}  // namespace Kiv::NboAttrLog
