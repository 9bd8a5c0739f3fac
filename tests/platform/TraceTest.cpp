/*
 * Counts how often a trace argument is formatted, to show that this happens only if the level is
 * enabled or a coverage stream is set.
 */
#include <Kiv/Restore.h>
#include <Kiv/Trace.h>

#include "support/Support.h"

namespace {

struct Costly {
  int& formatted;
  friend std::ostream& operator<<(std::ostream& stream, Costly const& piece) {
    return stream << ++piece.formatted;
  }
};

TEST(Trace, FormatsOnlyForAnEnabledLevelOrForCoverage) {
  std::vector<std::string> captured;
  Kiv::traceSinkIs([&](Kiv::TraceRecord const& record) { captured.emplace_back(record.message); });
  // Sets bit 3 alone, so level 3 is enabled and level 2 is not.
  Kiv::traceLevelsIs("Early", 1 << 3);
  Kiv::TraceHandle const handle("Early");
  int formatted = 0;
  auto const trace = [&](Kiv::TraceHandle const& to, unsigned level) {
    Kiv::trace(to, level, {"file", 7, "function"}, "message ", Costly{formatted});
  };

  trace(handle, 2);
  trace(Kiv::TraceHandle("Other"), 3);
  trace(handle, 3);
  Kiv::traceLevelsIs("Early", 0);
  trace(handle, 3);

  std::ostringstream coverage;
  Kiv::Restore const covering(Kiv::coverageStream_, &coverage);
  trace(handle, 3);
  EXPECT_THAT(captured, testing::ElementsAre("message 1"));
  // The count is 2, so the three dropped traces never formatted their argument.
  EXPECT_EQ(coverage.str(), "Early/3 file:7 message 2\n");
  Kiv::traceSinkIs(nullptr);
}

}  // namespace
