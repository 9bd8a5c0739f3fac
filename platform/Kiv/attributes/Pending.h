// What an observer that waits for its activity reports of a collection when the activity runs.
#pragma once

#include <Kiv/Types.h>

namespace Kiv {

enum class PendingReport : U8 {
  none,
  /// The one waiting key, with its key.
  key,
  /// One change of the whole collection.
  whole,
};

/// One waiting key is reported with its key; two or more, or a change of the whole collection, go
/// as one change of the collection.
constexpr PendingReport pendingReport(U8 count, bool whole) {
  if (whole || count > 1) return PendingReport::whole;
  return count == 1 ? PendingReport::key : PendingReport::none;
}

}  // namespace Kiv
