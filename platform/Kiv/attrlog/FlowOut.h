// What one peer has not been sent yet of one entity. It exists only while the accessor is behind.
//
// It holds keys and not values: what goes out later is the state at that time, so any number of
// changes to one key cost one record. A full buffer can delay a change but never lose it.
#pragma once

#include <Kiv/attrlog/KeySet.h>
#include <Kiv/attrlog/StreamAdapter.h>

#include <map>
#include <optional>

namespace Kiv::NboAttrLog {

class FlowOut : public PtrInterface, public ListLink<FlowOut> {
 public:
  /// A text of which some pieces have gone out. It is finished before its successor is begun.
  struct Text {
    std::optional<Datum> key;
    String8 text;
    std::size_t sent = 0;
  };

  /// What is outstanding of one attribute.
  struct Backlog {
    /// The value is to be sent; for a collection, a full pass is to be made.
    bool dirty = false;
    /// The value refers to an entity that the peer does not know yet.
    bool waiting = false;
    /// The open pass is to be abandoned for a fresh one.
    bool abortDue = false;
    /// The bookmark of the open pass.
    std::unique_ptr<Cursor> pass;
    KeySet dirtyKeys;
    KeySet waitingKeys;
    std::unique_ptr<Text> text;

    bool canSend() const { return dirty || pass || text || !dirtyKeys.empty(); }
    bool empty() const { return !canSend() && !waiting && waitingKeys.empty(); }
  };

  explicit FlowOut(Entity::KivNboAttrLogSa& accessor) : accessor_(&accessor) {}

  /// Whether anything is outstanding, sendable or not.
  bool hasDirtyAttributes() const { return attrId() != 0; }
  /// The lowest attribute id that is outstanding, or 0.
  AttributeId attrId() const { return backlogs_.empty() ? 0 : backlogs_.begin()->first; }
  /// Whether something waits for an entity that the peer does not know.
  bool blocked() const;
  /// Whether a change of the key waits to be sent.
  bool isDirty(Attribute const& collection, Datum const& key) const;

 private:
  friend class Entity::KivNboAttrLogSa;
  friend class Demuxer;

  /// `key` is null for the attribute as a whole.
  void markDirty(Attribute const& attribute, void const* key);
  void markWaiting(Attribute const& attribute, void const* key);
  void retryWaiting();
  bool canSend() const;

  Entity::KivNboAttrLogSa* accessor_;
  /// By attribute id. The creation record and the sync mode stand here under theirs.
  std::map<AttributeId, Backlog> backlogs_;
  /// The mode that is due. The accessor's own may be overwritten by the peer's meanwhile.
  StreamAdapter::SyncMode syncMode_ = StreamAdapter::syncModeNone;
  /// The demuxer's count of news when the waiting were last tried.
  U64 newsSeen_ = 0;
  bool ready_ = false;
};

}  // namespace Kiv::NboAttrLog
