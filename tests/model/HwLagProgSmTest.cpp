#include <Lag/HwLagProgSm.h>

#include "support/Link.h"
#include "support/Support.h"

namespace {

namespace Hw = Hardware::Lag;
using namespace Support;

TEST(LagProgDefaultSm, ProgramsTheMembersOfAReplicatedConfiguration) {
  Reports reports;
  Link link;
  auto const config = Hw::configFactory("config");
  auto const replica = Hw::configFactory("config");
  auto const status = Hw::statusFactory("status");
  auto const machine = Hw::lagProgDefaultSmFactory(nullptr, replica, status);
  link.near.attach(config);
  link.far.replicaIs(replica);

  Hw::PortProgType const member(port(1), true, false);
  config->initialMemberIs(channel(1))->memberIs(member);
  link.drain();
  ASSERT_TRUE(status->programmedMember(channel(1)));
  EXPECT_EQ(status->programmedMember(channel(1))->member(port(1)), member);

  config->initialMemberDel(channel(1));
  link.drain();
  EXPECT_EQ(status->programmedMemberCount(), 0U);
}

}  // namespace
