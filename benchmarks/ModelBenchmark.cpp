// The cost of a change within one process, and the memory that the model takes.

#include <Lag/HwLagProgSm.h>

#include <unordered_map>

#include "Measure.h"

namespace Floor {

// The least that a notifying setter can do. Both types are visible outside this file, so that the
// compiler cannot see through the virtual call.
struct Listener {
  virtual ~Listener() = default;
  virtual void onValue() = 0;
};

struct Counting : Listener {
  [[gnu::noinline]] void onValue() override { ++seen; }
  std::size_t seen = 0;
};

struct Subject {
  // An equal value returns before the listener is called, so a caller that wants a notification
  // from each call must keep changing the value. The field starts at 0, so a first call with 1
  // notifies.
  [[gnu::noinline]] void valueIs(Kiv::U32 next) {
    if (value == next) return;
    value = next;
    ++changes;
    // There is no null check: the listener has to be set before the first value that differs.
    listener->onValue();
  }
  Listener* listener = nullptr;
  Kiv::U32 value = 0;
  Kiv::U32 changes = 0;
};

}  // namespace Floor

namespace {

namespace Hw = Hardware::Lag;
using Quilm::IntfId;

void floorNotify(benchmark::State& state) {
  Floor::Counting listener;
  Floor::Subject subject{&listener};
  // Lets the address of the subject escape, so that the compiler must treat its fields as memory
  // that others may read.
  benchmark::DoNotOptimize(subject);
  Kiv::U32 value = 0;
  std::size_t const before = Measure::allocations();
  for ([[maybe_unused]] auto iteration : state) subject.valueIs(++value);
  Measure::report(state, listener.seen, before);
}
BENCHMARK(floorNotify)->Name("floor/notify");

// The fields are initialized in the order of their declaration, before the constructor body runs.
// `group` is taken from `input`, so it must stay below it.
struct ObservedGroup {
  struct Observer : Hw::EthLagGroup::NotifieeConst {
    void onMaxLagIntfs() override { ++seen; }
    std::size_t seen = 0;
  };

  ObservedGroup() {
    observer->notifierIs(group);
    observer->isRegisteredNotifieeIs(true);
  }

  Kiv::Ptr<Hw::Input::Config> input = Hw::Input::configFactory("input");
  Kiv::Ptr<Hw::EthLagGroup> group = input->lagGroupIs("group");
  Kiv::Ptr<Observer> observer = Kiv::make<Observer>();
};

void setObserved(benchmark::State& state) {
  ObservedGroup const observed;
  Kiv::U32 value = 0;
  // Read after the setup, so that the allocations for the group and its observer are not charged
  // to the items.
  std::size_t const before = Measure::allocations();
  // Counting up makes each value differ from the last. The items come from the observer's count,
  // so a set that notified nobody would not be reported as work.
  for ([[maybe_unused]] auto iteration : state) observed.group->maxLagIntfsIs(++value);
  Measure::report(state, observed.observer->seen, before);
}
BENCHMARK(setObserved)->Name("set/observed");

void reflectSet(benchmark::State& state) {
  ObservedGroup const observed;
  Kiv::Ptr<Kiv::GenericIf> const handle = Kiv::handleOf(observed.group);
  // Both values are wrapped before the loop, so the timed part pays for the look-up of the name
  // and the set, not for making handles.
  Kiv::Ptr<Kiv::GenericIf> const values[] = {Kiv::handleOf(1U), Kiv::handleOf(2U)};
  Kiv::String8 const name = "maxLagIntfs";
  unsigned turn = 0;
  std::size_t const before = Measure::allocations();
  for ([[maybe_unused]] auto iteration : state) {
    // `turn` goes 1, 0, 1, so the values set are 2, 1, 2: each differs from the one before. The
    // attribute id is looked up by name in each iteration and is part of the cost.
    handle->attributeOp({handle->attributeId(name), Kiv::GenericIf::AttributeOp::set}, nullptr,
                        values[turn ^= 1]);
  }
  Measure::report(state, observed.observer->seen, before);
}
BENCHMARK(reflectSet)->Name("reflect/set");

/// An item is one member inserted, found and erased. Each round starts with a new `Members`.
template <class Members>
void insertFindErase(benchmark::State& state) {
  auto const ports = Measure::interfaces("Ethernet", static_cast<std::size_t>(state.range(0)));
  std::size_t found = 0;
  std::size_t const before = Measure::allocations();
  for ([[maybe_unused]] auto iteration : state) {
    // Made inside the loop, so building and destroying the container is timed and its allocations
    // are counted, spread over the ports of the round.
    Members members;
    for (IntfId const port : ports) members.insert({port, true, true});
    // The sum keeps the look-ups from being dropped and doubles as the item count. Members go in
    // as collecting, so each one found adds 1: 1000 ports over 3 rounds give 3000.
    for (IntfId const port : ports) found += members.find(port).collecting();
    for (IntfId const port : ports) members.erase(port);
  }
  Measure::report(state, found, before);
}

struct StandardMembers {
  struct Hash {
    std::size_t operator()(IntfId id) const { return id.hash(); }
  };
  void insert(Hw::PortProgType const& member) { map.insert_or_assign(member.intfId(), member); }
  // Dereferences the result without comparing it to end(), so the port must be in the map. The
  // benchmark erases only after all its look-ups.
  Hw::PortProgType find(IntfId port) const { return map.find(port)->second; }
  void erase(IntfId port) { map.erase(port); }
  std::unordered_map<IntfId, Hw::PortProgType, Hash> map;
};
// The argument is appended to the name, giving "floor/map/1000". main.cpp finds its pairs by these
// exact strings and passes over a pair with a name it cannot find, so rename both together.
BENCHMARK(insertFindErase<StandardMembers>)->Name("floor/map")->Arg(1000)->Arg(1000000);

// Offers the same three calls as `StandardMembers`, so that one template drives both and the ratio
// compares only the containers.
struct ModelMembers {
  void insert(Hw::PortProgType const& member) { entity->memberIs(member); }
  Hw::PortProgType find(IntfId port) const { return entity->member(port); }
  void erase(IntfId port) { entity->memberDel(port); }
  Kiv::Ptr<Hw::InitialMember> entity = Hw::initialMemberFactory(IntfId("PortChannel1"));
};
BENCHMARK(insertFindErase<ModelMembers>)->Name("map")->Arg(1000)->Arg(1000000);

/// An item is one flip of a desired member that has reached the programmed record.
void program(benchmark::State& state) {
  auto const channels =
      Measure::interfaces("PortChannel", static_cast<std::size_t>(state.range(0)));
  auto const ports = Measure::interfaces("Ethernet", 8 * channels.size());
  auto const config = Hw::configFactory("config");
  auto const status = Hw::statusFactory("status");
  auto const machine = Hw::lagProgDefaultSmFactory(nullptr, config, status);
  // Eight ports go to each channel: indexes 0 to 7 to the first, 8 to 15 to the second. With 10
  // channels there are 80 ports.
  for (std::size_t index = 0; index < ports.size(); ++index) {
    config->initialMemberIs(channels[index / 8])->memberIs({ports[index], true, false});
  }

  // Takes a channel from the middle and the first of its own ports. With 10 channels that is
  // channels[5] and ports[40], and 40 / 8 is 5 again, so the flip changes a member that exists.
  IntfId const channel = channels[channels.size() / 2];
  IntfId const port = ports[channels.size() / 2 * 8];
  // The setup has already changed this record, so only the growth from here on counts as items.
  Kiv::U32 const changesBefore = status->programmedMember(channel)->changeCount();
  bool distributing = false;
  std::size_t const before = Measure::allocations();
  for ([[maybe_unused]] auto iteration : state) {
    // The setup stored false and the first pass writes true, so each write differs from the stored
    // member.
    config->initialMember(channel)->memberIs({port, true, distributing = !distributing});
  }
  Measure::report(state, status->programmedMember(channel)->changeCount() - changesBefore, before);
}
BENCHMARK(program)->Arg(10)->Arg(10000);

/// Reports what `fill` adds to the heap for each of the ids, buckets and allocator overhead
/// included.
template <class Fill>
void measureBytes(benchmark::State& state, char const* prefix, Fill const& fill) {
  // The ids are made before the first reading, so their own memory is not part of the result.
  auto const ids = Measure::interfaces(prefix, 100000);
  std::size_t bytes = 0;
  for ([[maybe_unused]] auto iteration : state) {
    std::size_t const before = Measure::bytesInUse();
    // The result must still be alive at the second reading, which is why `fill` returns what it
    // built. It is destroyed at the end of the round, before the next round takes its first
    // reading.
    auto const filled = fill(ids);
    bytes = Measure::bytesInUse() - before;
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(ids.size()));
  // `bytes` is overwritten in each round, so this reports the last one. A growth of 6,400,000
  // bytes over the 100,000 ids would show as 64.
  state.counters["bytes_per_item"] = static_cast<double>(bytes) / static_cast<double>(ids.size());
}

void memoryOfMember(benchmark::State& state) {
  measureBytes(state, "Ethernet", [](std::vector<IntfId> const& ports) {
    auto desired = Hw::initialMemberFactory(IntfId("PortChannel1"));
    for (IntfId const port : ports) desired->memberIs({port, true, true});
    return desired;
  });
}
BENCHMARK(memoryOfMember)->Name("memory/member");

/// With its place in the owner's collection.
void memoryOfInitialMember(benchmark::State& state) {
  measureBytes(state, "PortChannel", [](std::vector<IntfId> const& channels) {
    auto config = Hw::configFactory("config");
    for (IntfId const channel : channels) config->initialMemberIs(channel);
    return config;
  });
}
BENCHMARK(memoryOfInitialMember)->Name("memory/initialMember");

}  // namespace
