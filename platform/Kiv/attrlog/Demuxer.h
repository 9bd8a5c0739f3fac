// One end of a connection: it hands incoming records to accessors, and flushes those that lag.
//
// It knows no transport. Whoever carries the bytes calls `flush`, takes from `out()->pending()`
// what it can, and passes what arrives to `receive`. It owns the accessors, and through them keeps
// the attached entities and their replicas alive. It may live on the stack, so nothing hands out a
// counted reference to it.
#pragma once

#include <Kiv/attrlog/AccessorTable.h>
#include <Kiv/attrlog/In.h>
#include <Kiv/attrlog/Out.h>

#include <map>
#include <vector>

namespace Kiv::NboAttrLog {

/// The two ends must take different roles, so that the entity ids they assign cannot collide.
enum class Role { initiator, acceptor };

class Demuxer : public PtrInterface {
 public:
  using Flags = NotifieeConst::Kiv_BitSet;

  /// `peerName` is for error messages.
  explicit Demuxer(Role role, String8 peerName = "peer",
                   std::size_t capacity = Out::defaultCapacity);
  ~Demuxer() override;

  Ptr<Out> const& out() const { return out_; }
  Ptr<In> const& in() const { return in_; }
  String8 const& peerName() const { return peerName_; }

  /// Replicates `root`, with all that it owns, to the peer.
  ValidPtr<Accessor> attach(Ptr<Entity> const& root, Flags flags = {});

  /// Makes `entity` the replica of the peer's root of the same type and key, when that arrives. It
  /// may hold the state of an earlier connection: what the peer no longer has is removed from it.
  void replicaIs(Ptr<Entity> const& entity, Flags flags = {});
  /// The flags of replicas that the demuxer creates itself, for want of `replicaIs`.
  void replicaFlagsIs(Flags flags) { replicaFlags_ = flags; }
  /// The replicas of the roots that the peer has attached.
  std::vector<Ptr<Entity>> replicas() const;
  /// The one of that type and name, or null while it has not arrived.
  template <class T>
  Ptr<T> replica(Name const& name) const {
    for (auto const& [id, entity] : replicas_) {
      if (Ptr<T> found = dynamicCast<T>(entity); found && found->name() == name) return found;
    }
    return nullptr;
  }

  /// Writes what has been deferred, as far as the output has room.
  void flush();
  /// Whether there are bytes to take, or a flush would write some. What only waits for an entity
  /// that the peer does not know does not count, so a loop on this does not spin.
  bool hasOutput() const;

  /// Applies the records in `bytes`, and keeps an unfinished one for the next call. A record that
  /// fails is reported to the process's exception reporter, and the next one is read. A length
  /// that no record can have closes the demuxer.
  void receive(Bytes bytes);

  /// Detaches everything, for good. The replicas stay as they are.
  void close();
  bool closed() const { return closed_; }

  /// The accessor with that id, or null.
  Accessor* reactor(EntityId id) const { return accessors_.find(id); }
  /// Detaches the accessor with that id. Answers it, or null.
  Ptr<Accessor> reactorDel(EntityId id);
  U32 reactorCount() const { return accessors_.size(); }

  /// Enumeration numbers that were stored though they are no literal.
  U64 unknownEnums() const { return unknownEnums_; }
  void unknownEnumsInc(U64 count) { unknownEnums_ += count; }
  /// Records for an entity or an attribute that this side does not have.
  U64 ignoredRecords() const { return ignoredRecords_; }
  /// Exceptions that were reported while reading or writing records.
  U64 errors() const { return errors_; }

 protected:
  bool isReceiving() const { return receiving_; }

 private:
  friend Accessor;

  struct Expected {
    Ptr<Entity> entity;
    Flags flags;
  };

  EntityId newEntityId();
  void reactorIs(Accessor& accessor) { accessors_.add(accessor); }
  void forget(EntityId id, bool release);
  /// Raises unless a peer may give `id` to `entity` (which is null if it is yet to be created).
  void needBindable(EntityId id, PtrInterface const* entity) const;

  void schedule(FlowOut& flowOut) {
    if (!flowOut.ready_) requeue(flowOut, true);
  }
  void requeue(FlowOut& flowOut, bool ready);
  /// Something happened that may let a waiting reference go.
  void noteNews() { ++news_; }
  bool wakeWaiting();

  std::size_t applyWholeRecords(Bytes bytes);
  /// `record` is what follows the length, at least a header.
  void applyRecord(Bytes record);
  /// Lets go of the accessors that left while the record was applied.
  [[gnu::noinline]] void releaseRetired();
  void applyCreation(AttributeId id);
  void applyRelease();
  void countIgnored() { ++ignoredRecords_; }
  void reportError(EntityId entity, AttributeId attribute);

  Ptr<Out> out_;
  Ptr<In> in_;
  String8 peerName_;
  EntityId nextId_;
  AccessorTable accessors_;
  std::map<EntityId, Ptr<Entity>> replicas_;
  std::vector<Expected> expected_;
  Flags replicaFlags_;

  ListRaw<FlowOut> ready_;
  ListRaw<FlowOut> waiting_;
  std::vector<EntityId> releases_;
  /// Accessors that left while a record was applied. They are let go of once it has been, so that
  /// none dies under the record's feet.
  std::vector<Ptr<Accessor>> retired_;
  U64 news_ = 0;
  U64 newsSeen_ = 0;

  /// The start of a record whose rest has not arrived.
  std::vector<U8> partial_;
  bool receiving_ = false;
  bool flushing_ = false;
  bool closed_ = false;
  U64 unknownEnums_ = 0;
  U64 ignoredRecords_ = 0;
  U64 errors_ = 0;
};

}  // namespace Kiv::NboAttrLog

namespace Kiv {

/// The demuxer that reads from `in`, or null.
inline NboAttrLog::Demuxer* demuxFor(Ptr<NboAttrLog::In const> const& in) {
  return in ? in->demuxer() : nullptr;
}

}  // namespace Kiv
