// The bytes that a peer relies on, as docs/attribute-log.md gives them.

#include <Lag/HwRecirc.h>
#include <Lag/LacpTypes.h>

#include "Records.h"

namespace {

using namespace Records;
using namespace Support;
using Kiv::NboAttrLog::In;
using Kiv::NboAttrLog::Out;
using Lag::Recirc::RecircFeature;
using Lag::Recirc::RecircFeatureSet;
using Lag::Recirc::vxlan;

// The rows share one connection and run in order: later rows use the group and the ids that
// earlier ones made, so moving or adding a row can change the bytes expected after it.
TEST(RecordBytes, EachKindOfRecordIsExactlyThis) {
  Demuxer near(Role::initiator);
  auto const hardware = Lag::Recirc::hwConfigFactory("hw");
  auto const input = Hw::Input::configFactory("in");
  auto const config = Hw::configFactory("c");
  auto const programmed = Hw::programmedMemberFactory(channel(1));
  for (Kiv::Ptr<Kiv::Entity> const& root :
       std::initializer_list<Kiv::Ptr<Kiv::Entity>>{hardware, input, config, programmed}) {
    near.attach(root);  // as 3, 7, 0x0b and 0x0f
  }
  auto const physical = input->phyIntfIs("p");  // 0x13, once it is flushed
  // Drops what attaching the roots wrote, so that the first row sees its own record only.
  takeAll(near);

  struct Row {
    char const* what;
    std::function<void()> act;
    // A header takes 4 + 8 + 4 + 1 + 4 + 4 + 1 = 26 bytes, so a bool makes 27, 0x1b. A removal
    // carries the attribute's number negated: 0x103 becomes fffffefd. A fixed size stands in the
    // header with the variable byte 0; otherwise that byte is 1 and the size 0.
    Texts records;
  };
  // Each record: length, entity, attribute, variable, size, kind, zero; then the payload.
  Row const rows[] = {
      {"bool",
       [&] { hardware->recircSupportedIs(true); },
       {"0000001b 0000000000000003 00000102 00 00000001 00000000 00  01"}},
      {"map element",
       [&] { hardware->compatibleFeaturesIs(vxlan, 0x0102030405060708); },
       {"00000026 0000000000000003 00000103 01 00000000 00000000 00  00000001 0102030405060708"}},
      {"removal",
       [&] { hardware->compatibleFeaturesDel(vxlan); },
       {"0000001e 0000000000000003 fffffefd 01 00000000 00000000 00  00000001"}},
      {"value that holds its key",
       [&] {
         // The port is written once, as part of the value: 8 bytes and two bools make 26 + 10 =
         // 36, 0x24.
         programmed->memberIs({port(2), true, false});
       },
       {"00000024 000000000000000f 00000103 01 00000000 00000000 00  1000000020000000 01 00"}},
      {"text in a map",
       [&] { programmed->errorIs(port(2), "no"); },
       {"00000028 000000000000000f 00000104 01 00000000 00000000 00  1000000020000000"
        "00000002 6e6f"}},
      {"child, and its whole state",
       [&] { input->lagGroupIs("g")->maxLagIntfsIs(9); },
       {"00000027 0000000000000007 00000102 01 00000000 00000097 00  00000001 67 0000000000000017",
        "0000001e 0000000000000017 00000102 00 00000004 00000000 00  00000009",
        "0000001e 0000000000000017 00000103 00 00000004 00000000 00  00000000",
        "0000001e 0000000000000017 00000104 00 00000004 00000000 00  00000001"}},
      {"reference",
       [&] { physical->lagGroupIs(input->lagGroup("g")); },
       {"00000022 0000000000000013 00000102 01 00000000 00000000 00  0000000000000017"}},
      {"null reference",
       [&] { physical->lagGroupIs(nullptr); },
       {"00000022 0000000000000013 00000102 01 00000000 00000000 00  0000000000000000"}},
      {"element of a collection of references",
       [&] { config->lagGroupIs(input->lagGroup("g")); },
       {"00000022 000000000000000b 00000102 01 00000000 00000000 00  0000000000000017"}},
      {"its removal",
       [&] { config->lagGroupDel("g"); },
       {"0000001f 000000000000000b fffffefe 01 00000000 00000000 00  00000001 67"}},
      {"removal of a child that was referred to, and its release",
       [&] { input->lagGroupDel("g"); },
       {"0000001f 0000000000000007 fffffefe 01 00000000 00000000 00  00000001 67",
        "00000022 0000000000000001 0000008a 01 00000000 00000000 00  0000000000000017"}},
      {"sync mode",
       [&] {
         hardware->kivNboAttrLogSa(near.out())->syncModeIs(Kiv::StreamAdapter::syncModeSynced);
       },
       {"0000001e 0000000000000003 00000087 00 00000004 00000000 00  00000001"}},
      {"root, and a full pass",
       [&] { near.attach(Hw::statusFactory("s")); },
       {"00000041 0000000000000001 00000088 01 00000000 00000000 00  01" +
            text("Hardware::Lag::Status") + "00000001 73 000000000000001b",
        "0000001e 000000000000001b 00000102 01 00000000 00000096 00  00000000",
        "0000001e 000000000000001b 00000102 01 00000000 00000096 00  00000002"}},
      {"removed entity",
       [&] {
         // This root is not attached, and the interface has left it before config refers to it, so
         // no owner can introduce it. The peer gets its type, name and id first, then its state,
         // and the reference to 0x1f last.
         auto const other = Hw::Input::configFactory("other");
         other->phyIntfIs("q");
         config->phyIntfIs(other->phyIntfDel("q"));
       },
       {"0000004d 0000000000000001 00000089 01 00000000 00000000 00  01" +
            text("Hardware::Lag::EthPhyIntfLagGroup") + "00000001 71 000000000000001f",
        "00000022 000000000000001f 00000102 01 00000000 00000000 00  0000000000000000",
        "00000022 000000000000000b 00000103 01 00000000 00000000 00  000000000000001f"}},
  };
  for (Row const& row : rows) {
    row.act();
    Texts wanted;
    for (std::string const& spaced : row.records) wanted.push_back(packed(spaced));
    // takeAll empties the output, so a record too many fails its own row and does not leak into
    // the next.
    EXPECT_EQ(takeAll(near), wanted) << row.what;
  }
}

// Checks both directions against one text: what put writes, and that next gives back an equal
// value and uses up the bytes. A byte left over would shift whatever follows in a record.
template <class T>
void expectForm(T const& value, std::string const& hex) {
  Out out;
  out.put(value);
  EXPECT_EQ(hexOf(out.pending()), packed(hex));
  In in(out.pending());
  EXPECT_TRUE(in.next<T>() == value) << hex;
  EXPECT_EQ(in.remaining(), 0U) << hex;
}

TEST(RecordBytes, ValuesTravelInTheseForms) {
  expectForm(Kiv::S16{-2}, "fffe");
  expectForm(1.5, "3ff8000000000000");
  expectForm(Kiv::String8(""), "00000000");
  expectForm(Quilm::IntfId(), "0000000000000000");
  expectForm(Quilm::IntfId("Ethernet3/1"), "1000000030008000");
  // As the rows around it show, the top digit tells the kind of interface and the first number
  // sits 28 bits up. Further numbers are stored plus one, here 0 as 1 at bit 14 and 2 as 3 at bit
  // 0, which gives 0x30004003.
  expectForm(Quilm::IntfId("Ethernet3/0/2"), "1000000030004003");
  expectForm(Quilm::IntfId("PortChannel10"), "20000000a0000000");
  expectForm(Quilm::IntfId("Recirc1"), "3000000010000000");
  expectForm(Lacp::LacpRemoteLagId(Quilm::EthAddr("02:00:00:0a:0b:0c"), 7, true),
             "0200000a0b0c 0007 01");
  RecircFeatureSet features;
  expectForm(features, "00000000");
  features.featureIs(vxlan, true);
  // A feature is its number and a bool, and a number of zero ends the list; the empty set above is
  // that end alone.
  expectForm(features, "00000001 01 00000000");
}

TEST(RecordBytes, ValueThatCannotBeWrittenLeavesNoByte) {
  Out out;
  out.put(true);
  RecircFeatureSet features;
  features.featureIs(vxlan, true);
  // Zero would read as the end of the list, so this set has no form.
  features.featureIs(RecircFeature(0), true);
  EXPECT_THROW(out.put(features), Kiv::RangeException);
  EXPECT_THROW(out.put(Hw::configFactory("unknown")), Kiv::EntityIdUnavailableException);
  // Only the bool put first is left: a put that throws takes back what it began.
  EXPECT_EQ(hexOf(out.pending()), "01");
}

TEST(RecordBytes, FeatureSetWithAnUnknownFeatureOrWithoutItsEndIsRefused) {
  EXPECT_THAT([] { In(bytesOf("00000002 01 00000000")).next<RecircFeatureSet>(); },
              raises<Kiv::RangeException>("RecircFeature"));
  // Cut off before the closing zero, the set is refused as a broken record, not returned with what
  // was read.
  EXPECT_THROW(In(bytesOf("00000001 01")).next<RecircFeatureSet>(), Kiv::AttrLogRecordException);
}

}  // namespace
