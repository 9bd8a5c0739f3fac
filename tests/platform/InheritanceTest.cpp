// An entity that extends another, here across the two libraries and over three levels.

#include <Lag/EthLagIntf.h>

#include "support/Link.h"
#include "support/Support.h"

namespace {

using namespace Interface;
using namespace Support;
using Kiv::GenericIf;
using Kiv::handleOf;
using testing::ElementsAre;
using Op = GenericIf::AttributeOp;
using Heard = std::vector<std::string>;

struct BaseObserver : IntfConfig::NotifieeConst {
  explicit BaseObserver(Heard& log) : heard(log) {}
  void onMtu() override { heard.push_back("base mtu"); }
  Heard& heard;
};

struct DerivedObserver : EthLagIntfConfig::NotifieeConst {
  explicit DerivedObserver(Heard& log) : heard(log) {}
  void onMtu() override { heard.push_back("derived mtu"); }
  void onL2Mtu() override { heard.push_back("derived l2Mtu"); }
  void onMode() override { heard.push_back("derived mode"); }
  Heard& heard;
};

TEST(Inheritance, ObserversShareOneListAndHearOfTheLevelsThatTheyKnow) {
  auto const config = ethLagIntfConfigFactory(channel(1));
  Heard heard;
  auto const derived = observe<DerivedObserver>(config, heard);
  auto const base = observe<BaseObserver>(config, heard);
  config->mtuIs(9000);
  config->l2MtuIs(9018);
  config->modeIs(lagModeLacp);
  config->recircFeatureIs(Lag::Recirc::vxlan, true);
  // The observers hear in the order in which they were added. The base observer has no part in
  // `l2Mtu` and `mode`, and nobody handles the last change, so it leaves no entry.
  EXPECT_THAT(heard, ElementsAre("derived mtu", "base mtu", "derived l2Mtu", "derived mode"));
}

TEST(Inheritance, DerivedObserverDoesNotBindToAMereBase) {
  Heard heard;
  // The mismatch does not throw; the observer is simply left without a notifier.
  EXPECT_FALSE(observe<DerivedObserver>(Kiv::make<EthIntfConfig>(port(1)), heard)->notifier());
}

TEST(Inheritance, HandleReachesAndWatchesInheritedAttributesLikeItsOwn) {
  auto const status = ethLagIntfStatusFactory(channel(1), nullptr, 7);
  auto const own = handleOf(status);
  // A second handle to the same object, seen as its base type, so it knows the attributes of that
  // level alone.
  auto const base = IntfStatus::_fwkType()->genericIf_(status.ptr(), false);
  std::vector<Kiv::AttributeId> ownHeard;
  std::vector<Kiv::AttributeId> baseHeard;
  own->watcherIs([&](Kiv::AttributeId id, auto const&) { ownHeard.push_back(id); });
  base->watcherIs([&](Kiv::AttributeId id, auto const&) { baseHeard.push_back(id); });

  for (char const* const name : {"mtu", "l2Mtu", "minLinks"}) {
    Kiv::AttributeId const id = own->attributeId(name);
    own->attributeOp({id, Op::set}, nullptr, handleOf(5U));
    EXPECT_EQ(status->attributeString(id), name);
  }
  EXPECT_THAT((std::array{status->mtu(), status->l2Mtu(), status->minLinks()}), testing::Each(5U));
  // The three ids are those of `mtu`, `l2Mtu` and `minLinks`, one from each level. The base handle
  // hears only the first, although all three writes went to the object it stands for.
  EXPECT_THAT(ownHeard, ElementsAre(265, 395, 520));
  EXPECT_THAT(baseHeard, ElementsAre(265));
  // The object does have attribute 520, but this handle must answer by its own type and not by the
  // object's.
  EXPECT_THROW(base->attributeOp({520, Op::get}, nullptr, nullptr),
               GenericIf::UnknownAttrException);
  EXPECT_THROW(own->attributeOp({own->attributeId("genId"), Op::set}, nullptr, handleOf(8U)),
               GenericIf::OpNotSupportedException);
}

TEST(Inheritance, HandleConvertsToEveryBaseAndToNothingElse) {
  auto const status = ethLagIntfStatusFactory(channel(1), nullptr, 7);
  auto const handle = handleOf(status);
  for (Kiv::KivType* const type : {EthIntfStatus::_fwkType(), IntfStatus::_fwkType(),
                                   Kiv::Entity::_fwkType(), Kiv::PtrInterface::_fwkType()}) {
    // A void pointer cannot be adjusted after the fact, so each base must lie at the same address
    // within the object.
    EXPECT_EQ(handle->voidPtrIs(type), static_cast<Kiv::PtrInterface*>(status.ptr()));
  }
  EXPECT_THAT([&] { handle->voidPtrIs(EthIntfConfig::_fwkType()); },
              raises<GenericIf::TypeException>("EthLagIntfStatus"));
  EXPECT_THAT(EthIntfStatus::_fwkType()->derivedTypeQ(), testing::Contains(status->fwkType()));
}

TEST(Inheritance, PeerThatDoesNotKnowTheTypeMakesDoWithItsNearestBase) {
  Link link;
  Kiv::NboAttrLog::Out& out = *link.near.out();
  // Writes the creation record by hand, as a peer with a newer type would send it: the number of
  // type names, the names from the most derived to the base, the entity's name and its id. The
  // order matters, as the receiver reads the fields in turn.
  Kiv::NboAttrLog::Out::Record creation(
      out, {Kiv::NboAttrLog::creationEntityId, Kiv::NboAttrLog::creationId});
  out.put(Kiv::U8{3});
  for (Kiv::String8 const type :
       {"Interface::Newer", "Interface::EthIntfConfig", "Interface::IntfConfig"}) {
    out.put(type);
  }
  out.put(port(1));
  out.put(Kiv::EntityId{3});
  creation.commit();
  link.drain();
  // "Interface::Newer" is unknown to the far side, which must take the next name, `EthIntfConfig`,
  // and not fall through to the more distant `IntfConfig`.
  EXPECT_TRUE(link.far.replica<EthIntfConfig>("Ethernet1"));
}

}  // namespace
