// A string longer than a record. The replica ends with the last one written, whatever the buffer.

#include <Lag/EthLagIntf.h>

#include "support/Link.h"
#include "support/Support.h"

namespace {

using namespace Interface;
using namespace Support;
using Kiv::NboAttrLog::Accessor;
using Kiv::NboAttrLog::Out;
using testing::ElementsAre;
using testing::IsEmpty;

/// No two stretches of it are alike, so a piece that is repeated or misplaced shows.
std::string text(std::size_t length, char separator = ' ') {
  // Each number is its own offset: `text(5)` builds "0 2 4 " and cuts it to "0 2 4". Another
  // separator gives a text of the same length that cannot be mixed with the first unnoticed.
  std::string whole;
  while (whole.size() < length) whole += std::to_string(whole.size()) + separator;
  return whole.substr(0, length);
}

/// A status and its replica, in step.
struct Replicated {
  // The replica exists only after the drain, and the observer is added after that, so what the
  // attachment itself changes is not in `changes`.
  explicit Replicated(std::size_t capacity = Out::defaultCapacity) : link(capacity) {
    link.drain();
    replica = link.far.replica<EthLagIntfStatus>("PortChannel1");
    changes = observe<Changes>(replica);
  }

  // What the receiving side keeps of a text that has not arrived whole; null if there is none.
  Kiv::Ptr<Kiv::NboAttrLog::FlowIn> parked() const {
    return replica->kivNboAttrLogSa(link.far.out())->flowIn();
  }

  Reports reports;
  Link link;
  Kiv::Ptr<EthLagIntfStatus> status = ethLagIntfStatusFactory(channel(1), nullptr, 0);
  // Needs `link` and `status`, so it must stay below both.
  Kiv::Ptr<Accessor> accessor = link.near.attach(status);
  Kiv::Ptr<EthLagIntfStatus> replica;
  Kiv::Ptr<Changes> changes;
};

/// For each capacity of the output.
struct TextInPieces : testing::TestWithParam<std::size_t>, Replicated {
  TextInPieces() : Replicated(GetParam()) {}
  /// Longer than any of the outputs.
  static constexpr std::size_t longText = 150000;
};
// With a capacity of 1, a single record already fills the output beyond it.
INSTANTIATE_TEST_SUITE_P(Capacity, TextInPieces, testing::Values(1, 1000, Out::defaultCapacity));

TEST_P(TextInPieces, EveryLengthArrivesWholeAsOneChange) {
  // The most text that fits into one record: the largest message less its header and two 32-bit
  // numbers, the text's length and the piece's offset.
  std::size_t const piece =
      link.near.out()->maxMessageSize() - Kiv::NboAttrLog::MsgHeader::wireSize - 8;
  // The lengths lie on both sides of the step from one record to two. The empty text comes last,
  // when there is a long one for it to replace. It is written `0 * piece` because the list needs
  // one type, and a plain 0 is an `int`.
  for (std::size_t const length : {piece - 1, piece, piece + 1, 2 * piece, longText, 0 * piece}) {
    status->localDeviceNameIs(text(length));
    link.drain();
    EXPECT_TRUE(replica->localDeviceName() == status->localDeviceName()) << length;
    // One notification, however many records the text took, since a text is applied only when it
    // is complete.
    EXPECT_THAT(changes->take(), ElementsAre("localDeviceName"));
    EXPECT_FALSE(parked());
    EXPECT_FALSE(accessor->flowOut());
  }
}

// The replacements are a text of equal length with another separator, a short one and an empty
// one. Until the drain the replica must show the value from before, not a part of the new one.
TEST_P(TextInPieces, ChangeInMidSendWins) {
  for (std::string const& last : {text(longText, '-'), std::string("short"), std::string()}) {
    Kiv::String8 const before = replica->localDeviceName();
    status->localDeviceNameIs(text(longText));
    Link::carry(link.near, link.far);
    ASSERT_TRUE(parked());
    EXPECT_TRUE(replica->localDeviceName() == before);
    status->localDeviceNameIs(last);
    link.drain();
    EXPECT_TRUE(replica->localDeviceName().view() == last);
  }
}

// Each text has its own letter as separator, so a piece that ends up under another attribute or
// key makes the comparison fail. Keys "a" and "b" share an attribute, so the attribute's id alone
// cannot tell their pieces apart.
TEST_P(TextInPieces, TextsOfSeveralAttributesAndKeysStayApart) {
  status->localDeviceNameIs(text(longText, 'l'));
  Link::carry(link.near, link.far);
  // These have lower ids, so they overtake the text that is half sent.
  status->macLayerAdditionalStatusIs("a", text(longText, 'a'));
  Link::carry(link.near, link.far);
  status->deviceNameIs(text(longText, 'd'));
  status->macLayerAdditionalStatusIs("b", text(longText, 'b'));
  link.drain();
  EXPECT_TRUE(replica->localDeviceName().view() == text(longText, 'l'));
  EXPECT_TRUE(replica->deviceName().view() == text(longText, 'd'));
  EXPECT_TRUE(replica->macLayerAdditionalStatus("a").view() == text(longText, 'a'));
  EXPECT_TRUE(replica->macLayerAdditionalStatus("b").view() == text(longText, 'b'));
}

// The half that has arrived must neither become an entry nor stay parked once the removal has
// come.
TEST_P(TextInPieces, EntryRemovedInMidSendIsGoneInTheEnd) {
  status->macLayerAdditionalStatusIs("a", text(longText));
  Link::carry(link.near, link.far);
  status->macLayerAdditionalStatusDel("a");
  link.drain();
  EXPECT_EQ(replica->macLayerAdditionalStatusCount(), 0U);
  EXPECT_FALSE(parked());
}

// The mode changes twice while the text is under way, with some output carried in between. The
// text must still come out whole, with no piece missing or left over.
TEST_P(TextInPieces, ResyncInMidSendLosesNothing) {
  status->macLayerAdditionalStatusIs("a", text(longText));
  Link::carry(link.near, link.far);
  accessor->syncModeIs(Accessor::syncModeResync);
  Link::carry(link.near, link.far);
  accessor->syncModeIs(Accessor::syncModeSynced);
  link.drain();
  EXPECT_TRUE(replica->macLayerAdditionalStatus("a").view() == text(longText));
  EXPECT_FALSE(parked());
}

/// Records as another sender might order them.
struct ReceivedPieces : testing::Test, Replicated {
  // These go into the records as they are, so they must equal the ids of the attributes that the
  // tests read back.
  static constexpr Kiv::AttributeId deviceName = 262;
  static constexpr Kiv::AttributeId inputs = 264;
  static constexpr Kiv::AttributeId additional = 402;

  // Writes one record straight into the source's output, past `status`, which therefore does not
  // learn of it. `length` is that of the whole text and `offset` is where `bytes` begin in it. The
  // key comes first, and only for the keyed attribute.
  void piece(Kiv::AttributeId id, Kiv::U32 length, Kiv::U32 offset, std::string_view bytes,
             Kiv::String8 const& key = {}) {
    Out& out = *link.near.out();
    Out::Record record(out, {accessor->entityId(), id});
    if (id == additional) out.put(key);
    out.put(length);
    out.put(offset);
    out.putBytes(bytes.data(), bytes.size());
    record.commit();
    link.drain();
  }

  /// A record that holds the key, if the text has one, and nothing else.
  void bare(Kiv::AttributeId id, Kiv::String8 const& key = {}) {
    Out& out = *link.near.out();
    Out::Record record(out, {accessor->entityId(), id});
    if (id == additional) out.put(key);
    record.commit();
    link.drain();
  }

  // Handed directly to the receiving accessor, not sent over the link, so it takes effect at once.
  void marker(Kiv::AttributeId id, Accessor::AttrTransactionType type) {
    replica->kivNboAttrLogSa(link.far.out())->handleAttrTransaction(id, type, 0);
  }
};

// An entry that is not mentioned between begin and end is removed at the end. "stale" is such an
// entry, and a text of another attribute is completed in between. If that ended the transaction or
// lost its marks, "stale" would survive.
TEST_F(ReceivedPieces, FinishingATextLeavesAnOpenTransactionItsMarks) {
  status->forwardingModelInputsIs("stale", intfForwardingModelRouted);
  link.drain();
  marker(inputs, Accessor::transactionBegin);
  piece(deviceName, 4, 0, "ab");
  piece(deviceName, 4, 2, "cd");
  marker(inputs, Accessor::transactionEnd);
  EXPECT_EQ(replica->deviceName(), "abcd");
  EXPECT_FALSE(replica->forwardingModelInputsHas("stale"));
}

// Only 2 of the 4 bytes have come when the marker does. The second turn also shows that a text can
// begin afresh after one that was dropped.
TEST_F(ReceivedPieces, AbortOrEndOfItsTransactionDropsAHalfText) {
  for (auto const type : {Accessor::transactionAbort, Accessor::transactionEnd}) {
    piece(deviceName, 4, 0, "ab");
    marker(deviceName, type);
    EXPECT_FALSE(parked());
  }
  EXPECT_THAT(changes->take(), IsEmpty());
}

TEST_F(ReceivedPieces, RecordOfNothingClearsTheTextUnlessAPieceIsPending) {
  status->deviceNameIs("before");
  status->macLayerAdditionalStatusIs("key", "before");
  link.drain();
  // Discards the notifications of the preparation, so that the next check sees those of the bare
  // records alone.
  changes->take();
  bare(deviceName);
  bare(additional, "key");
  EXPECT_EQ(replica->deviceName(), "");
  EXPECT_EQ(replica->macLayerAdditionalStatus("key"), "");
  EXPECT_THAT(changes->take(), ElementsAre("deviceName", "macLayerAdditionalStatus['key']"));

  // Nothing is added to a text that is half received, and nothing is applied.
  piece(deviceName, 4, 0, "ab");
  bare(deviceName);
  EXPECT_THAT(changes->take(), IsEmpty());
  // Offset 2 still fits, so the bare record has left the pending "ab" as it was.
  piece(deviceName, 4, 2, "cd");
  EXPECT_EQ(replica->deviceName(), "abcd");
  EXPECT_THAT(reports.take(), IsEmpty());
}

// After "ab" at offset 0 of 4, only a piece at offset 2 of 4 for the same attribute and key
// continues the text. The rows each break one condition: another attribute, another key, another
// length, an offset that overlaps (1) and one that leaves a gap (3).
TEST_F(ReceivedPieces, PieceThatContinuesNothingIsRefused) {
  struct Case {
    Kiv::AttributeId id;
    Kiv::U32 length;
    Kiv::U32 offset;
    char const* key;
  };
  for (Case const row :
       {Case{deviceName, 4, 2, ""}, Case{additional, 4, 2, "other"}, Case{additional, 5, 2, "key"},
        Case{additional, 4, 1, "key"}, Case{additional, 4, 3, "key"}}) {
    // Begins the text anew for each row. Offset 0 is accepted without a report whatever the row
    // before has left, so the single report is about the second piece.
    piece(additional, 4, 0, "ab", "key");
    piece(row.id, row.length, row.offset, "cd", row.key);
    EXPECT_THAT(reports.take(), testing::SizeIs(1));
  }
  EXPECT_THAT(changes->take(), IsEmpty());
}

}  // namespace
