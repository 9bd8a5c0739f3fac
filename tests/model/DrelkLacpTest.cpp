/*
 * Tests the records of two LACP tables and the entities that hold them: an entity writes its
 * table, and a reader opened on the table's path sees what has been published. A macro gives both
 * entities one set of names, and a typed fixture runs its tests on both. The fixture puts the
 * entity into a directory, which is what makes the table readable from outside, and then compares
 * how far counters of writes, deletions, notifications and changes have moved. Separate tests
 * cover the byte image and string form of the records and the lifetime of a control handle.
 */
#include <Drelk/DrelkReader.h>
#include <Grano/Counters.h>
#include <Kiv/Dir.h>
#include <Lag/DrelkLacpCounters.h>
#include <Lag/DrelkLacpState.h>
#include <support/Outcome.h>
#include <support/Tables.h>

namespace {

using Drelk::Lacp::LacpIntfCounters;
using Drelk::Lacp::LacpPacketState;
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

// The default of 1 makes the result differ from an empty record in more than its key.
LacpPacketState record(unsigned number, U32 needToTx = 1) {
  LacpPacketState result(port(number));
  result.needToTxIs(needToTx);
  return result;
}

TEST(DrelkLacpRecord, HolesAreZeroAndIgnored) {
  using Image = std::array<Kiv::U8, sizeof(LacpPacketState)>;
  // Aligned because a record is built in it with placement new.
  alignas(LacpPacketState) Image image;
  // Filled first, so that a byte the constructor leaves alone would show as 0xff instead of zero.
  image.fill(0xff);
  EXPECT_EQ(std::bit_cast<Image>(*new (image.data()) LacpPacketState(Quilm::IntfId())), Image{});

  image = std::bit_cast<Image>(record(1));
  // Bytes 29 and 47 must not count in a comparison: with both overwritten, the record still equals
  // an untouched one.
  image[29] = image[47] = 0xff;
  EXPECT_EQ(std::bit_cast<LacpPacketState>(image), record(1));
}

TEST(DrelkLacpRecord, StringFormParsesBack) {
  LacpIntfCounters counters(port(1));
  // The largest value, 2^64 - 1, would not survive a signed or double-precision step on the way to
  // text and back.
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

/// The twins do the same things under names of their own. This gives both the same names here, so
/// that each test below covers both.
#define DRELK_LACP_TWIN(Twin_, Entity_, Record_, factory_, table_, Table_, field_)           \
  struct Twin_ {                                                                             \
    using Entity = Drelk::Lacp::Entity_;                                                     \
    using Record = Drelk::Lacp::Record_;                                                     \
    static constexpr char const* entity = #Entity_;                                          \
    static constexpr char const* table = #table_;                                            \
    static constexpr char const* control = #table_ "Control";                                \
                                                                                             \
    static Kiv::Ptr<Entity> make(Kiv::Name name) { return Drelk::Lacp::factory_(name); }     \
    static Record record(unsigned number, U32 count) {                                       \
      Record result(port(number));                                                           \
      result.field_##Is(count);                                                              \
      return result;                                                                         \
    }                                                                                        \
    static auto& collection(Entity& of) { return of.table_(); }                              \
    static Record get(Entity const& of, Quilm::IntfId key) { return of.table_(key); }        \
    static U32 count(Entity const& of) { return of.table_##Count(); }                        \
    static auto iterator(Entity const& of) { return of.table_##Iterator(); }                 \
    static void is(Entity& of, Record const& value) { of.table_##Is(value); }                \
    static void add(Entity& of, Record const& value) { of.new##Table_(value); }              \
    static void commit(Entity& of, Record const* open) { of.table_##Commit(open); }          \
    static Record del(Entity& of, Quilm::IntfId key) { return of.table_##Del(key); }         \
    static Record del(Entity& of, auto const& at) { return of.table_##Del(at); }             \
    static void delAll(Entity& of) { of.table_##DelAll(); }                                  \
    static void notify(Entity& of, Quilm::IntfId key) { of.table_##Notify(key); }            \
    static void notifyAll(Entity& of) { of.table_##NotifyCollection(); }                     \
                                                                                             \
    /* Deletes port 2 whenever a port changes, and counts the notifications of the whole. */ \
    struct Meddler : Entity::Notifiee {                                                      \
      void on##Table_(Quilm::IntfId) override { notifier()->table_##Del(port(2)); }          \
      void on##Table_##kivImmediate() override { ++wholeTable; }                             \
      int wholeTable = 0;                                                                    \
    };                                                                                       \
  }

// From `packetState` and `PacketState` the macro makes calls such as packetStateIs, packetStateDel
// and newPacketState, the callback onPacketState, and the string "packetStateControl". The last
// argument is the field that `record` fills with its count.
DRELK_LACP_TWIN(StateTwin, LacpState, LacpPacketState, lacpStateFactory, packetState, PacketState,
                needToTx);
DRELK_LACP_TWIN(CountersTwin, LacpCounters, LacpIntfCounters, lacpCountersFactory, portCounters,
                PortCounters, statsLACPDUsTx);
#undef DRELK_LACP_TWIN

// GoogleTest asks GetName for the suffix of each type in the list, so results read
// DrelkLacpTable/LacpState instead of DrelkLacpTable/0.
struct TwinName {
  template <class Twin>
  static std::string GetName(int) {
    return Twin::entity;
  }
};

template <class Twin>
class DrelkLacpTable : public testing::Test {
 protected:
  using Entity = typename Twin::Entity;
  using Record = typename Twin::Record;
  using Reader = Drelk::DrelkReader<Record>;
  /// Writes, deletions, notifications and changes.
  using Counts = std::array<U64, 4>;

  // The entity joins the directory first, which publishes its table under `path`. The last step
  // takes the counters as they stand, because they are reached through a global writer and earlier
  // tests may have moved them.
  DrelkLacpTable() {
    dir->entityIs(state);
    changes = Support::observe<Support::Changes>(state);
    moved();
  }

  static Record record(unsigned number, U32 count = 1) { return Twin::record(number, count); }
  /// How a change of that port is written down.
  static std::string change(unsigned number) {
    return Kiv::concatenate(Twin::table, "['Ethernet", std::to_string(number), "']");
  }
  static std::string tablePath(std::string const& entity) {
    return Kiv::concatenate(entity, "/", Twin::table);
  }

  /// How far the counters have moved since the last call.
  Counts moved() {
    // The names come from the twin's table, such as "packetStateIs" and "packetStateDel", so the
    // twins are counted apart.
    auto const count = [](char const* operation) {
      return Grano::writer().counter(Grano::CounterKey(Kiv::concatenate(Twin::table, operation)));
    };
    // In the order that `Counts` gives. The last one is the entity's own count of changes, not a
    // named counter.
    Counts const now = {count("Is"), count("Del"), count("Notify"), state->changeCount()};
    Counts steps;
    for (std::size_t index = 0; index < now.size(); ++index)
      steps[index] = now[index] - last[index];
    // Starts a new interval. A test that leaves out a call finds the steps of several operations
    // added up in the next.
    last = now;
    return steps;
  }

  Kiv::Ptr<Kiv::Dir> dir = Kiv::make<Kiv::Dir>(Support::uniqueName());
  Kiv::Ptr<Entity> state = Twin::make("lacp");
  // The directory takes its name from uniqueName() as well, so that must give the same name
  // throughout a test for a reader on this path to find the table.
  std::string const path = tablePath(Support::uniqueName() + "/lacp");
  Kiv::Ptr<Support::Changes> changes;
  Counts last{};
};

using Twins = testing::Types<StateTwin, CountersTwin>;
TYPED_TEST_SUITE(DrelkLacpTable, Twins, TwinName);

TYPED_TEST(DrelkLacpTable, EachOperationMovesItsCounters) {
  using Twin = TypeParam;
  using Counts = typename TestFixture::Counts;
  auto const record = [](unsigned number) { return TestFixture::record(number); };
  auto& state = *this->state;
  typename TestFixture::Record const none;
  // The rows share one table and must run in this order. An equal write still counts and notifies,
  // and deleting an absent key counts but notifies nobody. After the deletion of port 2, ports 1
  // and 3 are left, so "delete all" moves three of the counters by 2.
  struct {
    char const* what;
    std::function<void()> operation;
    Counts counts;
    U32 members;
  } const rows[] = {
      {"write", [&] { Twin::is(state, record(1)); }, {1, 0, 1, 1}, 1},
      {"equal write", [&] { Twin::is(state, record(1)); }, {1, 0, 1, 1}, 1},
      {"raw write", [&] { Twin::add(state, record(2)); }, {0, 0, 0, 0}, 2},
      {"commit",
       [&] { Twin::commit(state, Twin::collection(state).directWrite(port(3))); },
       {1, 0, 1, 1},
       3},
      {"notify", [&] { Twin::notify(state, port(9)); }, {0, 0, 1, 0}, 3},
      {"notify all", [&] { Twin::notifyAll(state); }, {0, 0, 0, 0}, 3},
      {"delete", [&] { EXPECT_EQ(Twin::del(state, port(2)), record(2)); }, {0, 1, 1, 1}, 2},
      {"delete absent", [&] { EXPECT_EQ(Twin::del(state, port(2)), none); }, {0, 1, 0, 0}, 2},
      {"delete all", [&] { Twin::delAll(state); }, {0, 2, 2, 2}, 0},
      {"delete all of none", [&] { Twin::delAll(state); }, {0, 0, 0, 0}, 0},
      {"delete at the end",
       [&] { EXPECT_EQ(Twin::del(state, Twin::iterator(state)), none); },
       {0, 1, 0, 0},
       0},
  };
  // Opened once and kept, so the rows show that changes reach a reader that is already there.
  typename TestFixture::Reader const reader(this->path);
  for (auto const& row : rows) {
    SCOPED_TRACE(row.what);
    row.operation();
    EXPECT_EQ(this->moved(), row.counts);
    // The observer must get as many changes as there were notifications. The list has to be taken
    // in each row, or the next would count these again.
    EXPECT_EQ(this->changes->take().size(), row.counts[2]);
    EXPECT_EQ(reader.members(), row.members);
  }
}

TYPED_TEST(DrelkLacpTable, ObserverThatDeletesAnotherKeyDoesNotChangeTheResult) {
  using Twin = TypeParam;
  auto& state = *this->state;
  Twin::is(state, this->record(1));
  Twin::is(state, this->record(2));
  // Attached after the two writes, which would otherwise have set it off.
  auto const meddler = Support::observe<typename Twin::Meddler>(this->state);
  // The meddler runs inside this call: told of port 1, it deletes port 2; told of port 2, it tries
  // again, finds nothing, and no further notification follows. The result must still be the record
  // of port 1.
  EXPECT_EQ(Twin::del(state, port(1)), this->record(1));
  EXPECT_EQ(Twin::count(state), 0U);
  // Notifications of single keys do not call the method for the whole table; notifyAll below does.
  EXPECT_EQ(meddler->wholeTable, 0);
  Twin::notifyAll(state);
  EXPECT_EQ(meddler->wholeTable, 1);
}

TYPED_TEST(DrelkLacpTable, DirectWriteIsUnseenUntilItsOwnCommit) {
  using Twin = TypeParam;
  using Counts = typename TestFixture::Counts;
  auto& state = *this->state;
  typename TestFixture::Reader const reader(this->path);
  Twin::add(state, this->record(1, 5));
  auto const other = this->record(2);
  EXPECT_THAT([&] { Twin::commit(state, &other); },
              raises<AssertException>("DrelkWriter::directCommit() not in direct mode! "
                                      "Make sure the DirectIs/Commit are properly paired!"));

  // Gives the place to write in, already filled with the record as it stood.
  auto* const open = Twin::collection(state).directWrite(port(1));
  EXPECT_EQ(*open, this->record(1, 5));
  EXPECT_THROW(Twin::commit(state, nullptr), AssertException);
  EXPECT_THROW(Twin::commit(state, &other), AssertException);
  *open = other;
  // The pointer is the right one this time, but the record now has port 2 as its key where port 1
  // was opened.
  EXPECT_THROW(Twin::commit(state, open), AssertException);
  *open = this->record(1, 6);
  EXPECT_THAT(
      [&] { Twin::is(state, other); },
      ThrowsMessage<AssertException>(StartsWith("DrelkWriter::write() unbalanced directSlot:")));
  EXPECT_THAT(
      [&] { Twin::del(state, port(1)); },
      ThrowsMessage<AssertException>(StartsWith("DrelkWriter::remove() unbalanced directSlot:")));
  // Refused calls count too: four commits and one write make 5, and the deletion makes 1. The raw
  // write at the start adds nothing, and nobody was notified.
  EXPECT_EQ(this->moved(), (Counts{5, 1, 0, 0}));
  // The open slot already holds 6, but the reader gets 5 until the commit.
  EXPECT_EQ(reader.lookup(port(1)), this->record(1, 5));

  Twin::commit(state, open);
  EXPECT_EQ(reader.lookup(port(1)), this->record(1, 6));
  EXPECT_THAT(this->changes->take(), ElementsAre(this->change(1)));
}

TYPED_TEST(DrelkLacpTable, DamageIsReportedAndEndsTheOperation) {
  using Twin = TypeParam;
  using Counts = typename TestFixture::Counts;
  auto& state = *this->state;
  Support::Reports reports;
  Twin::add(state, this->record(1));
  Support::SegmentFile const file(this->path);
  auto const noMansLand = [](char const* operation) {
    return raises<AssertException>(
        Kiv::concatenate("DrelkMap::", operation, "() in no man's land"));
  };
  // The header's magic number stands at offset 0, and the table is refused without it.
  file.overwrite(0, U64{0});
  EXPECT_THAT([&] { Twin::is(state, this->record(1)); }, noMansLand("safeWrite"));
  EXPECT_THAT([&] { Twin::del(state, port(1)); }, noMansLand("safeRemove"));
  // Deleting all and iterating do not throw here: the first simply ends, and the second gives an
  // iterator that is already at its end.
  Twin::delAll(state);
  EXPECT_FALSE(Twin::iterator(state));

  // Restored so that a slot can be opened; the damage is then left for the commit to find.
  file.overwrite(0, Drelk::Header::magic);
  auto const* const open = Twin::collection(state).directWrite(port(1));
  file.overwrite(0, U64{0});
  EXPECT_THAT([&] { Twin::commit(state, open); }, noMansLand("directCommit"));
  // One report each from the write, the deletion, the deletion of all, the iterator and the
  // commit.
  EXPECT_EQ(reports.take().size(), 5U);
  EXPECT_EQ(this->moved(), (Counts{2, 1, 0, 0}));

  // The header is still zero. With this handler in place, its exception comes out of the call that
  // ended quietly above.
  Twin::collection(state).corruptionHandlerIs([](auto const& msg) { throw std::logic_error(msg); });
  EXPECT_THROW(Twin::delAll(state), std::logic_error);
}

TYPED_TEST(DrelkLacpTable, OnlyTheFirstParentPublishesTheTable) {
  using Twin = TypeParam;
  using Reader = typename TestFixture::Reader;
  auto const first = Twin::make("twin");
  auto const second = Twin::make("twin");
  std::string const alone = this->tablePath("twin");
  Twin::is(*first, this->record(1));
  // Both entities have the same name and so the same path, but without a parent each has a table
  // to itself, which no reader can open.
  EXPECT_EQ(Twin::count(*second), 0U);
  EXPECT_EQ(Twin::collection(*first).path().view(), alone);
  EXPECT_THROW(Reader{alone}, InvalidInitializeException);

  this->dir->entityIs(first);
  std::string const shared = this->tablePath(Support::uniqueName() + "/twin");
  Reader const reader(shared);
  // Publishing starts with an empty table: the record of port 1 is not taken over.
  EXPECT_EQ(Twin::count(*first), 0U);
  Twin::is(*first, this->record(2));

  // Neither refusal changes anything.
  auto const again = raises<InvalidInitializeException>("Entity twin already initialized");
  EXPECT_THAT([&] { first->parentIs(this->state.ptr()); }, again);
  EXPECT_EQ(Twin::collection(*first).path().view(), shared);
  // This one has no parent yet; the first entity already publishes under the path it would get.
  EXPECT_THROW(second->parentIs(this->dir.ptr()), InvalidInitializeException);
  EXPECT_EQ(Twin::collection(*second).path().view(), alone);

  // Leaving the directory gives the entity a private table again, with its records taken along,
  // and leaves the shared one without a writer.
  this->dir->entityDel("twin");
  EXPECT_EQ(Twin::collection(*first).path().view(), alone);
  EXPECT_FALSE(reader.hasWriter());
  // None of these 97 records may reach the reader, whose table keeps just the record of port 2.
  for (unsigned number = 3; number < 100; ++number) Twin::is(*first, this->record(number));
  EXPECT_EQ(Twin::get(*first, port(2)), this->record(2));
  EXPECT_EQ(reader.members(), 1U);
  EXPECT_THAT([&] { this->dir->entityIs(first); }, again);
  // The first entity may not come back, but its path is free, so another of the same name can
  // publish there.
  this->dir->entityIs(second);
  EXPECT_TRUE(Reader(shared).hasWriter());
}

TYPED_TEST(DrelkLacpTable, ReflectionReadsWritesAndWalksTheTable) {
  using Twin = TypeParam;
  using Counts = typename TestFixture::Counts;
  auto const handle = Kiv::KivType::genericIf(this->state.ptr(), false);
  // Both twins have their table under id 258, so one number serves for either.
  auto const at = [&](U32 op, unsigned number) {
    return handle->attributeOp({258, op}, Kiv::handleOf(port(number), true), nullptr)->strRep();
  };
  for (unsigned const number : {1, 2, 3}) {
    // No key is passed, since the record carries its own; further down, a set with a key is
    // refused as a bad index.
    handle->attributeOp({258, Op::set}, nullptr, Kiv::handleOf(this->record(number), true));
  }
  EXPECT_EQ(at(Op::get, 2), valueToStrep(this->record(2)));
  EXPECT_EQ(at(Op::del, 2), valueToStrep(this->record(2)));
  // An absent key gives an empty record rather than an error; `has` tells the two apart.
  EXPECT_EQ(at(Op::get, 2), valueToStrep(typename TestFixture::Record()));
  EXPECT_EQ(at(Op::has, 2).view(), "False");
  EXPECT_EQ(at(Op::count, 0).view(), "2");
  EXPECT_EQ(at(Op::version, 0).view(), "0");
  // Three writes and one deletion make four notifications and four changes; the reads move
  // nothing.
  EXPECT_EQ(this->moved(), (Counts{3, 1, 4, 4}));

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
  // Starting at the first key covers the whole table, while starting at a deleted key gives
  // nothing rather than the keys after it.
  EXPECT_EQ(from(Twin::iterator(*this->state).key()), all);
  EXPECT_THAT(from(port(2)), IsEmpty());

  // Each twin is refused under its own names.
  std::string const table = Twin::table, control = Twin::control;
  Support::Handle const key = Kiv::handleOf(port(1), true);
  Support::Handle const value = Kiv::handleOf(this->record(1), true);
  Support::expectSteps(
      handle,
      {
          {Twin::table, Op::set, key, value, "bad index: " + table},
          {Twin::control, Op::get, Kiv::argumentList({key}), {}, "unknown argument: " + control},
      });
  Support::Handle const name = Kiv::handleOf(Kiv::Name("other"));
  EXPECT_EQ(Support::constructed(TestFixture::Entity::_fwkType(), {name, name}),
            Kiv::concatenate("unknown argument: ", Twin::entity));
  EXPECT_EQ(this->moved(), (Counts{}));
}

TEST(DrelkLacpControl, HandleKeepsItsTableAlive) {
  // The entity is a temporary, so after this statement the test holds nothing but the control
  // handle, and the reads below work only if that keeps the table.
  auto const control =
      Kiv::KivType::genericIf(Drelk::Lacp::lacpCountersFactory("lacp").ptr(), true)
          ->attributeOp({259, Op::get}, Kiv::make<Kiv::GenericIf::List_>(Kiv::GenericIf::List()),
                        nullptr);
  auto const read = [&](char const* name) {
    return control->attributeOp({control->attributeId(name), Op::get}, nullptr, nullptr)->strRep();
  };
  EXPECT_EQ(read("path").view(), "'lacp/portCounters'");
  // The entity never had a parent, so its table was not published.
  EXPECT_EQ(read("shared").view(), "False");
}

}  // namespace
