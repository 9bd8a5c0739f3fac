/*
 * Sorts what one peer is still owed of an entity into what can go out now and what waits for an
 * entity that the peer does not know. A change marks an attribute or key dirty, markWaiting sets
 * it aside, and retryWaiting turns all that was set aside dirty again.
 */
#include <Kiv/attrlog/FlowOut.h>

#include <algorithm>

namespace Kiv::NboAttrLog {

bool FlowOut::blocked() const {
  return std::any_of(backlogs_.begin(), backlogs_.end(), [](auto const& entry) {
    return entry.second.waiting || !entry.second.waitingKeys.empty();
  });
}

bool FlowOut::canSend() const {
  return std::any_of(backlogs_.begin(), backlogs_.end(),
                     [](auto const& entry) { return entry.second.canSend(); });
}

bool FlowOut::isDirty(Attribute const& collection, Datum const& key) const {
  auto const found = backlogs_.find(collection.id);
  return found != backlogs_.end() &&
         (found->second.dirtyKeys.contains(key) || found->second.waitingKeys.contains(key));
}

void FlowOut::markDirty(Attribute const& attribute, void const* key) {
  Backlog& backlog = backlogs_[attribute.id];
  // A queue's indexes follow from the order of its changes, so single keys would not rebuild it.
  if (!key || attribute.kind == AttributeKind::queue) {
    backlog.dirty = true;
    backlog.waiting = false;
    return;
  }
  Datum const changed(*attribute.key, key);
  backlog.dirtyKeys.add(changed);
  // Left in both sets, the key would go out now and once more after the next retryWaiting.
  backlog.waitingKeys.remove(changed);
}

void FlowOut::markWaiting(Attribute const& attribute, void const* key) {
  Backlog& backlog = backlogs_[attribute.id];
  if (key) {
    backlog.waitingKeys.add(Datum(*attribute.key, key));
  } else {
    backlog.waiting = true;
  }
}

void FlowOut::retryWaiting() {
  for (auto& [id, backlog] : backlogs_) {
    if (std::exchange(backlog.waiting, false)) backlog.dirty = true;
    while (!backlog.waitingKeys.empty()) backlog.dirtyKeys.add(backlog.waitingKeys.take());
  }
}

}  // namespace Kiv::NboAttrLog
