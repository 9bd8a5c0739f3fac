/*
 * Checks the plain values of the protocol: link ends, aggregate ids, the state octet, enumerations
 * and constants. Comparisons and hashes are tested directly. Attribute access runs through lists
 * of steps on a handle, each pairing an operation with the text it should produce, and parsing
 * runs through tables of input and outcome. Refusals appear as text as well, so they fit into the
 * same tables.
 */
#include <Lag/LacpConstants.h>
#include <Lag/LacpTypes.h>

#include "support/Outcome.h"

namespace {

using Kiv::handleOf;
using Kiv::U16;
using Lacp::LagId;
using Lacp::LagPortId;
using Quilm::EthAddr;
using namespace Support;

// The parameters stand in the order in which the fields count when two ends are compared, so an
// argument list can be read like a number from its most significant digit.
LagPortId linkEnd(U16 sysPriority, Kiv::U8 system, U16 key, U16 portPriority, U16 number) {
  LagPortId end;
  end.sysPriorityIs(sysPriority);
  end.sysIdIs(EthAddr(EthAddr::Octets{2, 0, 0, 0, 0, system}));
  end.keyIs(key);
  end.portPriorityIs(portPriority);
  end.portIdIs(number);
  return end;
}

LagId lagId(LagPortId const& local, LagPortId const& remote) {
  LagId id;
  id.localIs(local);
  id.remoteIs(remote);
  return id;
}

TEST(LacpValues, LinkEndsAreOrderedFieldByFieldWithoutSign) {
  // In most neighbours a more significant field rises while a lesser one falls, for example port
  // priority 1 to 65535 against port number 65535 to 0. Read as signed, 65535 would be -1 and the
  // order would turn round.
  LagPortId const ascending[] = {linkEnd(1, 1, 1, 1, 1),     linkEnd(1, 1, 1, 1, 65535),
                                 linkEnd(1, 1, 1, 65535, 0), linkEnd(1, 1, 65535, 0, 0),
                                 linkEnd(1, 255, 0, 0, 0),   linkEnd(65535, 0, 0, 0, 0)};
  for (std::size_t index = 1; index < std::size(ascending); ++index) {
    EXPECT_LT(ascending[index - 1], ascending[index]);
  }
}

// Ids are ordered by their lower end first and then by their higher one. So (3,1) comes before
// (1,4) because 1 ties and 3 < 4, and (9,1) comes before (2,2) because 1 < 2. Equality still asks
// which end is local.
TEST(LacpValues, LagIdOrderIgnoresWhichEndIsLocalThoughEqualityDoesNot) {
  auto const end = [](U16 rank) { return linkEnd(rank, 0, 0, 0, 0); };
  LagId const id = lagId(end(1), end(3));
  LagId const mirror = lagId(end(3), end(1));
  EXPECT_NE(id, mirror);
  EXPECT_FALSE(id < mirror || id > mirror);
  EXPECT_TRUE(id <= mirror && id >= mirror);
  EXPECT_LT(mirror, lagId(end(1), end(4)));
  EXPECT_LT(lagId(end(9), end(1)), lagId(end(2), end(2)));
}

TEST(LacpValues, LagIdHashSumsThePartnersAddressAndBothKeysAndPorts) {
  LagPortId const remote = linkEnd(5, 6, 300, 7, 4000);
  LagId const id = lagId(linkEnd(8, 9, 1, 10, 20), remote);
  // The 4321 is made of the keys 1 + 300 and the port numbers 20 + 4000. The priorities and the
  // local address, 9, are left out of the sum.
  EXPECT_EQ(id.hash(), remote.sysId().hash() + 4321);
  // The steps run in order on one handle. The hash must be read before the local end is replaced,
  // because the expected number belongs to the original id.
  expectSteps(handleOf(id), {
                                {"hash", Op::get, {}, {}, std::to_string(id.hash())},
                                {"hash", Op::set, {}, handleOf(1U), "unsupported: hash 128"},
                                {"local", Op::set, {}, handleOf(remote), "null"},
                                {"local", Op::get, {}, {}, valueToStrep(remote).str()},
                            });
}

// Numbers are cut to the width of their field instead of being refused: 65537 becomes 1 in 16
// bits, and 317 becomes 61 in 8. Fields that the text omits keep their defaults, but computed or
// constant attributes such as hash are rejected as unknown.
TEST(LacpValues, StringFormsHaveTheirFieldsInOrderAndNumbersKeepTheirLowBits) {
  std::string const zero =
      "Value('Lacp::LagPortId', ** {'sysPriority': 0, 'sysId': '00:00:00:00:00:00', 'key': 0, "
      "'portPriority': 0, 'portId': 0})";
  struct {
    Kiv::KivType const* type;
    char const* text;
    std::string outcome;
  } const rows[] = {
      {Lacp::PortNumber::_fwkType(), "65537", "1"},
      {Lacp::PortNumber::_fwkType(), "-1", "65535"},
      {Lacp::LacpState::_fwkType(), "317", "61"},
      {Lacp::LacpState::_fwkType(), "x",
       "range: expected a number while deserializing attribute value"},
      {LagId::_fwkType(),
       "Value('Lacp::LagId', ** {'remote': Value('Lacp::LagPortId', ** {'key': 65536})})",
       "Value('Lacp::LagId', ** {'local': " + zero + ", 'remote': " + zero + "})"},
      {LagId::_fwkType(), "Value('Lacp::LagId', ** {'hash': 1})",
       "range: LagId has no such attribute: hash"},
      {Lacp::LacpRemoteLagId::_fwkType(), "Value('Lacp::LacpRemoteLagId', ** {'key': 5})",
       "Value('Lacp::LacpRemoteLagId', ** {'sysId': '00:00:00:00:00:00', 'key': 5, "
       "'matchRequired': False})"},
      {Lacp::Constants::_fwkType(), "Value('Lacp::Constants', ** {})", ""},
      {Lacp::Constants::_fwkType(), "Value('Lacp::Constants', ** {'fastPeriodicTime': 1.0})",
       "range: Constants has no such attribute: fastPeriodicTime"},
  };
  for (auto const& row : rows) EXPECT_EQ(parsed(row.type, row.text), row.outcome) << row.text;
}

// Each flag is cleared from 255 and then set on 0, so it is shown to touch its own bit and no
// other. For aggregation the bit is 4, which gives 251 and then 4.
TEST(LacpValues, EachStateFlagIsItsOwnBitOfTheOctet) {
  unsigned bit = 1;
  for (char const* const flag : {"lacpActivity", "lacpTimeout", "aggregation", "synchronization",
                                 "collecting", "distributing", "defaulted", "expired"}) {
    expectSteps(handleOf(Lacp::LacpState(255)),
                {
                    {flag, Op::set, {}, handleOf(false), "null"},
                    {"value", Op::get, {}, {}, std::to_string(255 - bit)},
                    {flag, Op::get, {}, {}, "False"},
                    {"value", Op::set, {}, handleOf(Kiv::U8{0}), "null"},
                    {flag, Op::set, {}, handleOf(true), "null"},
                    {"value", Op::get, {}, {}, std::to_string(bit)},
                });
    // The names above are listed from the lowest bit upwards, so doubling keeps the bit in step
    // with the flag.
    bit *= 2;
  }
  // With a signed octet 0x80 would be negative and sort first. The comparison has to be unsigned.
  EXPECT_GT(Lacp::LacpState(0x80), Lacp::LacpState(0x7f));
  EXPECT_EQ(constructed(Lacp::LacpState::_fwkType(), {handleOf(Kiv::U8{61})}), "61");
  EXPECT_EQ(constructed(LagPortId::_fwkType(), {handleOf(U16{1})}), "unknown argument: LagPortId");
}

TEST(LacpValues, EnumerationConvertsOnlyItsLiterals) {
  EXPECT_EQ(Lacp::LacpModeInstance(2), Lacp::lacpModeActive);
  EXPECT_EQ(Lacp::LacpTimeoutInstance("lacpShortTimeout"), 0);
  EXPECT_THAT([] { Lacp::LacpModeInstance(3); }, raises<Kiv::RangeException>("LacpMode"));
  EXPECT_THAT([] { Lacp::LacpModeInstance("LacpModeActive"); },
              raises<Kiv::RangeException>("LacpMode"));
  // A number cast into the type without a literal can still be printed. It shows as the type name
  // with the number in brackets.
  EXPECT_EQ((std::ostringstream() << Lacp::lacpModeOff << ' ' << Lacp::LacpTimeout(5)).str(),
            "lacpModeOff LacpTimeout(5)");

  Handle const handle = handleOf(Lacp::lacpModePassive, true);
  // The set step answers with the mode held before it, not with null as the setters of the state
  // octet do.
  expectSteps(handle, {{"value", Op::set, {}, handleOf(Lacp::lacpModeOff), "'lacpModePassive'"}});
  EXPECT_EQ(outcomeOf([&] {
              return handle->attributeOp({2, Op::get}, {}, {});
            }),
            "unknown attribute: LacpMode");
}

// The constants can be read like attributes, but a write is refused as unsupported. Durations are
// floating point and keep their decimal in the text, while the priority and the count are whole
// numbers.
TEST(LacpValues, ConstantsAreThoseOfTheProtocolAndCannotBeWritten) {
  expectSteps(
      handleOf(Lacp::Constants()),
      {
          {"fastPeriodicTime", Op::get, {}, {}, "1.0"},
          {"slowPeriodicTime", Op::get, {}, {}, "30.0"},
          {"shortTimeoutTime", Op::get, {}, {}, "3.0"},
          {"longTimeoutTime", Op::get, {}, {}, "90.0"},
          {"portPriorityDefault", Op::get, {}, {}, "32768"},
          {"rateLimitCount", Op::get, {}, {}, "600"},
          {"rateLimitInterval", Op::get, {}, {}, "60.0"},
          {"rateLimitInterval", Op::set, {}, handleOf(1.0), "unsupported: rateLimitInterval 128"},
      });
}

}  // namespace
