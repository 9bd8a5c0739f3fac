#include <Lag/HwLag.h>

#include "support/Support.h"

namespace {

namespace Hw = Hardware::Lag;
using Kiv::Ptr;
using testing::ElementsAre;
using testing::IsEmpty;
using namespace Support;

using Action = std::function<void()>;

/// Runs its action on each change of `maxLagIntfs`, and another when the last reference goes.
struct GroupObserver : Hw::EthLagGroup::NotifieeConst {
  explicit GroupObserver(Action onChange = [] {}) : onChange(std::move(onChange)) {}
  void onMaxLagIntfs() override { onChange(); }
  void onZeroReferences() override { onZero(); }
  void onNotificationException(Kiv::AttributeId id) override { failures.push_back(id); }

  Action onChange;
  Action onZero = [] {};
  std::vector<Kiv::AttributeId> failures;
};

struct Notifiee : testing::Test {
  Ptr<GroupObserver> signer(char mark) {
    return observe<GroupObserver>(group, [this, mark] { marks += mark; });
  }
  /// The marks of those who hear of a change.
  std::string told() {
    group->maxLagIntfsIs(group->maxLagIntfs() + 1);
    return std::exchange(marks, {});
  }

  Ptr<Hw::EthLagGroup> group = Kiv::make<Hw::EthLagGroup>("pool");
  std::string marks;
};

TEST_F(Notifiee, HearsInOrderOfRegistrationWhileBoundRegisteredAndSwitchedOn) {
  auto a = signer('a');
  auto const b = signer('b');
  a->notifierIs(group);
  EXPECT_EQ(told(), "ab");
  EXPECT_EQ(a->name(), "pool");

  a->hasNotificationActiveIs(false);
  EXPECT_EQ(told(), "b");
  a->hasNotificationActiveIs(true);
  EXPECT_EQ(told(), "ba");

  b->notifierIs(Hw::statusFactory("foreign"));
  EXPECT_FALSE(b->notifier());
  EXPECT_EQ(b->name(), "");
  EXPECT_EQ(told(), "a");
  b->notifierIs(group);
  EXPECT_EQ(told(), "ab");

  b->isRegisteredNotifieeIs(false);
  b->hasNotificationActiveIs(false);
  b->hasNotificationActiveIs(true);
  a = nullptr;
  EXPECT_EQ(told(), "");
}

TEST_F(Notifiee, WalkPassesOverTheDroppedAndTheNewlyAddedHoweverManyThereAre) {
  for (std::string const others : {"", "c", "cdefgh"}) {
    Ptr<GroupObserver> dropped;
    Ptr<GroupObserver> late;
    Ptr<GroupObserver> first;
    first = observe<GroupObserver>(group, [&] {
      dropped = first = nullptr;
      late = signer('z');
    });
    if (!others.empty()) dropped = signer('b');
    std::vector<Ptr<GroupObserver>> kept;
    for (char const mark : others) kept.push_back(signer(mark));
    EXPECT_EQ(told(), others);
    EXPECT_EQ(told(), others + 'z');
  }
}

TEST_F(Notifiee, ExceptionGoesToItsOwnObserverAndTheChangeStands) {
  Action const fail = [] { throw std::runtime_error("no"); };
  auto const thrower = observe<GroupObserver>(group, fail);
  thrower->onZero = fail;
  thrower->isWeakReferenceIs(true);
  auto next = signer('a');
  EXPECT_EQ(told(), "a");
  EXPECT_EQ(group->maxLagIntfs(), 1U);
  next = nullptr;
  group = nullptr;
  EXPECT_THAT(thrower->failures, ElementsAre(258, 5));
}

TEST_F(Notifiee, WeakObserverCountsNothingAndIsUnboundWhenItsEntityDies) {
  for (bool const registered : {true, false}) {
    auto other = Kiv::make<Hw::EthLagGroup>("other");
    auto const observer = signer('a');
    observer->isWeakReferenceIs(true);
    observer->isRegisteredNotifieeIs(registered);
    observer->notifierIs(other);
    EXPECT_EQ(group->references(), 1U);
    EXPECT_EQ(other->references(), 1U);
    other = nullptr;
    EXPECT_FALSE(observer->notifier());
    observer->notifierIs(group);
    EXPECT_EQ(told(), registered ? "a" : "");
  }
}

TEST_F(Notifiee, ReferenceTakenAtZeroNeitherDestroysTwiceNorDangles) {
  Ptr<Hw::EthLagGroup const> kept;
  int calls = 0;
  auto const observer = signer('a');
  observer->isWeakReferenceIs(true);
  observer->onZero = [&] {
    auto const passing = observer->notifier();
    if (++calls == 1) kept = passing;
  };
  group = nullptr;
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->name(), "pool");
  kept = nullptr;
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(observer->notifier());
}

TEST_F(Notifiee, LeavesItsOldEntityBeforeThatDiesWithItsHold) {
  auto const observer = signer('a');
  observer->onZero = [] { ADD_FAILURE() << "still in the old entity's list"; };
  group = Kiv::make<Hw::EthLagGroup>("next");
  observer->notifierIs(group);
  EXPECT_EQ(told(), "a");
}

TEST_F(Notifiee, ZombieIsUnlinkedWhenItIsFreed) {
  auto zombie = signer('a');
  zombie->kivDoZombieReactors(true);
  EXPECT_EQ(told(), "");
  zombie->kivDoZombieReactors(false);
  EXPECT_EQ(told(), "a");
  zombie->kivMarkedForDeletionIs(true);
  zombie = nullptr;
  EXPECT_EQ(group->notifieeCount(), 0U);
}

/// Defers as an observer outside the library would, and then runs its action.
struct Deferring : Hw::EthLagGroup::NotifieeConst {
  Deferring(Ptr<Kiv::ActivityConfig> const& activity, Action action) : action(std::move(action)) {
    kivFwkActivityIs(activity);
  }
  void onMaxLagIntfs() override {
    if (!kivOnAttribute(258, &pending)) action();
  }
  void onAttribute(Kiv::AttributeId) override { onMaxLagIntfs(); }

  Action action;
  Kiv::U8 pending = 0;
};

struct Activity : Notifiee {
  Ptr<Deferring> deferring(char mark) {
    return observe<Deferring>(group, activity, [this, mark] { marks += mark; });
  }

  Ptr<Kiv::ActivityConfig> activity = Kiv::make<Kiv::ActivityConfig>();
};

TEST_F(Activity, RunsEachWaitingObserverOnceWithACountThatSaturates) {
  auto const a = deferring('a');
  auto gone = deferring('b');
  auto const c = deferring('c');
  for (int change = 0; change < 257; ++change) ASSERT_EQ(told(), "");
  EXPECT_EQ(a->pending, 255);
  gone = nullptr;
  activity->run();
  EXPECT_EQ(marks, "ac");
  EXPECT_FALSE(activity->hasPendingNotifications());
}

TEST_F(Activity, ReportsAnExceptionAndGoesOnDeferring) {
  Reports reports;
  auto const thrower = observe<Deferring>(group, activity, [] { throw std::runtime_error("no"); });
  auto const next = deferring('a');
  for (int round = 0; round < 2; ++round) {
    told();
    EXPECT_THAT(reports.take(), IsEmpty());
    activity->run();
    EXPECT_EQ(marks, "a");
    EXPECT_THAT(reports.take(), ElementsAre("no"));
  }
}

}  // namespace
