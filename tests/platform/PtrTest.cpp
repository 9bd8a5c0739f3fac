#include <Kiv/Restore.h>

#include <thread>

#include "support/Support.h"

namespace {

using Kiv::Ptr;
using namespace Support;

struct Mortal : Kiv::PtrInterface {
  explicit Mortal(std::function<void(Mortal*)> atDeath) : atDeath(std::move(atDeath)) {}
  ~Mortal() override { atDeath(this); }
  std::function<void(Mortal*)> atDeath;
};

TEST(CountedObject, DiesOnceWithItsLastReferenceWhateverItsFlagsAndItsDestructorDo) {
  int deaths = 0;
  Ptr<Mortal> first = Kiv::make<Mortal>([&](Mortal* self) { deaths += Ptr<Mortal>(self) ? 1 : 0; });
  Ptr<Kiv::PtrInterface const> second = first;
  first->hasNotificationActiveIs(false);
  first->kivMarkedForDeletionIs(true);
  EXPECT_EQ(first->references(), 2U);
  first = nullptr;
  EXPECT_EQ(deaths, 0);
  second = nullptr;
  EXPECT_EQ(deaths, 1);
}

TEST(CountedObject, SeesItsSuccessorInPlaceWhenItIsReplaced) {
  auto const successor = Kiv::make<Kiv::PtrInterface>();
  Ptr<Kiv::PtrInterface> slot;
  bool sawSuccessor = false;
  slot = Kiv::make<Mortal>([&](Mortal*) { sawSuccessor = slot == successor; });
  slot = successor;
  EXPECT_TRUE(sawSuccessor);
}

TEST(CountedObject, MayHandOutReferencesToItselfWhileItIsConstructed) {
  struct Eager : Kiv::PtrInterface {
    explicit Eager(Ptr<Eager>& kept) {
      Kiv::KeepAlive const constructing(this);
      kept = this;
      kept = nullptr;
      kept = this;
    }
  };
  Ptr<Eager> kept;
  auto const made = Kiv::make<Eager>(kept);
  EXPECT_EQ(made->references(), 2U);
}

TEST(CountedObject, CountsExactlyAcrossThreadsWhenAskedTo) {
  Kiv::Restore const atomic(Kiv::VFPtrInterface::enableThreadSafePointers, true);
  auto const object = Kiv::make<Kiv::PtrInterface>();
  auto const churn = [&object] {
    for (int round = 0; round < 100000; ++round) Ptr<Kiv::PtrInterface> const copy = object;
  };
  std::thread other(churn);
  churn();
  other.join();
  EXPECT_EQ(object->references(), 1U);
}

TEST(CountedObject, ValidReferenceRefusesNull) {
  EXPECT_THAT([] { Kiv::ValidPtr<Mortal>{Ptr<Mortal>()}; },
              raises<Kiv::RangeException>("null ValidPtr"));
}

}  // namespace
