// The queue, on the activity history of a port-channel: its indexes, its walks, and its replicas.

#include <Lag/Lag.h>

#include <random>

#include "support/Link.h"
#include "support/Support.h"

namespace {

using namespace Support;
using Kiv::U32;
using testing::ElementsAre;
using testing::IsEmpty;
using History = Lag::EthLagIntfDebugStatus;
using Record = Lag::DebugMemberActiveTime;
using Indexes = std::vector<U32>;
using Op = Kiv::GenericIf::AttributeOp;

constexpr U32 top = 0xffffffff;

Record record(double time) { return {port(1), time, true}; }

void enqueue(History& history, unsigned count) {
  for (unsigned each = 0; each < count; ++each) history.debugMemberActiveCountEnq(record(each));
}

Kiv::Ptr<History> historyOf(U32 first, unsigned count) {
  auto history = Kiv::make<History>(channel(1));
  history->debugMemberActiveCountMetadataIs({first, first});
  enqueue(*history, count);
  return history;
}

Indexes indexesFrom(History::DebugMemberActiveCountCollection::Iterator const& at) {
  Indexes indexes;
  for (auto const& element : at) indexes.push_back(element.key());
  return indexes;
}

Indexes indexesOf(History const& history) {
  return indexesFrom(history.debugMemberActiveCountIterator());
}

Indexes boundsOf(History const& history) {
  auto const metadata = history.debugMemberActiveCountMetadata();
  return {metadata.firstIndex, metadata.nextIndex};
}

std::string changeOf(U32 index) { return Kiv::format("debugMemberActiveCount[%u]", index).str(); }

using Step = std::function<void(History&)>;

Step put(U32 index) {
  return [=](History& history) { history.debugMemberActiveCountIs(index, record(-1)); };
}
Step del(U32 index) {
  return [=](History& history) { history.debugMemberActiveCountDel(index); };
}
Step bound(U32 first, U32 next) {
  return [=](History& history) { history.debugMemberActiveCountMetadataIs({first, next}); };
}
void enq(History& history) { enqueue(history, 1); }
void deq(History& history) { history.debugMemberActiveCountDeq(); }

TEST(Queue, KeepsItsElementsInCircularOrderBetweenItsIndexes) {
  struct Case {
    char const* name;
    U32 first;
    unsigned count;
    std::vector<Step> steps;
    Indexes elements;
    Indexes bounds;
  };
  Case const cases[] = {
      {"dequeue", 0, 3, {deq}, {1, 2}, {1, 3}},
      {"emptied, it counts on", 0, 2, {deq, deq, deq, enq}, {2}, {2, 3}},
      {"write to an empty one", 0, 0, {put(7)}, {7}, {7, 8}},
      {"write in front", 0, 0, {put(7), put(3), put(5)}, {3, 5, 7}, {3, 8}},
      {"write far behind", 0, 1, {put(top - 5), enq}, {0, top - 5, top - 4}, {0, top - 3}},
      {"write below the next index", 9, 0, {put(2), put(4), enq}, {2, 4, 9}, {2, 10}},
      {"the tail's index is used again", 0, 3, {del(2), enq}, {0, 1, 2}, {0, 3}},
      {"another's is not", 0, 3, {del(1), enq}, {0, 2, 3}, {0, 4}},
      {"next index short of the tail", 4, 2, {bound(4, 3)}, {4, 5}, {4, 6}},
      {"and then a write", 4, 2, {bound(4, 3), put(1), enq}, {1, 4, 5, 6}, {1, 7}},
      {"first index on another element", 0, 3, {bound(1, 3), del(1)}, {0, 2}, {1, 3}},
      {"first index on no element", 4, 2, {bound(2, 6), del(2)}, {4, 5}, {2, 6}},
      {"the last index", 0, 0, {bound(5, top), enq, enq}, {top, 0}, {top, 1}},
      {"dequeue across the wrap", top, 3, {deq}, {0, 1}, {0, 2}},
      {"tail deleted across the wrap", top, 2, {del(0), enq}, {top, 0}, {top, 1}},
      {"write into a wrapped one", top, 3, {del(0), put(0)}, {top, 0, 1}, {top, 2}},
      {"write behind it", top, 1, {put(5), put(2)}, {top, 2, 5}, {top, 6}},
      {"write in front of it", top, 2, {put(top - 3)}, {top - 3, top, 0}, {top - 3, 1}},
      {"next index short of a wrapped tail", top, 3, {bound(top, 1)}, {top, 0, 1}, {top, 2}},
      {"and then an enqueue", top, 3, {bound(top, 1), enq}, {top, 0, 1, 2}, {top, 3}},
      {"next index inside a wrapped queue", top, 3, {bound(top, 0), enq}, {top, 0, 1, 2}, {top, 3}},
      {"stale ones in front of a wrapped queue",
       top - 5,
       2,
       {bound(top - 1, 1), enq},
       {top - 5, top - 4, 1},
       {top - 1, 2}},
  };
  for (Case const& each : cases) {
    SCOPED_TRACE(each.name);
    auto const history = historyOf(each.first, each.count);
    for (Step const& step : each.steps) step(*history);
    EXPECT_EQ(indexesOf(*history), each.elements);
    EXPECT_EQ(boundsOf(*history), each.bounds);
  }
}

TEST(Queue, WalkGoesOnBehindItsIndexWhateverHasChanged) {
  struct Case {
    char const* name;
    U32 first;
    unsigned stepsTaken;
    std::vector<Step> steps;
    Indexes rest;
  };
  Case const cases[] = {
      {"own element deleted", 5, 1, {del(6)}, {7, 8}},
      {"overtaken by the head", 5, 0, {deq, deq}, {7, 8}},
      {"by a distant head", 5, 0, {put(top - 9), deq, deq, deq, deq}, {top - 9}},
      {"appended behind the tail", 5, 3, {enq}, {9}},
      {"emptied and refilled", 5, 1, {deq, deq, deq, deq, enq}, {9}},
      {"at the tail, a new head", 5, 3, {put(2)}, {}},
      {"at a deleted tail, a new head", 5, 3, {del(8), put(2)}, {}},
      {"at a deleted tail, a later head", 5, 3, {del(8), deq}, {}},
      {"head deleted before the wrap", top - 1, 0, {deq}, {top, 0, 1}},
      {"overtaken across the wrap", top - 1, 0, {deq, deq, deq}, {1}},
      {"at a deleted wrapped tail", top - 1, 3, {del(1)}, {}},
      {"there, a new head", top - 1, 3, {del(1), put(top - 4)}, {}},
  };
  for (Case const& each : cases) {
    SCOPED_TRACE(each.name);
    auto const history = historyOf(each.first, 4);
    auto at = history->debugMemberActiveCountIterator();
    for (unsigned step = 0; step < each.stepsTaken; ++step) ++at;
    for (Step const& step : each.steps) step(*history);
    EXPECT_EQ(indexesFrom(++at), each.rest);
  }
}

TEST(Queue, RemovalAnswersAndNotifiesTheElementThatWent) {
  auto const history = historyOf(top - 2, 5);
  history->debugMemberActiveCountMetadataIs({top - 7, 2});
  auto const changes = observe<Changes>(history);

  EXPECT_EQ(history->debugMemberActiveCountDeq(), record(0));
  history->debugMemberActiveCountDelAll();
  EXPECT_THAT(changes->take(), ElementsAre(changeOf(top - 2), changeOf(top - 1), changeOf(top),
                                           changeOf(0), changeOf(1)));

  EXPECT_EQ(history->debugMemberActiveCountDeq(), Record());
  EXPECT_EQ(history->debugMemberActiveCountDel(2), Record());
  EXPECT_THAT(changes->take(), IsEmpty());
  EXPECT_EQ(history->changeCount(), 10U);
}

TEST(Queue, FullIndexSpaceRefusesAnAppendAndChangesNothing) {
  auto const history = historyOf(0, 0);
  history->debugMemberActiveCountMetadataIs({0, top});
  auto const changes = observe<Changes>(history);
  for (Step const& step : {Step(enq), put(top)}) {
    EXPECT_THAT([&] { step(*history); }, raises<Kiv::RangeException>("linkqueue index space full"));
  }
  EXPECT_THAT(indexesOf(*history), IsEmpty());
  EXPECT_THAT(changes->take(), IsEmpty());
  EXPECT_EQ(history->changeCount(), 0U);
}

TEST(Queue, EqualWriteIsAChangeUnlessItsIndexIsBelowTheCount) {
  auto const history = historyOf(1, 2);
  auto const changes = observe<Changes>(history);
  history->debugMemberActiveCountIs(1, record(0));
  history->debugMemberActiveCountIs(2, record(1));
  history->debugMemberActiveCountMetadataIs({1, 3});
  EXPECT_THAT(changes->take(), ElementsAre(changeOf(2), "debugMemberActiveCountMetadata"));
  EXPECT_EQ(history->changeCount(), 3U) << "metadata is never a change";
}

TEST(Queue, LongOneIsDestroyedWithoutRecursion) {
  EXPECT_EQ(historyOf(0, 200'000)->debugMemberActiveCountCount(), 200'000U);
}

TEST(Queue, ReflectionOffersTheElementsAndHidesTheMetadata) {
  auto const history = historyOf(top, 0);
  auto const handle = Kiv::handleOf(history);
  std::vector<Kiv::AttributeId> reported;
  handle->watcherIs([&](Kiv::AttributeId id, auto const&) { reported.push_back(id); });
  auto const run = [&](Op::OpId op, Kiv::Ptr<Kiv::GenericIf> const& value = nullptr) {
    return handle->attributeOp({261, op}, nullptr, value);
  };

  EXPECT_EQ(Kiv::valueOf<U32>(run(Op::version)), 0U);
  run(Op::enqueue, Kiv::handleOf(record(4)));
  EXPECT_EQ(Kiv::valueOf<Record>(run(Op::dequeue)), record(4));
  EXPECT_EQ(Kiv::valueOf<U32>(run(Op::version)), 2U);
  EXPECT_THAT([&] { run(Op::enqueue); },
              raises<Kiv::GenericIf::TypeException>("debugMemberActiveCount"));

  history->debugMemberActiveCountMetadataIs({7, 7});
  EXPECT_THAT(reported, ElementsAre(261, 261));
  EXPECT_THROW(handle->attributeOp({260, Op::get}, nullptr, nullptr), Kiv::GenericIf::Error);
  EXPECT_TRUE(history->attributeString(260).empty());
}

void expectSame(History const& replica, History const& original) {
  EXPECT_EQ(indexesOf(replica), indexesOf(original));
  EXPECT_EQ(boundsOf(replica), boundsOf(original));
  for (auto const& element : original.debugMemberActiveCountIterator()) {
    EXPECT_EQ(replica.debugMemberActiveCount(element.key()), element.value());
  }
}

/// A link whose output is full after every record.
constexpr std::size_t oneRecord = 1;

TEST(QueueLog, FullPassSweepsWhatTheSenderLacksAndSendsNothingBack) {
  Reports reports;
  auto const history = historyOf(2, 3);
  history->debugMemberActiveCountDel(3);
  auto const replica = historyOf(1, 3);
  Link link;
  link.near.attach(history);
  link.far.replicaIs(replica);
  Link::carry(link.near, link.far);
  expectSame(*replica, *history);
  EXPECT_FALSE(link.far.hasOutput());
}

TEST(QueueLog, PassThatIsInterruptedAnywhereLosesNoChange) {
  std::vector<Step> const changes[] = {
      {deq},    {deq, deq, deq}, {put(top - 2)}, {put(top - 3)}, {del(top), del(0)},
      {del(2)}, {enq, enq},
  };
  for (auto const& steps : changes) {
    for (unsigned records = 0; records < 14; ++records) {
      SCOPED_TRACE(testing::Message() << "row " << &steps - changes << " after " << records);
      Reports reports;
      auto const history = historyOf(top - 2, 6);
      auto const replica = historyOf(top - 6, 3);
      Link link(oneRecord);
      link.near.attach(history);
      link.far.replicaIs(replica);
      for (unsigned sent = 0; sent < records; ++sent) Link::carry(link.near, link.far);

      for (Step const& step : steps) step(*history);
      auto const seen = observe<Changes>(replica);
      while (link.near.hasOutput()) {
        Link::carry(link.near, link.far);
        // Not even for a moment may the replica drop an element that is alive.
        auto const told = seen->take();
        for (U32 const index : indexesOf(*history)) {
          if (replica->debugMemberActiveCountHas(index)) continue;
          EXPECT_THAT(told, testing::Not(testing::Contains(changeOf(index))));
        }
      }
      expectSame(*replica, *history);
    }
  }
}

TEST(QueueLog, ReplicaFollowsRandomChangesAcrossTheWrap) {
  for (unsigned seed = 0; seed < 100 && !HasFailure(); ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    Reports reports;
    U32 const origin = top - 30;
    auto const history = historyOf(top - random() % 12, 0);
    auto const replica = historyOf(top - random() % 12, random() % 16);
    Link link(seed % 2 ? oneRecord : 300);
    link.near.attach(history);
    link.far.replicaIs(replica);

    for (unsigned round = 0; round < 80; ++round) {
      Step const steps[] = {enq, enq, enq, deq, del(top - 15 + random() % 30)};
      steps[random() % std::size(steps)](*history);
      // A write near the elements, but never across a wrap that the queue does not span.
      Indexes const before = indexesOf(*history);
      if (!before.empty() && before.front() - origin > 2 && random() % 4 == 0) {
        U32 const index = before.front() - 2 + random() % (before.back() - before.front() + 5);
        bool const crossesWrap = index - origin > 30 ? before.back() >= origin : before[0] < origin;
        if (!crossesWrap) put(index)(*history);
      }
      Indexes const indexes = indexesOf(*history);
      EXPECT_EQ(indexes.size(), history->debugMemberActiveCountCount());
      EXPECT_TRUE(std::ranges::is_sorted(indexes, {}, [&](U32 index) { return index - origin; }));

      for (auto turns = random() % 4; turns > 0; --turns) Link::carry(link.near, link.far);
      if (!link.near.hasOutput()) expectSame(*replica, *history);
    }
    link.drain();
    expectSame(*replica, *history);
  }
}

}  // namespace
