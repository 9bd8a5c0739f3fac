/*
 * Replaces the global operator new with one that counts its calls, so that a case can read the
 * counter before its loop and have `report` divide the growth by the items done. Heap size comes
 * from the allocator's own statistics instead. The counter only rises, so a reading has meaning
 * only as a difference.
 */
#include "Measure.h"

#include <malloc.h>

#include <cstdlib>
#include <new>

namespace {
std::size_t allocationCount = 0;
}

// None is inlined, or the compiler would see `malloc` paired with `delete`.
[[gnu::noinline]] void* operator new(std::size_t size) {
  ++allocationCount;
  if (void* const memory = std::malloc(size)) return memory;
  throw std::bad_alloc();
}

[[gnu::noinline]] void operator delete(void* memory) noexcept { std::free(memory); }
[[gnu::noinline]] void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace Measure {

std::size_t allocations() { return allocationCount; }

std::size_t bytesInUse() {
  auto const usage = mallinfo2();
  return usage.uordblks + usage.hblkhd;
}

std::vector<Quilm::IntfId> interfaces(char const* prefix, std::size_t count) {
  std::vector<Quilm::IntfId> ids;
  for (std::size_t number = 1; number <= count; ++number) {
    ids.emplace_back(Kiv::format("%s%zu", prefix, number));
  }
  return ids;
}

void report(benchmark::State& state, std::size_t items, std::size_t allocationsBefore) {
  auto const allocated = static_cast<double>(allocations() - allocationsBefore);
  // Keeps the division below from a zero divisor; a case that did nothing fails instead of showing
  // a rate.
  if (items == 0) return state.SkipWithError("no work arrived");
  state.SetItemsProcessed(static_cast<std::int64_t>(items));
  state.counters["allocations_per_item"] = allocated / static_cast<double>(items);
}

}  // namespace Measure
