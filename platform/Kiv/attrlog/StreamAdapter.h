// An observer's place on a connection: its demuxer, its entity id, and its sync mode.
#pragma once

#include <Kiv/Entity.h>
#include <Kiv/attrlog/Wire.h>

namespace Kiv {

namespace MsgChannel {

enum Mode : U32 { idle = 0, receiving = 1, synchronised = 3 };

struct Constrainer {
  /// Groups the accessors of one channel, and shows how far their input has come: `receiving` once
  /// a reference, a child or a text has arrived, `synchronised` after a sync mode.
  class KivEntry : public PtrInterface {
   public:
    Mode mode() const { return mode_; }
    void modeIs(Mode mode) { mode_ = mode; }

   private:
    Mode mode_ = idle;
  };
};

}  // namespace MsgChannel

/// A local change of a read-only copy. The entity has stored it; the peer is not told.
class ReadOnlyException : public Exception {
 public:
  using Exception::Exception;
};

class StreamAdapter : public Entity::NotifieeConst {
 public:
  enum SyncMode : U32 {
    syncModeNone = 0,
    /// The sender's whole state has arrived.
    syncModeSynced = 1,
    /// The sender is about to send everything again.
    syncModeResync = 2,
  };
  /// Raises the range exception for a number that is no mode.
  static SyncMode SyncModeInstance(U32 number) {
    if (number > syncModeResync) throwRangeException("SyncMode");
    return static_cast<SyncMode>(number);
  }

  enum AttrTransactionType : U32 {
    /// The receiver marks every element.
    transactionBegin = 0,
    /// It forgets the marks.
    transactionAbort = 1,
    /// It deletes the elements that are still marked.
    transactionEnd = 2,
    /// It unmarks one element, which cannot be sent yet.
    transactionKeep = 3,
  };

  enum class DeserializationOptions : U32 {};

  bool isStreamAdapter() const override { return true; }

  /// Both are null once the adapter has been detached.
  Ptr<NboAttrLog::Out> nboAttrLogOut() const;
  NboAttrLog::Demuxer* streamDemuxer() const { return demuxer_; }
  EntityId entityId() const { return entityId_; }
  SyncMode syncMode() const { return syncMode_; }
  Ptr<MsgChannel::Constrainer::KivEntry> const& msgChannel() const { return msgChannel_; }

  /// Null once a weakly held entity has died.
  Entity* kivNotifierEntity() const { return const_cast<Entity*>(entity()); }

 protected:
  void msgChannelModeIs(MsgChannel::Mode mode) {
    if (msgChannel_) msgChannel_->modeIs(mode);
  }

  // The mode fills what the observer leaves free. The three behind it are what sending a change
  // reads, and share a cache line with the observer's list link.
  SyncMode syncMode_ = syncModeNone;
  NboAttrLog::Demuxer* demuxer_ = nullptr;
  EntityId entityId_ = NboAttrLog::nullEntityId;
  /// A bit for each logged attribute whose first state is yet to come from the peer.
  U64 unheard_ = 0;
  Ptr<MsgChannel::Constrainer::KivEntry> msgChannel_;
};

}  // namespace Kiv
