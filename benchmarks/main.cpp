// lag-benchmark: runs the cases, and then sets each against a floor measured in the same run.
//
// The ratios go to the standard error stream, so that every output format stays intact.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

namespace {

struct Goal {
  char const* name;
  char const* floor;
  double atMost;
};

constexpr Goal goals[] = {
    {"set/observed", "floor/notify", 5},
    {"reflect/set", "floor/notify", 15},
    {"map/1000", "floor/map/1000", 1.5},
    {"map/1000000", "floor/map/1000000", 1.5},
    {"program/10000", "program/10", 1.5},
    {"replicate/memory", "floor/notify", 30},
    {"replicate/socket", "floor/socket", 25},
    {"table/write", "floor/table", 5},
    {"table/read", "floor/table", 5},
    {"replicate/member/memory", "replicate/memory", 1.5},
    {"replicate/member/socket", "replicate/socket", 1.5},
};

/// Passes everything on to the usual reporter, and keeps the rates.
class RatioReporter : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(Context const& context) override { return display_->ReportContext(context); }
  void Finalize() override { display_->Finalize(); }

  void ReportRuns(std::vector<Run> const& runs) override {
    display_->ReportRuns(runs);
    for (Run const& run : runs) {
      auto const rate = run.counters.find("items_per_second");
      bool const counts = run.run_type == Run::RT_Iteration || run.aggregate_name == "median";
      // Of repeated runs, the median comes last.
      if (counts && rate != run.counters.end())
        nanoseconds_[run.run_name.str()] = 1e9 / rate->second;
    }
  }

  void printRatios() const {
    std::fprintf(stderr, "\n%-24s %9s   %-18s %9s %8s %8s\n", "case", "ns/item", "against",
                 "ns/item", "ratio", "at most");
    for (Goal const& goal : goals) {
      if (!nanoseconds_.contains(goal.name) || !nanoseconds_.contains(goal.floor)) continue;
      double const time = nanoseconds_.at(goal.name);
      double const floor = nanoseconds_.at(goal.floor);
      std::fprintf(stderr, "%-24s %9.2f   %-18s %9.2f %8.2f %8.1f%s\n", goal.name, time, goal.floor,
                   floor, time / floor, goal.atMost, time / floor > goal.atMost ? "  MISSED" : "");
    }
  }

 private:
  benchmark::BenchmarkReporter* display_ = benchmark::CreateDefaultDisplayReporter();
  std::map<std::string, double> nanoseconds_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  reporter.printRatios();
}
