#include <Drelk/DrelkReader.h>
#include <Grano/Counters.h>
#include <Kiv/Dir.h>
#include <Lag/DrelkLacpCounters.h>
#include <Lag/DrelkLacpState.h>
#include <support/Tables.h>

namespace {

using Drelk::Lacp::LacpIntfCounters;
using Drelk::Lacp::LacpPacketState;
using Drelk::Lacp::LacpState;
using Kiv::U32;
using Kiv::U64;
using Support::port;
using Support::raises;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::StartsWith;
using testing::ThrowsMessage;
using Yarvo::AssertException;
using Yarvo::InvalidInitializeException;
using Op = Kiv::GenericIf::AttributeOp;
using Reader = Drelk::DrelkReader<LacpPacketState>;

LacpPacketState record(unsigned number, U32 needToTx = 1) {
  LacpPacketState result(port(number));
  result.needToTxIs(needToTx);
  return result;
}

TEST(DrelkLacpRecord, HolesAreZeroAndIgnored) {
  using Image = std::array<Kiv::U8, sizeof(LacpPacketState)>;
  alignas(LacpPacketState) Image image;
  image.fill(0xff);
  EXPECT_EQ(std::bit_cast<Image>(*new (image.data()) LacpPacketState(Quilm::IntfId())), Image{});

  image = std::bit_cast<Image>(record(1));
  image[29] = image[47] = 0xff;
  EXPECT_EQ(std::bit_cast<LacpPacketState>(image), record(1));
}

TEST(DrelkLacpRecord, StringFormParsesBack) {
  LacpIntfCounters counters(port(1));
  counters.statsLACPDUsTxIs(~U64{0});
  EXPECT_EQ(valueToStrep(counters).view(),
            "Value('Drelk::Lacp::LacpIntfCounters', ** "
            "{'key': 'Ethernet1', 'statsLACPDUsTx': 18446744073709551615})");
  EXPECT_EQ(Kiv::strepToValue<LacpIntfCounters>(valueToStrep(counters)), counters);

  LacpPacketState packet = record(2, 3);
  packet.portModeIs(Lacp::lacpModeActive);
  packet.partnerStateIs(Lacp::LacpState(0x3d));
  EXPECT_EQ(Kiv::strepToValue<LacpPacketState>(valueToStrep(packet)), packet);
}

class DrelkLacpTable : public testing::Test {
 protected:
  /// Writes, deletions, notifications and changes.
  using Counts = std::array<U64, 4>;

  DrelkLacpTable() {
    dir->entityIs(state);
    changes = Support::observe<Support::Changes>(state);
    moved();
  }

  /// How far the counters have moved since the last call.
  Counts moved() {
    auto const count = [](char const* key) {
      return Grano::writer().counter(Grano::CounterKey(key));
    };
    Counts const now = {count("packetStateIs"), count("packetStateDel"), count("packetStateNotify"),
                        state->changeCount()};
    Counts steps;
    for (std::size_t index = 0; index < now.size(); ++index)
      steps[index] = now[index] - last[index];
    last = now;
    return steps;
  }

  Kiv::Ptr<Kiv::Dir> dir = Kiv::make<Kiv::Dir>(Support::uniqueName());
  Kiv::Ptr<LacpState> state = Drelk::Lacp::lacpStateFactory("lacp");
  std::string const path = Support::uniqueName() + "/lacp/packetState";
  Kiv::Ptr<Support::Changes> changes;
  Counts last{};
};

TEST_F(DrelkLacpTable, EachOperationMovesItsCounters) {
  LacpPacketState const none;
  struct {
    char const* what;
    std::function<void()> operation;
    Counts counts;
    U32 members;
  } const rows[] = {
      {"write", [&] { state->packetStateIs(record(1)); }, {1, 0, 1, 1}, 1},
      {"equal write", [&] { state->packetStateIs(record(1)); }, {1, 0, 1, 1}, 1},
      {"raw write", [&] { state->newPacketState(record(2)); }, {0, 0, 0, 0}, 2},
      {"commit",
       [&] { state->packetStateCommit(state->packetState().directWrite(port(3))); },
       {1, 0, 1, 1},
       3},
      {"notify", [&] { state->packetStateNotify(port(9)); }, {0, 0, 1, 0}, 3},
      {"notify all", [&] { state->packetStateNotifyCollection(); }, {0, 0, 0, 0}, 3},
      {"delete", [&] { EXPECT_EQ(state->packetStateDel(port(2)), record(2)); }, {0, 1, 1, 1}, 2},
      {"delete absent", [&] { EXPECT_EQ(state->packetStateDel(port(2)), none); }, {0, 1, 0, 0}, 2},
      {"delete all", [&] { state->packetStateDelAll(); }, {0, 2, 2, 2}, 0},
      {"delete all of none", [&] { state->packetStateDelAll(); }, {0, 0, 0, 0}, 0},
      {"delete at the end",
       [&] { EXPECT_EQ(state->packetStateDel(state->packetStateIterator()), none); },
       {0, 1, 0, 0},
       0},
  };
  Reader const reader(path);
  for (auto const& row : rows) {
    SCOPED_TRACE(row.what);
    row.operation();
    EXPECT_EQ(moved(), row.counts);
    EXPECT_EQ(changes->take().size(), row.counts[2]);
    EXPECT_EQ(reader.members(), row.members);
  }
}

TEST_F(DrelkLacpTable, ObserverThatDeletesAnotherKeyDoesNotChangeTheResult) {
  struct Meddler : LacpState::Notifiee {
    void onPacketState(Quilm::IntfId) override { notifier()->packetStateDel(port(2)); }
    void onPacketStatekivImmediate() override { ++wholeTable; }
    int wholeTable = 0;
  };
  state->packetStateIs(record(1));
  state->packetStateIs(record(2));
  auto const meddler = Support::observe<Meddler>(state);
  EXPECT_EQ(state->packetStateDel(port(1)), record(1));
  EXPECT_EQ(meddler->wholeTable, 0);
  state->packetStateNotifyCollection();
  EXPECT_EQ(meddler->wholeTable, 1);
}

TEST_F(DrelkLacpTable, DirectWriteIsUnseenUntilItsOwnCommit) {
  Reader const reader(path);
  state->newPacketState(record(1, 5));
  LacpPacketState const other = record(2);
  EXPECT_THAT([&] { state->packetStateCommit(&other); },
              raises<AssertException>("DrelkWriter::directCommit() not in direct mode! "
                                      "Make sure the DirectIs/Commit are properly paired!"));

  LacpPacketState* const open = state->packetState().directWrite(port(1));
  EXPECT_EQ(*open, record(1, 5));
  EXPECT_THROW(state->packetStateCommit(nullptr), AssertException);
  EXPECT_THROW(state->packetStateCommit(&other), AssertException);
  *open = other;
  EXPECT_THROW(state->packetStateCommit(open), AssertException);
  *open = record(1, 6);
  EXPECT_THAT(
      [&] { state->packetStateIs(other); },
      ThrowsMessage<AssertException>(StartsWith("DrelkWriter::write() unbalanced directSlot:")));
  EXPECT_THAT(
      [&] { state->packetStateDel(port(1)); },
      ThrowsMessage<AssertException>(StartsWith("DrelkWriter::remove() unbalanced directSlot:")));
  EXPECT_EQ(moved(), (Counts{5, 1, 0, 0}));
  EXPECT_EQ(reader.lookup(port(1)), record(1, 5));

  state->packetStateCommit(open);
  EXPECT_EQ(reader.lookup(port(1)), record(1, 6));
  EXPECT_THAT(changes->take(), ElementsAre("packetState['Ethernet1']"));
}

TEST_F(DrelkLacpTable, DamageIsReportedAndEndsTheOperation) {
  Support::Reports reports;
  state->newPacketState(record(1));
  Support::SegmentFile const file(path);
  auto const noMansLand = [](char const* operation) {
    return raises<AssertException>(
        Kiv::concatenate("DrelkMap::", operation, "() in no man's land"));
  };
  file.overwrite(0, U64{0});
  EXPECT_THAT([&] { state->packetStateIs(record(1)); }, noMansLand("safeWrite"));
  EXPECT_THAT([&] { state->packetStateDel(port(1)); }, noMansLand("safeRemove"));
  state->packetStateDelAll();
  EXPECT_FALSE(state->packetStateIterator());

  file.overwrite(0, Drelk::Header::magic);
  LacpPacketState const* const open = state->packetState().directWrite(port(1));
  file.overwrite(0, U64{0});
  EXPECT_THAT([&] { state->packetStateCommit(open); }, noMansLand("directCommit"));
  EXPECT_EQ(reports.take().size(), 5U);
  EXPECT_EQ(moved(), (Counts{2, 1, 0, 0}));

  state->packetState().corruptionHandlerIs([](auto const& msg) { throw std::logic_error(msg); });
  EXPECT_THROW(state->packetStateDelAll(), std::logic_error);
}

TEST_F(DrelkLacpTable, OnlyTheFirstParentPublishesTheTable) {
  auto const first = Drelk::Lacp::lacpStateFactory("twin");
  auto const second = Drelk::Lacp::lacpStateFactory("twin");
  first->packetStateIs(record(1));
  EXPECT_EQ(second->packetStateCount(), 0U);
  EXPECT_EQ(first->packetState().path().view(), "twin/packetState");
  EXPECT_THROW(Reader("twin/packetState"), InvalidInitializeException);

  dir->entityIs(first);
  std::string const shared = Support::uniqueName() + "/twin/packetState";
  Reader const reader(shared);
  EXPECT_EQ(first->packetStateCount(), 0U);
  first->packetStateIs(record(2));

  // Neither refusal changes anything.
  auto const again = raises<InvalidInitializeException>("Entity twin already initialized");
  EXPECT_THAT([&] { first->parentIs(state.ptr()); }, again);
  EXPECT_EQ(first->packetState().path().view(), shared);
  EXPECT_THROW(second->parentIs(dir.ptr()), InvalidInitializeException);
  EXPECT_EQ(second->packetState().path().view(), "twin/packetState");

  dir->entityDel("twin");
  EXPECT_EQ(first->packetState().path().view(), "twin/packetState");
  EXPECT_FALSE(reader.hasWriter());
  for (unsigned number = 3; number < 100; ++number) first->packetStateIs(record(number));
  EXPECT_EQ(first->packetState(port(2)), record(2));
  EXPECT_EQ(reader.members(), 1U);
  EXPECT_THAT([&] { dir->entityIs(first); }, again);
  dir->entityIs(second);
  EXPECT_TRUE(Reader(shared).hasWriter());
}

TEST_F(DrelkLacpTable, ReflectionReadsWritesAndWalksTheTable) {
  auto const handle = Kiv::KivType::genericIf(state.ptr(), false);
  auto const at = [&](U32 op, unsigned number) {
    return handle->attributeOp({258, op}, Kiv::handleOf(port(number), true), nullptr)->strRep();
  };
  for (unsigned const number : {1, 2, 3}) {
    handle->attributeOp({258, Op::set}, nullptr, Kiv::handleOf(record(number), true));
  }
  EXPECT_EQ(at(Op::get, 2), valueToStrep(record(2)));
  EXPECT_EQ(at(Op::del, 2), valueToStrep(record(2)));
  EXPECT_EQ(at(Op::get, 2), valueToStrep(LacpPacketState()));
  EXPECT_EQ(at(Op::has, 2).view(), "False");
  EXPECT_EQ(at(Op::count, 0).view(), "2");
  EXPECT_EQ(at(Op::version, 0).view(), "0");
  EXPECT_EQ(moved(), (Counts{3, 1, 4, 4}));

  auto const keysFrom = [&](auto const& it) {
    std::vector<Kiv::String8> keys;
    for (; handle->attributeIterator_nonNull(it); handle->attributeIterator_iterInc(it)) {
      keys.push_back(handle->attributeIterator_iterKey(it)->strRep());
    }
    return keys;
  };
  auto const from = [&](Quilm::IntfId key) {
    return keysFrom(handle->attributeIteratorKeyConst(258, Kiv::handleOf(key, true)));
  };
  auto const all = keysFrom(handle->attributeIteratorConst(258));
  EXPECT_EQ(all.size(), 2U);
  EXPECT_EQ(from(state->packetStateIterator().key()), all);
  EXPECT_THAT(from(port(2)), IsEmpty());
}

TEST(DrelkLacpControl, HandleKeepsItsTableAlive) {
  auto const control =
      Kiv::KivType::genericIf(Drelk::Lacp::lacpCountersFactory("lacp").ptr(), true)
          ->attributeOp({259, Op::get}, Kiv::make<Kiv::GenericIf::List_>(Kiv::GenericIf::List()),
                        nullptr);
  auto const read = [&](char const* name) {
    return control->attributeOp({control->attributeId(name), Op::get}, nullptr, nullptr)->strRep();
  };
  EXPECT_EQ(read("path").view(), "'lacp/portCounters'");
  EXPECT_EQ(read("shared").view(), "False");
}

}  // namespace
