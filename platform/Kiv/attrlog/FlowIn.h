// What a peer has begun to send of one entity and not finished. It exists only as long as that.
#pragma once

#include <Kiv/attrlog/KeySet.h>

#include <map>
#include <optional>

namespace Kiv::NboAttrLog {

class FlowIn : public PtrInterface {
 public:
  struct Text {
    std::optional<Datum> key;
    /// The length that the peer announced. Memory is taken only for what has arrived.
    U32 length = 0;
    std::string received;
  };

  bool empty() const { return unconfirmed.empty() && texts.empty() && writtenEarly.empty(); }
  /// The text of that attribute that is half received, or null.
  Text const* parkedText(AttributeId id) const {
    auto const parked = texts.find(id);
    return parked == texts.end() ? nullptr : &parked->second;
  }

  /// For each collection in a full pass: the keys that go at its end unless they are named.
  std::map<AttributeId, KeySet> unconfirmed;
  std::map<AttributeId, Text> texts;
  /// What this side has written, with its keys, while the peer's first state was still on its way.
  /// The peer will take those writes, so its state must not undo them here.
  std::map<AttributeId, KeySet> writtenEarly;
};

}  // namespace Kiv::NboAttrLog
