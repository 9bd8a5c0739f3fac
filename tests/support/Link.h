// Both ends of a connection in one process. Bytes move only when the test moves them.
#pragma once

#include <Kiv/attrlog/Demuxer.h>

#include <algorithm>
#include <limits>

namespace Support {

struct Link {
  using Demuxer = Kiv::NboAttrLog::Demuxer;

  explicit Link(std::size_t capacity = Kiv::NboAttrLog::Out::defaultCapacity)
      : near(Kiv::NboAttrLog::Role::initiator, "far", capacity),
        far(Kiv::NboAttrLog::Role::acceptor, "near", capacity) {}

  /// Flushes `from`, and carries at most `limit` of its bytes to `to`.
  static void carry(Demuxer& from, Demuxer& to,
                    std::size_t limit = std::numeric_limits<std::size_t>::max()) {
    from.flush();
    auto const pending = from.out()->pending();
    std::vector<Kiv::U8> const bytes(pending.begin(),
                                     pending.begin() + std::min(limit, pending.size()));
    from.out()->consume(bytes.size());
    to.receive(bytes);
  }

  /// The entities of the demuxer's accessors, in the order of their ids.
  static std::vector<Kiv::Entity*> entitiesOf(Demuxer const& demuxer) {
    std::vector<Kiv::Entity*> entities;
    for (Kiv::EntityId id = 3; entities.size() < demuxer.reactorCount(); id += 2) {
      if (auto const* const accessor = demuxer.reactor(id)) {
        entities.push_back(accessor->kivNotifierEntity());
      }
    }
    return entities;
  }

  /// Carries bytes both ways until neither end has any.
  void drain() {
    while (near.hasOutput() || far.hasOutput()) {
      carry(near, far);
      carry(far, near);
    }
  }

  Demuxer near;
  Demuxer far;
};

}  // namespace Support
