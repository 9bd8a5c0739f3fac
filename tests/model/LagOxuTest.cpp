/*
 * Sends the LagOxu store and its status entry from the near to the far end of a Link, and checks
 * that the replicas keep apart what is easily confused: false from absent, and two types of one
 * short name.
 */
#include <Lag/LagOxu.h>

#include "support/Link.h"
#include "support/Support.h"

namespace {

using namespace Lag::Oxu;
using namespace Support;

TEST(LagOxu, PeerTellsAFalseMemberFromAnAbsentOne) {
  Reports reports;
  Link link;
  auto const store = lagOxuPStoreFactory("store");
  auto const status = store->ethLagIntfStatusIs(channel(1));
  for (unsigned const number : {1, 2}) {
    status->memberIs(port(number), false);
    store->lacpIntfConfigLagMapIs(port(number), channel(1));
  }
  link.near.attach(store);
  link.drain();
  // The first drain has already given the peer both ports, so this must travel as a removal.
  status->memberDel(port(2));
  store->lacpIntfConfigLagMapDel(port(2));
  link.drain();

  auto const replica = link.far.replica<LagOxuPStore>("store");
  EXPECT_TRUE(replica->ethLagIntfStatus(channel(1))->memberHas(port(1)));
  EXPECT_FALSE(replica->ethLagIntfStatus(channel(1))->memberHas(port(2)));
  EXPECT_EQ(replica->lacpIntfConfigLagMap(port(1)), channel(1));
  // A missing key reads as the empty id.
  EXPECT_EQ(replica->lacpIntfConfigLagMap(port(2)), Quilm::IntfId());
}

TEST(LagOxu, EntryIsNotTakenForTheInterfaceStatusOfTheSameShortName) {
  Reports reports;
  Link link;
  auto const entry = EthLagIntfStatus::EthLagIntfStatusIs(channel(1));
  link.near.attach(entry);
  link.near.attach(Interface::ethLagIntfStatusFactory(channel(1), nullptr, 0));
  link.drain();
  EXPECT_TRUE(link.far.replica<EthLagIntfStatus>(""));
  EXPECT_TRUE(link.far.replica<Interface::EthLagIntfStatus>("PortChannel1"));
  // The shared short name does not make the pointers interchangeable: the handle refuses the other
  // type.
  EXPECT_THROW(Kiv::handleOf(entry)->voidPtrIs(Interface::EthLagIntfStatus::_fwkType()),
               Kiv::GenericIf::TypeException);
}

}  // namespace
