// From a record to a change. A record is read and checked in full before it changes anything.

#include <Kiv/Dir.h>
#include <Kiv/Enumeration.h>
#include <Kiv/LinkQueue.h>
#include <Kiv/attrlog/Demuxer.h>
#include <Kiv/reflection/KivType.h>

#include <algorithm>

namespace Kiv {

using namespace NboAttrLog;
using Flags = PtrInterface::NotifieeConst::Kiv_BitSet;

/// Suppresses the echo of one write. What an observer changes in response is still sent.
class Accessor::ApplyingRecord {
 public:
  ApplyingRecord(Accessor& accessor, Attribute const& attribute, void const* key,
                 EntityId childId = nullEntityId)
      : accessor_(accessor), echo_{&attribute, key, childId} {
    accessor.echo_ = &echo_;
    accessor.flags_.set(Flags::active, true);
  }
  ApplyingRecord(ApplyingRecord const&) = delete;
  ApplyingRecord& operator=(ApplyingRecord const&) = delete;
  ~ApplyingRecord() {
    accessor_.echo_ = nullptr;
    accessor_.flags_.set(Flags::active, false);
  }

  bool echoed() const { return !accessor_.echo_; }

 private:
  Accessor& accessor_;
  Echo echo_;
};

/// The scope of everything that a peer makes the accessor do. It refuses re-entry and a peer that
/// may not write. The caller keeps the accessor alive: the demuxer does while it applies a record.
class Accessor::Receiving {
 public:
  explicit Receiving(Accessor& accessor) : accessor_(accessor) {
    if (accessor.receiving_) throwInternalException("entity reactor is already active");
    if (accessor.flags_.has(Flags::readOnlyPeer)) refuse();
    accessor.receiving_ = true;
  }
  Receiving(Receiving const&) = delete;
  Receiving& operator=(Receiving const&) = delete;
  ~Receiving() {
    accessor_.receiving_ = false;
    if (accessor_.flowIn_ && accessor_.flowIn_->empty()) accessor_.flowIn_ = nullptr;
  }

 private:
  [[noreturn]] void refuse() const {
    throwInternalException(
        concatenate("write-update from readonly proxy: ", accessor_.entity()->fullName(),
                    " peerName: ", accessor_.demuxer_->peerName()));
  }

  Accessor& accessor_;
};

void Accessor::receive(MsgHeader const& header, In& in) {
  Receiving const scope(*this);
  if (header.kind != RecordKind::marker && receiveShort(header.attributeId, in)) return;
  // The entity is needed after its observers have run, and they may let go of it.
  KeepAlive const hold(entity());
  if (header.kind == RecordKind::marker) return readMarker(header.attributeId, in);
  read(header.attributeId, in, true);
}

/// The short roads of the commonest records. Answers whether it was one. Nothing touches the entity
/// once the store has told its observers, which hold it themselves meanwhile.
inline bool Accessor::receiveShort(AttributeId id, In& in) {
  Attribute const* const attribute = type_->attribute(id);
  if (unheard_ || !attribute) return false;
  if (attribute->isPlainNumber() && attribute->storage) {
    alignas(U64) std::byte number[sizeof(U64)];
    attribute->value->read(in, number);
    ApplyingRecord const applying(*this, *attribute, nullptr);
    attribute->storage->store(site(*attribute), attribute->field(owner()), nullptr, number);
    return true;
  }
  // One that is cut short is read the long way, which raises what it always has.
  FixedRoad const* const road = roads_->road(id);
  if (!road || in.remaining() < road->wireSize()) return false;
  receiveFixed(*road, in);
  return true;
}

// The parts are checked in the order of the long road, each once all the bytes are there.
void Accessor::receiveFixed(FixedRoad const& road, In& in) {
  Attribute const& attribute = *road.attribute;
  U8 const* at = in.nextBytes(road.wireSize()).data();
  std::optional<Datum> key;
  if (road.key) {
    road.key->read(at, key.emplace(*attribute.key).data());
    road.key->check(key->data());
    at += road.key->wireSize();
  }
  Datum value(*attribute.value);
  road.value.read(at, value.data());
  if (road.keepsAnyNumber) {
    countUnknownLiteral(*attribute.value, value.data());
  } else {
    road.value.check(value.data());
  }
  void const* const keyData = key ? key->data() : road.keyIn(value.data());
  void const* const element = attribute.isCollection() ? keyData : nullptr;
  if (flowIn_) confirm(attribute, element);
  // Every attribute that has a road has storage.
  ApplyingRecord const applying(*this, attribute, element);
  attribute.storage->store(site(attribute), attribute.field(owner()), element, value.data());
}

void Accessor::handleAttrDeserialization(AttributeId id, DeserializationOptions, unsigned,
                                         Ptr<In> const& in) {
  if (!demuxer_) return;
  if (in) {
    KeepAlive const self(this);
    KeepAlive const hold(entity());
    return read(id, *in, false);
  }
  KeepAlive const self(this);
  receive({entityId_, id}, *Ptr<In>(demuxer_->in()));
}

void Accessor::handleAttrTransaction(AttributeId id, AttrTransactionType type, unsigned) {
  Attribute const* const attribute = id > 0 ? loggedAttribute(id) : nullptr;
  if (!demuxer_ || !attribute) return;
  KeepAlive const self(this);
  Receiving const scope(*this);
  KeepAlive const hold(entity());
  transact(*attribute, type);
}

void Accessor::read(AttributeId id, In& in, bool apply) {
  Attribute const* const attribute = loggedAttribute(id);
  if (!attribute) {
    if (id == syncModeId) return readSyncMode(in, apply);
    if (id == idListId || id == -idListId) return readIdList(in, apply);
    return demuxer_->countIgnored();
  }
  if (id < 0) return readRemoval(*attribute, in, apply);
  if (attribute->ownsElements()) return readChild(*attribute, in, apply, 0);
  readValue(*attribute, in, apply);
}

void Accessor::readValue(Attribute const& attribute, In& in, bool apply) {
  DataType const& type = *attribute.value;
  std::optional<Datum> key;
  if (attribute.isCollection()) key.emplace(*attribute.key);
  void* const keyData = key ? key->data() : nullptr;
  if (key && attribute.keyName.empty()) in.nextChecked(*attribute.key, keyData);

  Datum value(type);
  if (attribute.inPieces) {
    auto& text = *static_cast<String8*>(value.data());
    if (apply && !readPiece(attribute, key ? &*key : nullptr, in, text)) return;
  } else if (type.isEnumeration) {
    type.read(in, value.data());
    countUnknownLiteral(type, value.data());
  } else {
    in.nextChecked(type, value.data());
  }
  if (!attribute.keyName.empty()) attribute.storage->keyOf(value.data(), keyData);
  if (type.isReference() || attribute.inPieces) msgChannelModeIs(MsgChannel::receiving);

  if (!apply) {
    bool const unnamed = key && type.isReference() && !value.referent();
    if (!unnamed) sendOrDefer(attribute, keyData);
    return;
  }
  if (flowIn_) confirm(attribute, keyData);
  if (unheard_ && isOvertaken(attribute, keyData)) return;
  if (attribute.kind == AttributeKind::queue) {
    makeRoomInPass(attribute, *static_cast<U32*>(keyData));
  }
  store(attribute, keyData, value.data());
}

// A newer peer may know more literals: the number is kept, and counted.
void Accessor::countUnknownLiteral(DataType const& enumeration, void const* value) {
  S32 number = 0;
  std::memcpy(&number, value, sizeof number);
  if (!isLiteral(*enumeration.descriptor, number)) demuxer_->unknownEnumsInc(1);
}

void Accessor::store(Attribute const& attribute, void const* key, void const* value) {
  ApplyingRecord const applying(*this, attribute, key);
  if (attribute.storage) {
    attribute.storage->store(site(attribute), attribute.field(owner()), key, value);
  } else {
    attribute.assign(owner(), &value, nullptr);
  }
}

/// With the elements that a pass is yet to sweep, a queue can seem full when the peer's is not.
/// Its indexes are free to move meanwhile, since the peer sends them when the pass has ended.
void Accessor::makeRoomInPass(Attribute const& queue, U32 index) {
  if (!flowIn_ || !flowIn_->unconfirmed.contains(queue.id)) return;
  Attribute const& metadata = *type_->attribute(queue.id - 1);
  QueueMetadata indexes;
  metadata.load(owner(), nullptr, &indexes);
  if (index + 1 != indexes.firstIndex || index != indexes.nextIndex) return;
  indexes.firstIndex = index;
  store(metadata, nullptr, &indexes);
}

bool Accessor::readPiece(Attribute const& attribute, Datum const* key, In& in, String8& text) {
  // A record of nothing is the empty text, unless it is the text that is half received.
  if (in.remaining() == 0) {
    FlowIn::Text const* const parked = flowIn_ ? flowIn_->parkedText(attribute.id) : nullptr;
    bool const pending = parked && (!key || *parked->key == *key);
    if (!pending) text = String8();
    return !pending;
  }
  auto const length = in.next<U32>();
  auto const offset = in.next<U32>();
  std::string_view const piece = in.nextText(in.remaining());
  if (offset > length || piece.size() > length - offset) {
    throw AttrLogRecordException("a piece is longer than its text");
  }
  // A first piece displaces whatever was parked.
  if (offset == 0 && flowIn_) flowIn_->texts.erase(attribute.id);
  if (piece.size() == length) {
    text = piece;
    return true;
  }

  auto& texts = receiving().texts;
  if (offset == 0) {
    FlowIn::Text& first = texts[attribute.id];
    first.length = length;
    if (key) first.key.emplace(*key);
  }
  auto const parked = texts.find(attribute.id);
  if (parked == texts.end() || parked->second.length != length ||
      parked->second.received.size() != offset || (key && !(*parked->second.key == *key))) {
    texts.erase(attribute.id);
    throw AttrLogRecordException("a piece continues no text");
  }
  if (parked->second.received.append(piece).size() < length) return false;
  text = parked->second.received;
  texts.erase(parked);
  return true;
}

void Accessor::readRemoval(Attribute const& attribute, In& in, bool apply) {
  std::optional<Datum> key;
  if (attribute.isCollection()) in.nextChecked(*attribute.key, key.emplace(*attribute.key).data());
  void const* const keyData = key ? key->data() : nullptr;
  if (!apply) return sendOrDefer(attribute, keyData);
  if (!unheard_ || !isOvertaken(attribute, keyData)) remove(attribute, keyData);
}

void Accessor::remove(Attribute const& attribute, void const* key) {
  Datum removed(*attribute.value);
  ApplyingRecord const applying(*this, attribute, key);
  attribute.storage->erase(site(attribute), attribute.field(owner()), key, removed.data());
}

void Accessor::readChild(Attribute const& attribute, In& in, bool apply, std::size_t idAt) {
  ArgumentPack arguments = in.nextArguments(attribute.value->descriptor->parameters);
  void const* const key = attribute.isCollection() ? arguments[0].data() : nullptr;
  if (idAt) in.skipTo(idAt);
  auto const id = in.next<EntityId>();
  if (!apply) return sendOrDefer(attribute, key);

  void const* const element = attribute.find(owner(), key);
  PtrInterface const* const present = element ? attribute.value->referent(element) : nullptr;
  demuxer_->needBindable(id, present);
  if (flowIn_) confirm(attribute, key);
  if (unheard_ && isOvertaken(attribute, key)) return;
  msgChannelModeIs(MsgChannel::receiving);

  // Under another id it is another entity. The old copy can stand in for it, since its whole state
  // follows, unless references to the old one have to go on meaning the old one.
  if (Ptr<Accessor> const old = accessorOf(present); old && old->entityId_ != id) {
    if (old->referenced_) remove(attribute, key);
  }
  try {
    createChild(attribute, key, arguments.addresses(), id);
  } catch (NameInUseException const&) {
    remove(attribute, key);
    createChild(attribute, key, arguments.addresses(), id);
  }
}

void Accessor::createChild(Attribute const& attribute, void const* key, Arguments arguments,
                           EntityId id) {
  Datum child(*attribute.value);
  ApplyingRecord const applying(*this, attribute, key, id);
  attribute.storage->create(site(attribute), attribute.field(owner()), arguments, child.data());
  auto const& created = static_cast<Entity const&>(*child.referent());
  if (!applying.echoed() && created.parent_) bindChild(created, id);
}

void Accessor::bindChild(Entity const& child, EntityId id) {
  if (!demuxer_) return;
  demuxer_->needBindable(id, &child);
  if (Ptr<Accessor> const old = accessorOf(&child)) {
    if (old->entityId_ == id) return old->notificationFlagsIs(childFlags());
    old->leave(true);
  }
  newChild(child, Standing::child)->join(*demuxer_, id);
}

// The record offers ids in the order of its sender's preference, and says where its parts end.
void Accessor::readIdList(In& in, bool apply) {
  std::size_t const start = in.position();
  std::size_t const listEnd = start + in.next<U16>();
  auto const idOffset = in.next<U16>();
  while (in.position() < listEnd) {
    auto const offered = in.next<AttributeId>();
    Attribute const* const attribute = loggedAttribute(offered);
    if (!attribute || !attribute->ownsElements()) continue;
    in.skipTo(listEnd);
    if (offered < 0) return readRemoval(*attribute, in, apply);
    in.next<U32>();
    return readChild(*attribute, in, apply, idOffset ? start + idOffset : 0);
  }
  demuxer_->countIgnored();
}

void Accessor::readSyncMode(In& in, bool apply) {
  SyncMode const mode = SyncModeInstance(in.next<U32>());
  syncMode_ = mode;
  for (Attribute const* const attribute : type_->loggedAttributes()) {
    if (!apply || !attribute->isCollection()) continue;
    transact(*attribute, mode == syncModeResync ? transactionBegin : transactionEnd);
  }
  msgChannelModeIs(MsgChannel::synchronised);

  auto const* const dir = dynamic_cast<Dir const*>(entity()->parent_);
  Ptr<Dir::Entry> const entry = dir ? dir->entry(entity()->name()) : nullptr;
  if (mode == syncModeSynced && entry && entry->entity() == entity()) {
    entry->stateIs(Dir::Entry::synchronised);
  }
}

void Accessor::readMarker(AttributeId id, In& in) {
  auto const type = in.next<AttrTransactionType>();
  Attribute const* const attribute = id > 0 ? loggedAttribute(id) : nullptr;
  if (!attribute) return demuxer_->countIgnored();
  if (type != transactionKeep || !attribute->isCollection()) return transact(*attribute, type);
  Datum key(*attribute->key);
  in.nextChecked(*attribute->key, key.data());
  if (flowIn_) confirm(*attribute, key.data());
}

void Accessor::transact(Attribute const& attribute, AttrTransactionType type) {
  if (type > transactionEnd) return;
  Ptr<FlowIn> const state = &receiving();
  if (type != transactionBegin) state->texts.erase(attribute.id);
  if (!attribute.isCollection()) return;

  bool const begun = state->unconfirmed.contains(attribute.id);
  KeySet& marks = state->unconfirmed[attribute.id];
  if (type == transactionBegin) return markAll(attribute, marks, false);
  if (type == transactionEnd) {
    // Without a beginning, the children that go are those that the peer has never named.
    if (!begun && attribute.ownsElements() && demuxer_) markAll(attribute, marks, true);
    // An observer of one removal may detach the accessor, which ends the pass.
    while (flowIn_ == state && !marks.empty()) remove(attribute, marks.take().data());
    noteHeard(attribute);
  }
  state->unconfirmed.erase(attribute.id);
}

/// A key whose local change is still on its way to the peer is not the peer's to sweep.
void Accessor::markAll(Attribute const& collection, KeySet& marks, bool unboundOnly) const {
  for (auto at = collection.cursor(owner()); !at->atEnd(); at->advance()) {
    if (unboundOnly && accessorOf(collection.value->referent(at->value()))) continue;
    Datum const key(*collection.key, at->key());
    bool const dirty = flowOut_ && flowOut_->isDirty(collection, key);
    if (!dirty && !wasWrittenEarly(collection, key.data())) marks.add(key);
  }
}

/// The element has been named by the peer or changed here, so the open pass does not sweep it.
void Accessor::confirm(Attribute const& attribute, void const* key) {
  auto const marks = flowIn_->unconfirmed.find(attribute.id);
  if (marks != flowIn_->unconfirmed.end()) marks->second.remove(Datum(*attribute.key, key));
}

U64 Accessor::unheardBit(Attribute const& attribute) const {
  auto const logged = type_->loggedAttributes();
  auto const index = std::find(logged.begin(), logged.end(), &attribute) - logged.begin();
  return index < 64 ? unheard_ & U64{1} << index : 0;
}

// An observer may write to a new child before the child's state has arrived. A queue is left out:
// its indexes do not survive two writers.
void Accessor::noteEarlyWrite(Attribute const& attribute, void const* key) {
  if (!unheardBit(attribute) || attribute.kind == AttributeKind::queue) return;
  KeySet& keys = receiving().writtenEarly[attribute.id];
  if (key) keys.add(Datum(*attribute.key, key));
}

bool Accessor::wasWrittenEarly(Attribute const& attribute, void const* key) const {
  if (!flowIn_) return false;
  auto const early = flowIn_->writtenEarly.find(attribute.id);
  return early != flowIn_->writtenEarly.end() &&
         (!key || early->second.contains(Datum(*attribute.key, key)));
}

void Accessor::noteHeard(Attribute const& attribute) {
  unheard_ &= ~unheardBit(attribute);
  if (flowIn_) flowIn_->writtenEarly.erase(attribute.id);
}

/// Whether a record is part of the peer's first state, and a write on this side has crossed it.
bool Accessor::isOvertaken(Attribute const& attribute, void const* key) {
  bool const early = wasWrittenEarly(attribute, key);
  if (key) return early && flowIn_->unconfirmed.contains(attribute.id);
  noteHeard(attribute);
  return early;
}

FlowIn& Accessor::receiving() {
  if (!flowIn_) flowIn_ = make<FlowIn>();
  return *flowIn_;
}

}  // namespace Kiv
