// What the benchmarks share. Every case reports items per second; main.cpp turns those into ratios.
#pragma once

#include <Quilm/IntfId.h>
#include <benchmark/benchmark.h>

#include <vector>

namespace Measure {

/// The calls of `operator new` in this process so far.
std::size_t allocations();
/// The bytes that the allocator has handed out, with its own overhead.
std::size_t bytesInUse();

/// `count` ids, numbered from 1 behind the prefix.
std::vector<Quilm::IntfId> interfaces(char const* prefix, std::size_t count);

/// Reports the items that were really done, and the allocations for each since `allocationsBefore`.
void report(benchmark::State& state, std::size_t items, std::size_t allocationsBefore);

}  // namespace Measure
