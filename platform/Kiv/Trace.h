// Named trace facilities, with levels from 0 to 9. All levels are off until a caller sets them.
#pragma once

#include <Kiv/String.h>

#include <functional>
#include <sstream>

namespace Kiv {

/// Where a trace statement says that it stands.
struct TraceLocation {
  std::string_view file;
  int line = 0;
  std::string_view function;
};

struct TraceRecord {
  std::string_view facility;
  unsigned level = 0;
  TraceLocation location;
  std::string_view message;
};

/// Switches on the levels whose bits are set in `levels`, and the others off.
/// The facility need not exist yet.
void traceLevelsIs(String8 const& facility, U32 levels);
inline constexpr U32 allTraceLevels = 0x3ff;

/// Captures the records of enabled levels. With no sink, they go to the standard error stream.
void traceSinkIs(std::function<void(TraceRecord const&)> sink);

/// While set, receives a line for every trace statement that is reached, enabled or not.
extern std::ostream* coverageStream_;

class TraceHandle {
 public:
  explicit TraceHandle(String8 facility);

  String8 const& facility() const { return facility_; }
  bool enabled(unsigned level) const { return (*levels_ >> level) & 1; }

 private:
  String8 facility_;
  U32 const* levels_;
};

void traceHelper(TraceRecord const& record, bool enabled);

/// Streams the pieces into one message, but only if someone will see it.
template <class... Pieces>
void trace(TraceHandle const& handle, unsigned level, TraceLocation const& location,
           Pieces const&... pieces) {
  if (!handle.enabled(level) && !coverageStream_) return;
  std::ostringstream message;
  (message << ... << pieces);
  traceHelper({handle.facility(), level, location, message.str()}, handle.enabled(level));
}

/// The trace statements of one file: its facility, and the file's name as its traces give it.
/// A statement's `line` identifies it to those who filter traces, and stays when code moves.
struct Tracer {
  TraceHandle const& (*handle)();
  std::string_view file;

  template <class... Pieces>
  void operator()(unsigned level, int line, std::string_view function,
                  Pieces const&... pieces) const {
    trace(handle(), level, {file, line, function}, pieces...);
  }
};

}  // namespace Kiv
