/*
 * Checks that a queue arrives whole at a replica, both when old elements are in the way and when
 * the output takes one record at a time. Each test fills a source, attaches it to the near end of
 * a link whose far end has the replica, and compares the queue's bounds and elements after the
 * transfer.
 */
#include <Lag/Lag.h>
#include <support/Link.h>
#include <support/Support.h>

namespace {

TEST(QueuePass, StaleElementsLeaveRoomForThoseAtTheLastIndexes) {
  Support::Reports const reports;
  auto const source = Kiv::make<Lag::EthLagIntfDebugStatus>(Support::channel(1));
  // Head and tail start two short of wrapping, so the three elements take 0xfffffffe, 0xffffffff
  // and 0, and the tail ends at 1.
  source->debugMemberActiveCountMetadataIs({0xfffffffe, 0xfffffffe});
  for (int count = 0; count < 3; ++count) source->debugMemberActiveCountEnq({});
  auto const replica = Kiv::make<Lag::EthLagIntfDebugStatus>(Support::channel(1));
  // These stale ones lie at 0 and 1, where a new queue starts.
  for (int count = 0; count < 2; ++count) replica->debugMemberActiveCountEnq({});

  Support::Link link;
  link.far.replicaIs(replica);
  link.near.attach(source);
  link.drain();

  std::vector<Kiv::U32> indexes;
  for (auto const& each : replica->debugMemberActiveCountIterator()) indexes.push_back(each.key());
  EXPECT_THAT(indexes, testing::ElementsAre(0xfffffffe, 0xffffffff, 0));
  EXPECT_EQ(replica->debugMemberActiveCountMetadata(), Kiv::QueueMetadata(0xfffffffe, 1));
}

TEST(QueuePass, OutputThatIsFullAfterEachRecordHoldsOneAtATimeToTheEnd) {
  Support::Reports const reports;
  auto const source = Kiv::make<Lag::EthLagIntfDebugStatus>(Support::channel(1));
  for (int count = 0; count < 3; ++count) source->debugMemberActiveCountEnq({});
  source->debugMemberActiveCountDeq();
  auto const replica = Kiv::make<Lag::EthLagIntfDebugStatus>(Support::channel(1));

  Support::Link link(1);
  link.far.replicaIs(replica);
  link.near.attach(source);
  unsigned carried = 0;
  while (link.near.hasOutput()) {
    link.near.flush();
    auto const pending = link.near.out()->pending();
    // The length at the front equals all that is pending only if exactly one record is there.
    auto const length = Kiv::NboAttrLog::In(pending).next<Kiv::U32>();
    ASSERT_EQ(length, pending.size()) << "after " << carried << " records";
    Support::Link::carry(link.near, link.far);
    ++carried;
  }
  EXPECT_EQ(replica->debugMemberActiveCountMetadata(), Kiv::QueueMetadata(1, 3));
  EXPECT_EQ(replica->debugMemberActiveCountCount(), 2U);
}

}  // namespace
