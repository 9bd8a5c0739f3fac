/*
 * Exercises the values and entities of the LAG model. Keys and collections are checked for order,
 * hash and equality, then as text, as log bytes and behind handles. The entity tests change an
 * object and read back its notifications and counters. Those that replicate attach a source to the
 * near end of a Link, drain it and compare the replica at the far end, which is up to date only
 * after the drain.
 */
#include <Kiv/Dir.h>
#include <Lag/Lag.h>
#include <Lag/LagStatus.h>

#include <cmath>

#include "support/Link.h"
#include "support/Support.h"

namespace {

using namespace Support;
using Hardware::Lag::PortProgType;
using Kiv::U32;
using Kiv::NboAttrLog::In;
using Kiv::NboAttrLog::Out;
using testing::ElementsAre;
using Op = Kiv::GenericIf::AttributeOp;

// The speed is a bare number so that tests can use values that a reader refuses, such as 999.
Lag::PortCollectionKey keyOf(char const* group, U32 speed, char const* name = "") {
  Lag::PortCollectionKey key({static_cast<Interface::EthSpeed>(speed), group});
  key.nameIs(name);
  return key;
}

// Each port is filed under its own id with the same flags, so equal arguments give equal
// collections, whatever the order of the ports.
Lag::PortCollection collectionOf(Lag::PortCollectionKey const& key,
                                 std::vector<unsigned> const& ports) {
  Lag::PortCollection collection(key);
  for (unsigned const number : ports) collection.intfIs(port(number), {port(number), true, false});
  return collection;
}

TEST(PortCollectionKey, IsOrderedByGroupThenSignedSpeedThenName) {
  // As a signed number 0x80000000 is the lowest speed, so it comes first despite the name z. Group
  // b comes last although its speed 1 is below 4.
  Lag::PortCollectionKey const ascending[] = {
      keyOf("a", 0x80000000, "z"),
      keyOf("a", 0, "a"),
      keyOf("a", 0, "b"),
      keyOf("a", 4),
      keyOf("b", 1),
  };
  for (auto const& a : ascending) {
    for (auto const& b : ascending) {
      // Both are elements of one array, so their addresses give the wanted answer, which is false
      // for an element against itself.
      EXPECT_EQ(a < b, &a < &b) << &a - ascending << " < " << &b - ascending;
    }
  }
}

TEST(PortCollectionKey, HashTakesOnlyTheLowByteOfTheSpeed) {
  U32 const group = Kiv::String8("group").hash();
  // 257 is 0x101: the low byte 1 lands in the top byte of the hash. 256 has the low byte 0 and
  // adds nothing, which leaves the group and eight times the hash of the name.
  EXPECT_EQ(keyOf("group", 257).compat().hash(), group + 0x01000000);
  EXPECT_EQ(keyOf("group", 256, "name").hash(), group + 8 * Kiv::String8("name").hash());
}

TEST(DebugMemberActiveTime, IsOrderedByPortThenTimeAndTiesOtherwise) {
  using Record = Lag::DebugMemberActiveTime;
  Record const record(port(1), 5, true);
  EXPECT_GT(Record(port(2), 0, true), record);
  EXPECT_GT(Record(port(1), 6, false), record);
  // The flag takes no part in the order, and NaN is neither before nor after 5. Both are therefore
  // tied yet unequal, and <= and >= must hold where a plain comparison with NaN would be false.
  for (Record const& tied : {Record(port(1), 5, false), Record(port(1), NAN, true)}) {
    EXPECT_TRUE(tied != record && tied <= record && tied >= record && !(tied > record)) << tied;
  }
}

TEST(DebugMemberActiveTime, HashWrapsAndIsZeroForASumThatIsNoInteger) {
  U32 const base = port(1).hash();
  // The fraction is dropped, so 1.9 adds 1, and -1.5 - base ends at -1, which wraps to 0xffffffff.
  // 2^62 and -2^63 are multiples of 2^32 and leave the base as it is. 2^63 is the first value too
  // large for a signed 64-bit integer; it gives 0, as do -1e19, infinity and NaN.
  std::pair<double, U32> const cases[] = {
      {0, base},          {1.9, base + 1}, {-1.5 - base, 0xffffffff},
      {0x1p32 - base, 0}, {0x1p62, base},  {-0x1p63, base},
      {0x1p63, 0},        {-1e19, 0},      {INFINITY, 0},
      {NAN, 0},
  };
  for (auto const& [time, hash] : cases) {
    EXPECT_EQ(Lag::DebugMemberActiveTime(port(1), time, true).hash(), hash) << time;
  }
}

TEST(PortChannelNum, AcceptsNumbersOutsideItsBounds) {
  for (char const* const text : {"0", "2001", "65535"}) {
    EXPECT_EQ(valueToStrep(Kiv::strepToValue<Lag::PortChannelNum>(text)).str(), text);
  }
  Kiv::U8 const bytes[] = {0x07, 0xd1};
  // The bytes are in network order: 7 * 256 + 209 is 2001, one above the maximum of 2000.
  EXPECT_EQ(In(bytes).next<Lag::PortChannelNum>().value(), Lag::PortChannelNum::max() + 1);
}

TEST(PortCollection, IsCopiedWholeAndComparedInAnyOrder) {
  auto const original = collectionOf(keyOf("a", 4), {1, 2, 3});
  EXPECT_EQ(original, collectionOf(keyOf("a", 4), {3, 1, 2}));
  EXPECT_NE(original, collectionOf(keyOf("a", 4), {1, 2}));
  EXPECT_NE(original, collectionOf(keyOf("a", 4, "name"), {1, 2, 3}));

  auto copy = original;
  copy.intfIs(port(2), {port(9), true, false});
  EXPECT_NE(copy, original);
  EXPECT_EQ(copy.intfCount(), 3U);
  EXPECT_EQ(original.intf(port(2)).intfId(), port(2));
}

TEST(PortCollection, StringFormLeavesOutThePortsSoOnlyTheKeyParsesBack) {
  auto const key = keyOf("a", Interface::speed10Gbps, "b");
  Kiv::String8 const text = valueToStrep(collectionOf(key, {1}));
  std::string const keyText =
      "Value('Lag::PortCollectionKey', ** {'compat': Value('Lag::PortCompatibility', ** {'speed': "
      "'speed10Gbps', 'lagGroup': 'a'}), 'name': 'b'})";
  EXPECT_EQ(text.str(),
            "Value('Lag::PortCollection', ** {'compatName': " + keyText + ", 'intf': None})");
  // The text holds None for the ports, and parsing stops there instead of returning a collection
  // that has silently lost them. Without that attribute the same text gives an empty collection
  // with the key.
  EXPECT_THAT([&] { Kiv::strepToValue<Lag::PortCollection>(text); },
              raises<Kiv::RangeException>(
                  "a collection cannot be read from text while deserializing attribute intf"));
  EXPECT_EQ(Kiv::strepToValue<Lag::PortCollection>(
                "Value('Lag::PortCollection', ** {'compatName': " + keyText + "})"),
            Lag::PortCollection(key));
}

TEST(PortCollection, LogFormEndsItsPortsWithTheEmptyId) {
  auto const key = keyOf("a", 4, "b");
  auto const collection = collectionOf(key, {1});
  auto const written = Kiv::make<Out>();
  auto const spelt = Kiv::make<Out>();
  written << collection;
  // Speed, group, name, then pairs of id and value, then the empty id. No count is sent, so the
  // empty id alone tells the reader where the ports end.
  spelt << U32{4} << Kiv::String8("a") << Kiv::String8("b") << port(1) << collection.intf(port(1))
        << Quilm::IntfId();
  EXPECT_TRUE(std::ranges::equal(written->pending(), spelt->pending()));

  auto const repeated = Kiv::make<Out>();
  // A port that comes twice takes its last value.
  repeated << key << port(1) << PortProgType() << port(1) << collection.intf(port(1))
           << Quilm::IntfId();
  EXPECT_EQ(In(repeated->pending()).next<Lag::PortCollection>(), collection);

  auto const unknownSpeed = Kiv::make<Out>();
  // Writing does not check the speed; the reader refuses it.
  unknownSpeed << Lag::PortCollection(keyOf("a", 999));
  EXPECT_THROW(In(unknownSpeed->pending()).next<Lag::PortCollection>(), Kiv::RangeException);
}

TEST(PortCollection, PortUnderTheEmptyIdIsRefusedBeforeAnyByte) {
  auto unsendable = collectionOf(keyOf("a", 4), {1});
  // An empty id among the keys would look like the end of the ports, and the reader would take the
  // rest for the next value.
  unsendable.intfIs({}, {});
  auto const out = Kiv::make<Out>();
  EXPECT_THROW(out << unsendable, Kiv::RangeException);
  EXPECT_TRUE(out->pending().empty());

  // Whether it is met in the first pass or sent at once, what follows it arrives.
  for (bool const connected : {false, true}) {
    Reports reports;
    Link link;
    auto const partition = Lag::partitionFactory("partition");
    link.near.attach(partition);
    if (connected) link.drain();
    partition->portCollectionIs(unsendable);
    // Speeds 0 to 3 make other keys than the refused collection, which has speed 4, so four
    // entries at the far end mean that only that one is lacking.
    for (U32 speed = 0; speed < 4; ++speed) {
      partition->portCollectionIs(collectionOf(keyOf("a", speed), {2}));
    }
    link.drain();
    EXPECT_THAT(reports.take(), ElementsAre("key '' in PortCollection::intf not allowed"));
    EXPECT_EQ(link.far.replica<Lag::Partition>("partition")->portCollectionCount(), 4U);
  }
}

TEST(PortCollection, HandleEditsThePortsOfItsOwnCopy) {
  auto const original = collectionOf(keyOf("a", 4), {1});
  auto const wanted = collectionOf(keyOf("a", 4), {2});
  auto const handle = Kiv::handleOf(original);
  handle->attributeOp({3, Op::set}, Kiv::handleOf(port(2)), Kiv::handleOf(wanted.intf(port(2))));
  // A deletion returns the value it removed, and the original still has port 1 to compare it with.
  auto const removed = handle->attributeOp({3, Op::del}, Kiv::handleOf(port(1)), nullptr);
  EXPECT_EQ(Kiv::valueOf<PortProgType>(removed), original.intf(port(1)));
  EXPECT_EQ(Kiv::valueOf<Lag::PortCollection>(handle), wanted);

  auto const at = handle->attributeIteratorConst(3);
  EXPECT_EQ(Kiv::valueOf<Quilm::IntfId>(handle->attributeIterator_iterKey(at)), port(2));
}

TEST(Partition, FilesEachCollectionUnderItsWholeKey) {
  auto const partition = Lag::partitionFactory("partition");
  // The first two have the same hash.
  Lag::PortCollectionKey const keys[] = {keyOf("a", 1), keyOf("a", 257), keyOf("a", 1, "name")};
  for (auto const& key : keys) partition->portCollectionIs(collectionOf(key, {1, 2}));
  EXPECT_EQ(partition->portCollectionCount(), 3U);

  auto const changes = observe<Changes>(partition);
  // The same ports in another order make an equal collection, so this notifies nobody.
  partition->portCollectionIs(collectionOf(keys[2], {2, 1}));
  partition->portCollectionIs(collectionOf(keys[0], {3}));
  EXPECT_THAT(changes->take(),
              ElementsAre(Kiv::concatenate("portCollection[", valueToStrep(keys[0]), "]")));
  EXPECT_EQ(partition->portCollectionDel(keys[1]), collectionOf(keys[1], {1, 2}));
  EXPECT_EQ(partition->portCollection(keys[0]), collectionOf(keys[0], {3}));
  EXPECT_THAT(
      [&] {
        Kiv::handleOf(partition)->attributeOp({259, Op::get}, nullptr, nullptr);
      },
      raises<Kiv::GenericIf::TypeException>("compatName"));
}

TEST(Partition, CompositeKeysAreDeferredRemovedAndSweptOverTheLog) {
  Reports reports;
  Link link(1);
  auto const partition = Lag::partitionFactory("partition");
  auto const replica = Lag::partitionFactory("partition");
  // The source has no such entry, so the replica must drop it when it is brought up to date.
  replica->portCollectionIs(collectionOf(keyOf("stale", 1), {1}));
  for (char const* const name : {"a", "b", "c"}) {
    partition->portCollectionIs(collectionOf(keyOf("group", 1, name), {1}));
  }
  link.near.attach(partition);
  link.far.replicaIs(replica);
  link.drain();

  auto const changed = collectionOf(keyOf("group", 1, "b"), {2, 3});
  partition->portCollectionDel(keyOf("group", 1, "a"));
  partition->portCollectionIs(changed);
  partition->portCollectionDel(keyOf("group", 1, "c"));
  link.drain();
  EXPECT_EQ(replica->portCollectionCount(), 1U);
  EXPECT_EQ(replica->portCollection(changed.compatName()), changed);
}

TEST(PortSubset, AddingToTheGenerationNotifiesButCountsAsARead) {
  auto const subset = Lag::portSubsetFactory("subset");
  auto const changes = observe<Changes>(subset);
  // The generation starts at 0 and the call returns the sum. Adding 0 is silent; adding 1 to
  // 0xffffffff wraps to 0. Three calls thus give two notifications, and each counts as a read,
  // none as a change.
  EXPECT_EQ(subset->genIdInc(0xffffffff), 0xffffffff);
  EXPECT_EQ(subset->genIdInc(0), 0xffffffff);
  EXPECT_EQ(subset->genIdInc(1), 0U);
  EXPECT_THAT(changes->take(), ElementsAre("genId", "genId"));
  EXPECT_EQ(subset->readCount(), 3U);
  EXPECT_EQ(subset->changeCount(), 0U);
}

TEST(InitializeIfNeeded, CreatesOnlyWhatIsMissingEvenThroughAConstantHandle) {
  auto const initialize = [](auto const& entity) {
    // The handle is constant, yet the call may create children: it goes through Op::get and
    // returns nothing.
    auto const handle = Kiv::handleOf(entity, true);
    Op const call(handle->attributeId("initializeIfNeeded"), Op::get);
    EXPECT_FALSE(handle->attributeOp(call, Kiv::argumentList({}), nullptr));
  };
  auto const root = Lag::statusFactory("status");
  auto const config = root->lagConfigIs(channel(1));
  initialize(config);
  EXPECT_EQ(config->activeSubset()->name().str(), "activeSubset");
  auto const renamed = config->activeSubsetIs("renamed");
  initialize(config);
  EXPECT_EQ(config->activeSubset(), renamed);

  auto const status = root->lagStatusIs(channel(1));
  auto const changes = observe<Changes>(status);
  initialize(status);
  initialize(status);
  EXPECT_THAT(changes->take(), ElementsAre("compatibleSubset", "selectedSubset"));
  status->compatibleSubsetDel();
  initialize(status);
  // One is for the deletion and one for the new subset; the selected subset was still there and is
  // left alone.
  EXPECT_THAT(changes->take(), ElementsAre("compatibleSubset", "compatibleSubset"));
  EXPECT_EQ(status->compatibleSubset()->name().str(), "compatibleSubset");
  EXPECT_EQ(status->selectedSubset()->name().str(), "selectedSubset");
}

TEST(LagModel, NewEntitiesStartAtTheirDefaults) {
  struct Case {
    Kiv::Ptr<Kiv::Entity> entity;
    std::map<char const*, std::string> defaults;
  };
  Case const cases[] = {
      {Lag::ethPhyIntfLagConfigFactory(port(1)),
       {{"priority", "32768"}, {"mode", "'lacpModeOff'"}, {"timeout", "'lacpLongTimeout'"}}},
      {Kiv::make<Lag::EthPhyIntfLagStatus>(port(1)), {{"priority", "32768"}}},
      {Kiv::make<Lag::EthLagIntfInternalConfig>(channel(1)), {{"membersAreActive", "True"}}},
      {Lag::configFactory("config"), {{"memberStatusLogEnabled", "True"}}},
      {Lag::Input::configFactory("config"), {{"memberStatusLogEnabled", "True"}}},
      {Lag::Input::ethLagIntfStatusDirFactory("dir"), {{"priority", "5"}}},
      {Lag::Input::intfDeviceNameDirFactory("dir"), {{"priority", "5"}, {"priorityDefault", "5"}}},
  };
  for (Case const& each : cases) {
    auto const handle = Kiv::handleOf(each.entity);
    for (auto const& [name, text] : each.defaults) {
      auto const value = handle->attributeOp({handle->attributeId(name), 0}, nullptr, nullptr);
      EXPECT_EQ(value->strRep().str(), text) << handle->type()->fullName() << "::" << name;
    }
  }
}

TEST(LagModel, RootsCanBeCreatedInADirectoryButSubsetsCannot) {
  auto const dir = Kiv::make<Kiv::Dir>("dir");
  EXPECT_TRUE(Kiv::dynamicCast<Lag::Agent::Status>(dir->entityIs("Lag::Agent::Status", "a")));
  EXPECT_TRUE(Kiv::dynamicCast<Lag::Input::Status>(dir->entityIs("Lag::Input::Status", "b")));
  EXPECT_THROW(dir->entityIs("Lag::Partition", "c"), Kiv::Exception);
  EXPECT_THROW(dir->entityIs("Lag::PortSubset", "d"), Kiv::Exception);
}

TEST(LagInput, PortChannelAnnouncedAgainIsBoundOrMadeAnewByItsArguments) {
  Reports reports;
  Link link;
  auto const dir = Lag::Input::ethLagIntfStatusDirFactory("dir");
  auto const replica = Lag::Input::ethLagIntfStatusDirFactory("dir");
  auto const same = replica->intfStatusIs(channel(1), nullptr, 1);
  auto const outdated = replica->intfStatusIs(channel(2), nullptr, 1);
  // Called directly, other arguments are refused. Over the log the same conflict replaces the
  // entity, as channel 2 shows below.
  EXPECT_THROW(replica->intfStatusIs(channel(2), nullptr, 2), Kiv::NameInUseException);
  dir->intfStatusIs(channel(1), nullptr, 1)->mtuIs(9000);
  dir->intfStatusIs(channel(2), nullptr, 2);
  dir->counterDirPathIs("counters");

  link.near.attach(dir);
  link.far.replicaIs(replica);
  link.drain();
  // Channel 1 was made with the arguments that the source sends, so the very object stays and
  // takes the new mtu. Channel 2 had generation 1 instead of 2: the old object loses its parent
  // and another takes its place.
  EXPECT_EQ(replica->intfStatus(channel(1)), same);
  EXPECT_EQ(same->mtu(), 9000U);
  EXPECT_FALSE(outdated->parent());
  EXPECT_EQ(replica->intfStatus(channel(2))->genId(), 2U);
  EXPECT_EQ(replica->counterDirPath().str(), "counters");
}

}  // namespace
