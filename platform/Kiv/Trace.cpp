/*
 * Keeps one bit mask of levels per facility name and routes each trace record to the coverage
 * stream, the sink or the standard error stream. Handles and `traceLevelsIs` meet in the same map
 * entry, whichever comes first.
 */
#include <Kiv/Trace.h>

#include <cstdio>
#include <map>

namespace Kiv {
namespace {

struct Tracing {
  std::map<std::string, U32> levels;
  std::function<void(TraceRecord const&)> sink;
};

// Never destroyed: handles point into it, and may be used at exit.
Tracing& tracing() {
  static auto* const instance = new Tracing;
  return *instance;
}

std::string lineOf(TraceRecord const& record) {
  return concatenate(record.facility, "/", std::to_string(record.level), " ", record.location.file,
                     ":", std::to_string(record.location.line), " ", record.message, "\n");
}

}  // namespace

std::ostream* coverageStream_ = nullptr;

void traceLevelsIs(String8 const& facility, U32 levels) {
  tracing().levels[facility.str()] = levels;
}

void traceSinkIs(std::function<void(TraceRecord const&)> sink) { tracing().sink = std::move(sink); }

// The lookup adds a missing facility with mask 0. Map entries do not move, so the pointer sees
// later changes.
TraceHandle::TraceHandle(String8 facility)
    : facility_(std::move(facility)), levels_(&tracing().levels[facility_.str()]) {}

void traceHelper(TraceRecord const& record, bool enabled) {
  if (coverageStream_) *coverageStream_ << lineOf(record);
  if (!enabled) return;
  // Calls a copy, so a sink may replace itself while it runs.
  if (auto const sink = tracing().sink) {
    sink(record);
  } else {
    std::fputs(lineOf(record).c_str(), stderr);
  }
}

}  // namespace Kiv
