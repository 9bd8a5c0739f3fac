// The cost of writing one record to a shared table, and of a reader's look-up.

#include <Drelk/DrelkReader.h>
#include <Kiv/Dir.h>
#include <Lag/DrelkLacpState.h>
#include <unistd.h>

#include "Measure.h"

namespace {

using Drelk::Lacp::LacpPacketState;

constexpr std::size_t portCount = 1000;

std::vector<LacpPacketState> recordsOfAllPorts() {
  auto const ports = Measure::interfaces("Ethernet", portCount);
  // Each record is constructed from a port id alone.
  return {ports.begin(), ports.end()};
}

/// Calls `visit` with the record of each port in turn, again and again.
void forEachPort(benchmark::State& state, auto const& visit) {
  std::vector<LacpPacketState> const records = recordsOfAllPorts();
  std::size_t const before = Measure::allocations();
  // Each pass counts as 1000 iterations, so `iterations()` is the number of records visited and
  // can serve as the item count: 3 passes give 3000.
  while (state.KeepRunningBatch(portCount)) {
    for (LacpPacketState const& record : records) visit(record);
  }
  Measure::report(state, static_cast<std::size_t>(state.iterations()), before);
}

constexpr std::size_t floorSlots = 1024;

[[gnu::noinline]] void copyToSlot(LacpPacketState* slots, LacpPacketState const& record) {
  // The remainder is at most 1023, which fits the `floorSlots` elements that `floorTable`
  // allocates. Keys that share a slot overwrite each other, as nothing here resolves collisions.
  slots[record.key().hash() % floorSlots] = record;
}

void floorTable(benchmark::State& state) {
  std::vector<LacpPacketState> slots(floorSlots);
  benchmark::DoNotOptimize(slots.data());
  forEachPort(state, [&](LacpPacketState const& record) { copyToSlot(slots.data(), record); });
  benchmark::ClobberMemory();
}
BENCHMARK(floorTable)->Name("floor/table");

struct SharedTable {
  SharedTable() {
    // The constructor writes all the records once. `tableWrite` then replaces entries that exist,
    // and `tableRead` can expect to find every key.
    dir->entityIs(entity);
    for (LacpPacketState const& record : recordsOfAllPorts()) entity->packetStateIs(record);
  }

  // The process id in the name keeps two runs at the same time apart.
  Kiv::Ptr<Kiv::Dir> dir = Kiv::make<Kiv::Dir>(Kiv::format("benchmark%d", getpid()));
  Kiv::Ptr<Drelk::Lacp::LacpState> entity = Drelk::Lacp::lacpStateFactory("lacp");
};

void tableWrite(benchmark::State& state) {
  SharedTable const table;
  forEachPort(state, [&](LacpPacketState const& record) { table.entity->packetStateIs(record); });
}
BENCHMARK(tableWrite)->Name("table/write");

void tableRead(benchmark::State& state) {
  SharedTable const table;
  // Opened before the loop, so that only the look-ups are timed.
  Drelk::DrelkReader<LacpPacketState> const reader(table.entity->packetState().path());
  forEachPort(state, [&](LacpPacketState const& record) {
    auto found = reader.lookup(record.key());
    // A miss fails the case, so a fast but empty look-up cannot pass for a good result.
    if (!found) state.SkipWithError("a record is missing");
    benchmark::DoNotOptimize(found);
  });
}
BENCHMARK(tableRead)->Name("table/read");

}  // namespace
