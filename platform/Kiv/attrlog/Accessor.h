// The accessor replicates one entity over one connection, in both directions.
//
// It is one class for all entity types, driven by their descriptors. Its demuxer owns it, and lets
// go of it when its entity leaves the replicated tree. Once the output has drained, the peer's copy
// equals the entity, provided that each attribute is written on one side only.
//
// Accessor.cpp holds its life, AccessorOutput.cpp what it sends, AccessorInput.cpp what it applies.
#pragma once

#include <Kiv/attrlog/FlowIn.h>
#include <Kiv/attrlog/FlowOut.h>
#include <Kiv/attrlog/StreamAdapter.h>

namespace Kiv {

/// Aligned to a cache line: a record touches the first two lines of the accessor that sends it, and
/// all three of the one that receives it.
class alignas(64) Entity::KivNboAttrLogSa final : public StreamAdapter {
 public:
  using FlowOut = NboAttrLog::FlowOut;

  /// Whether the peer has been told the entity's id.
  bool announced() const { return announced_; }
  /// Null while there is nothing left to send, or nothing half received.
  Ptr<FlowOut> flowOut() const { return flowOut_; }
  Ptr<NboAttrLog::FlowIn> flowIn() const { return flowIn_; }

  void kiv_bitSetIs(Kiv_BitSet flags) override;
  /// Moves to another entity of the same type, whose whole state the peer is then sent.
  void notifierIs(Ptr<PtrInterface const> const& entity) override;
  /// Leaves the output, with all children, and attaches to `out` unless that is null.
  void doRemountSelf(Ptr<NboAttrLog::Out> const& out);

  /// Writes the creation record of a root now, if the output can take it. Else a flush will.
  void doSerializeOrphan();
  /// Sends the whole state again, with that of all children, abandoning any pass that is open.
  void kivInstantiateSerialize();
  /// Tells the peer. `syncModeResync` goes ahead of the whole state; others follow what is dirty
  /// in the entity and in all that it owns, except references that wait.
  void syncModeIs(SyncMode mode);
  /// Acts as if the attribute had changed. `key` points to the key, for a collection.
  void doNotification(AttributeId id, void* key);
  /// Sends what is outstanding while the output has room, from the attribute `from` on and then
  /// round. Answers the lowest attribute still outstanding, or 0 if none is.
  AttributeId handleAttrFlowOut(AttributeId from);

  /// With a null `in`, applies the record that the connection's input stands on. Otherwise reads
  /// the record from `in`, changes nothing, and answers it with the entity's own value.
  void handleAttrDeserialization(AttributeId id, DeserializationOptions options, unsigned count,
                                 Ptr<NboAttrLog::In> const& in);
  /// Applies a marker of a full pass.
  void handleAttrTransaction(AttributeId id, AttrTransactionType type, unsigned count);

  void onParent() override;
  void onZeroReferences() override;
  void onNotificationException(AttributeId id) override;

 private:
  friend class Entity;
  friend class KivType;
  friend class NboAttrLog::Demuxer;
  friend class NboAttrLog::In;
  friend class NboAttrLog::Out;
  using Accessor = KivNboAttrLogSa;
  using Backlog = FlowOut::Backlog;

  /// How the peer knows the entity.
  enum class Standing : U8 {
    root,
    child,
    /// It has left its owner but is still referred to. The side that assigned its id holds it
    /// weakly, and releases the id when it dies; the other side keeps its copy until then.
    removed,
  };

  /// The one notification that a received record causes, which must not be sent back.
  struct Echo {
    Attribute const* attribute;
    void const* key;
    /// The id that a child created by the record is to be bound to.
    EntityId childId;
  };
  class ApplyingRecord;
  class Receiving;

  // Life.
  KivNboAttrLogSa(Entity const& entity, Standing standing, Kiv_BitSet flags, PtrInterface* context);
  /// Joins a connection under a new id, with its whole state due, or under the peer's id.
  void join(NboAttrLog::Demuxer& demuxer);
  void join(NboAttrLog::Demuxer& demuxer, EntityId id);
  /// Leaves the connection. Children that are referred to stay if `keepReferenced`.
  void leave(bool keepReferenced);
  void retire();
  void notificationFlagsIs(Kiv_BitSet flags);
  /// A child takes them when it is announced, on either side, again with each repetition, and
  /// whenever its owner's flags change.
  Kiv_BitSet childFlags() const;
  Ptr<Accessor> newChild(Entity const& child, Standing standing) const;
  Ptr<Accessor> accessorOf(PtrInterface const* other) const;
  /// Calls `visit` with the accessor of each child that the peer knows as one.
  void forEachChild(std::function<void(Accessor&)> const& visit) const;
  /// A reference to the entity is being written or read.
  void noteReference(bool written);
  void* owner() const { return static_cast<PtrInterface*>(kivNotifierEntity()); }
  Site site(Attribute const& attribute) const { return {kivNotifierEntity(), &attribute}; }
  Attribute const* loggedAttribute(AttributeId id) const;

  // Output.
  void kivOnChange(Attribute const& attribute, void const* key) override;
  [[gnu::noinline]] void onAnyChange(Attribute const& attribute, void const* key);
  /// Writes a plain number as it is now. The output has room for it.
  [[gnu::noinline]] void sendNumber(Attribute const& attribute);
  /// The steps of `onAnyChange` for a value of fixed form: confirms the key, then takes the echo,
  /// or writes the value as it is now, or its removal, if it can go at once, and else hands the
  /// change to `sendOrDefer`.
  [[gnu::noinline]] void onFixedChange(NboAttrLog::FixedRoad const& road, void const* key);
  /// Whether the change is the one that the record being applied makes.
  bool isEcho(Attribute const& attribute, void const* key) const;
  void takeEcho();
  [[gnu::noinline]] void sendOrDefer(Attribute const& attribute, void const* key);
  bool muted() const;
  bool hasRoom() const;
  /// Whether a change goes out now: nothing holds, mutes or defers it, and the output has room.
  bool sendsAtOnce() const;
  NboAttrLog::Out& out() const;
  FlowOut& behind();
  void flowOutIs(Ptr<FlowOut> const& flowOut);
  void settleFlowOut();
  bool flushCreation();
  void flushSyncMode(bool resync);
  bool childrenCanSend() const;
  void flush(Attribute const& attribute, Backlog& backlog);
  void stepPass(Attribute const& collection, Backlog& backlog);
  /// Answers false if the record has to wait for an entity that it refers to.
  bool send(Attribute const& attribute, void const* key);
  void write(Attribute const& attribute, void const* key);
  void writeValue(Attribute const& attribute, void const* key, void const* value);
  void writeRemoval(Attribute const& attribute, void const* key);
  void writeChild(Attribute const& attribute, Entity const& child);
  void writeText(Attribute const& attribute, void const* key, String8 const& text);
  void writePiece(Attribute const& attribute, FlowOut::Text& text);
  void writeMarker(Attribute const& collection, AttrTransactionType type, void const* key);
  void writeCreation();
  void sendIfRemoved(Entity const& referent);

  // Input.
  void receive(NboAttrLog::MsgHeader const& header, NboAttrLog::In& in);
  bool receiveShort(AttributeId id, NboAttrLog::In& in);
  void receiveFixed(NboAttrLog::FixedRoad const& road, NboAttrLog::In& in);
  void read(AttributeId id, NboAttrLog::In& in, bool apply);
  void readValue(Attribute const& attribute, NboAttrLog::In& in, bool apply);
  void readRemoval(Attribute const& attribute, NboAttrLog::In& in, bool apply);
  void readChild(Attribute const& attribute, NboAttrLog::In& in, bool apply, std::size_t idAt);
  void readIdList(NboAttrLog::In& in, bool apply);
  void readSyncMode(NboAttrLog::In& in, bool apply);
  void readMarker(AttributeId id, NboAttrLog::In& in);
  /// Answers whether the text is complete now.
  bool readPiece(Attribute const& attribute, Datum const* key, NboAttrLog::In& in, String8& text);
  void createChild(Attribute const& attribute, void const* key, Arguments arguments, EntityId id);
  void bindChild(Entity const& child, EntityId id);
  /// Counts an enumeration's number that is no literal of this side's.
  void countUnknownLiteral(DataType const& enumeration, void const* value);
  void store(Attribute const& attribute, void const* key, void const* value);
  void makeRoomInPass(Attribute const& queue, U32 index);
  void remove(Attribute const& attribute, void const* key);
  void transact(Attribute const& attribute, AttrTransactionType type);
  void markAll(Attribute const& collection, NboAttrLog::KeySet& marks, bool unboundOnly) const;
  void confirm(Attribute const& attribute, void const* key);
  U64 unheardBit(Attribute const& attribute) const;
  void noteEarlyWrite(Attribute const& attribute, void const* key);
  bool wasWrittenEarly(Attribute const& attribute, void const* key) const;
  void noteHeard(Attribute const& attribute);
  bool isOvertaken(Attribute const& attribute, void const* key);
  NboAttrLog::FlowIn& receiving();

  KivType const* type_;
  NboAttrLog::FixedRoads const* roads_;
  Ptr<FlowOut> flowOut_;
  Ptr<NboAttrLog::FlowIn> flowIn_;
  /// Set exactly while `Flags::active` is.
  Echo const* echo_ = nullptr;
  Standing standing_;
  /// The id was assigned on this side.
  bool ownsId_ = false;
  bool announced_ = false;
  /// The side that assigned the id has sent a reference to the entity or to one that it owns.
  bool referenced_ = false;
  bool receiving_ = false;
};

namespace NboAttrLog {
using Accessor = Entity::KivNboAttrLogSa;
}

}  // namespace Kiv
