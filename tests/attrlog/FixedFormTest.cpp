// The short road of values whose form is fixed: the same bytes and the same checks as the long
// road.

#include <Kiv/Enumeration.h>
#include <Kiv/attrlog/FixedForm.h>
#include <Kiv/reflection/KivType.h>
#include <Lag/HwRecirc.h>
#include <Lag/LacpConfig.h>
#include <Lag/LacpEventMon.h>
#include <Lag/LacpStatus.h>

#include "Records.h"
#include "support/Contents.h"
#include "support/RandomValues.h"

namespace {

using namespace Records;
using namespace Support;
using Kiv::Attribute;
using Kiv::Datum;
using Kiv::KivType;
using Kiv::NboAttrLog::Bytes;
using Kiv::NboAttrLog::FixedForm;
using Kiv::NboAttrLog::FixedRoad;
using Kiv::NboAttrLog::FixedRoads;
using Kiv::NboAttrLog::In;
using Kiv::NboAttrLog::Out;

/// What a reader made of some bytes: the value's string form, or what it raised.
std::string outcome(std::function<Datum()> const& read) {
  try {
    Datum const value = read();
    // For a type that cannot be printed, the result tells only that the read succeeded, not which
    // value it gave.
    return value.type().print ? value.type().print(value.data()).c_str() : "read";
  } catch (Kiv::Exception const& error) {
    // Callers recognise a failed read by the word "raised" at the start, so this prefix and their
    // tests must change together.
    return std::string("raised: ") + error.what();
  }
}

/// The key and the value as the long road reads them.
std::pair<std::string, std::string> readLong(FixedRoad const& road, Bytes bytes) {
  Attribute const& attribute = *road.attribute;
  // One reader serves key and value: the value is read from wherever the key ended.
  In in(bytes);
  // This text stands for the key when the road has none. Both readers use the same words, so that
  // their results can be compared as pairs.
  std::string key = "in the value";
  if (road.key) {
    key = outcome([&] {
      Datum read(*attribute.key);
      in.nextChecked(*attribute.key, read.data());
      return read;
    });
    // After a bad key the value is not looked at. `readShort` stops at the same point, or the
    // pairs would differ for no good reason.
    if (key.starts_with("raised")) return {key, ""};
  }
  return {key, outcome([&] {
            Datum read(*attribute.value);
            // Such an attribute accepts numbers that are no literal of its enumeration, so the
            // value is read without the check that `nextChecked` would add.
            if (road.keepsAnyNumber) {
              attribute.value->read(in, read.data());
            } else {
              in.nextChecked(*attribute.value, read.data());
            }
            return read;
          })};
}

// Does the work of `readLong` on a bare pointer. Nothing here looks at the length, so `bytes` must
// hold at least the road's `wireSize`.
std::pair<std::string, std::string> readShort(FixedRoad const& road, Bytes bytes) {
  Attribute const& attribute = *road.attribute;
  Kiv::U8 const* at = bytes.data();
  std::string key = "in the value";
  if (road.key) {
    key = outcome([&] {
      Datum read(*attribute.key);
      road.key->read(at, read.data());
      // Reading and checking are separate calls on this road, where `nextChecked` does both;
      // leaving one out would let a spoilt key through.
      road.key->check(read.data());
      return read;
    });
    if (key.starts_with("raised")) return {key, ""};
    at += road.key->wireSize();
  }
  return {key, outcome([&] {
            Datum read(*attribute.value);
            road.value.read(at, read.data());
            road.value.check(read.data());
            return read;
          })};
}

std::vector<FixedRoad const*> everyRoad() {
  std::vector<FixedRoad const*> roads;
  for (KivType const* const type : loggedTypes()) {
    for (Attribute const* const attribute : type->loggedAttributes()) {
      // Attributes without a short road give null and are skipped. The pointers are used after
      // this loop, so the roads must outlive the call that returns them.
      if (FixedRoad const* const road = FixedRoads::of(*type).road(attribute->id)) {
        roads.push_back(road);
      }
    }
  }
  return roads;
}

TEST(FixedForm, EveryShortRoadWritesAndReadsWhatTheLongRoadDoes) {
  Random random(7);
  RandomValues values(random);
  std::vector<FixedRoad const*> const roads = everyRoad();
  // Without this floor, a table that lost its roads would leave the loop below with little or
  // nothing to compare, and the test would still pass.
  ASSERT_GT(roads.size(), 50U);
  for (FixedRoad const* const road : roads) {
    Attribute const& attribute = *road->attribute;
    SCOPED_TRACE(Kiv::concatenate(attribute.owner->fullName, "::", attribute.name));
    for (int round = 0; round < 20; ++round) {
      Out out;
      std::optional<Datum> key;
      // The key is made and written in one step, and kept in the optional because the short road
      // must write the very same value further down.
      if (road->key) attribute.key->write(out, key.emplace(values.key(*attribute.key)).data());
      Datum const value = values.value(*attribute.value);
      attribute.value->write(out, value.data());
      std::vector<Kiv::U8> written(road->wireSize());
      if (road->key) road->key->write(written.data(), key->data());
      // The value follows the key directly; without a key it starts at the first byte.
      road->value.write(written.data() + (road->key ? road->key->wireSize() : 0), value.data());
      ASSERT_EQ(hexOf(written), hexOf(out.pending()));

      // Bytes that a peer may have spoilt: whatever one road makes of them, so does the other.
      for (int spoilt = 0; spoilt < 10; ++spoilt) {
        // The first comparison sees the bytes as written. The damage then adds up, one random byte
        // after each comparison, so the tenth sees up to nine changed bytes.
        EXPECT_EQ(readShort(*road, written), readLong(*road, written)) << hexOf(written);
        written[random.below(written.size())] = static_cast<Kiv::U8>(random.below(256));
      }
    }
  }
}

// Whatever words a descriptor declares, each keeps its own bytes: those of 2, 4 and 8 swapped, the
// others as they lie, and a bool read as whether its octet is 0.
TEST(FixedForm, WordsOfEverySizeTravelWholeAndComeBack) {
  using Kiv::FixedWord;
  struct Row {
    std::vector<FixedWord> words;
    char const* wire;
    char const* readBack;
  };
  // A word is given by its offset, its size and whether it is a bool. In the second row the words
  // of 3 and 1 bytes go out as they lie, 112233 and 44, and the word of 2 turns 5566 into 6655. In
  // the last row 11 and 22 are written unchanged, but each is read back as 01.
  Row const rows[] = {
      {{{0, 1}, {1, 3}}, "11223344", "11223344"},
      {{{0, 3}, {3, 1}, {4, 2}}, "11223344 6655", "112233445566"},
      {{{0, 1}, {1, 1}, {2, 2}}, "11224433", "11223344"},
      {{{0, 4}, {4, 4}}, "44332211 88776655", "1122334455667788"},
      {{{0, 8}}, "8877665544332211", "1122334455667788"},
      {{{0, 1, true}, {1, 1, true}, {2, 1}}, "112233", "010133"},
  };
  Kiv::U8 const value[] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
  for (Row const& row : rows) {
    Kiv::DataType type;
    type.fixedWords = row.words;
    std::optional<FixedForm> const form = FixedForm::of(type, true);
    ASSERT_TRUE(form);
    // The filler is a byte that no row expects, so a position that `write` leaves out shows up in
    // the comparison.
    std::vector<Kiv::U8> wire(form->wireSize(), 0xee);
    form->write(wire.data(), value);
    EXPECT_EQ(hexOf(wire), packed(row.wire)) << row.wire;
    // The size of the wire form will do for the value too, because the words of each row start at
    // 0 and leave no gaps.
    std::vector<Kiv::U8> back(wire.size(), 0);
    form->read(wire.data(), back.data());
    EXPECT_EQ(hexOf(back), row.readBack) << row.wire;
  }
}

// The long road makes a value without the function that its other constructors call.
TEST(FixedForm, ValueThatCallsAFunctionOfItsOwnWhenConstructedHasNone) {
  EXPECT_TRUE(Lacp::LacpEventMonReason::kivDescriptor.callsWhenConstructed);
  EXPECT_FALSE(Hw::PortProgType::kivDescriptor.callsWhenConstructed);
  Kiv::FixedWord const words[] = {{0, 4}};
  Kiv::TypeDescriptor const calling{.kind = Kiv::TypeKind::value, .callsWhenConstructed = true};
  Kiv::DataType type{.descriptor = &calling, .fixedWords = words};
  EXPECT_FALSE(FixedForm::of(type, true));
  Kiv::TypeDescriptor const plain{.kind = Kiv::TypeKind::value};
  // The words stay the same and the two descriptors differ only in `callsWhenConstructed`, so that
  // flag alone decides whether there is a fixed form.
  type.descriptor = &plain;
  EXPECT_TRUE(FixedForm::of(type, true));
}

TEST(FixedForm, OnlyKeysAndValuesOfFixedFormTakeTheShortRoad) {
  struct Row {
    KivType const* type;
    char const* attribute;
    bool hasRoad;
  };
  // The rows without a road include a text (`error`), a reference (`lagGroup`) and a child
  // (`initialMember`).
  Row const rows[] = {
      {Hw::InitialMember::_fwkType(), "member", true},
      {Lag::Recirc::HwConfig::_fwkType(), "compatibleFeatures", true},
      {Lacp::LacpIntfConfig::_fwkType(), "mode", true},
      {Lacp::LacpPCConfig::_fwkType(), "lacpRemoteLagId", true},
      {Lacp::LacpStatus::_fwkType(), "counterUpdateTime", true},
      // A plain number has a road of its own.
      {Lag::Recirc::HwConfig::_fwkType(), "recircSupported", false},
      {Hw::ProgrammedMember::_fwkType(), "error", false},
      {Hw::Config::_fwkType(), "lagGroup", false},
      {Hw::Config::_fwkType(), "initialMember", false},
      {Lacp::LacpStatus::_fwkType(), "lacpAgentName", false},
  };
  for (Row const& row : rows) {
    Attribute const* const attribute = row.type->attribute(Kiv::String8(row.attribute));
    // A misspelt name must fail here, since the attribute is followed on the next line.
    ASSERT_TRUE(attribute) << row.attribute;
    EXPECT_EQ(FixedRoads::of(*row.type).road(attribute->id) != nullptr, row.hasRoad)
        << row.attribute;
  }
}

TEST(FixedForm, EnumerationAttributeKeepsANumberThatIsNoLiteralAndCountsIt) {
  Reports reports;
  Link link;
  auto const source = Lacp::lacpIntfConfigFactory(port(1));
  auto const replica = Lacp::lacpIntfConfigFactory(port(1));
  link.near.attach(source);
  link.far.replicaIs(replica);
  link.drain();
  // All three changes are made before the link is drained. The count of 2 below shows that 77
  // reached the peer as well and was not merged into the later 78.
  source->modeIs(Lacp::LacpMode(77));
  source->modeIs(Lacp::lacpModeActive);
  source->modeIs(Lacp::LacpMode(78));
  link.drain();
  EXPECT_EQ(static_cast<int>(replica->mode()), 78);
  EXPECT_EQ(link.far.unknownEnums(), 2U);
  // An unknown number is only counted; it is neither refused nor reported.
  EXPECT_THAT(reports.take(), testing::IsEmpty());
}

}  // namespace
