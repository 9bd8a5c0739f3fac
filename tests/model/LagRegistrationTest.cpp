// What tools outside the process learn of the LAG agent's model.

#include <gmock/gmock.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

/// The rows of `lag-schema`, each between line breaks.
std::string schema() {
  // The leading break lets a pattern that begins with a line break match the first row as well.
  std::string text = "\n";
  // The single quotes keep a path with spaces one word for the shell.
  std::FILE* const rows = popen("'" LAG_SCHEMA "'", "r");
  if (!rows) return text;
  // An int holds EOF apart from the 256 byte values; a char could not.
  for (int each = 0; (each = std::fgetc(rows)) != EOF;) text += static_cast<char>(each);
  EXPECT_EQ(pclose(rows), 0);
  return text;
}

// Each search starts where the previous piece was found, so a piece that stands only earlier
// counts as missing. The ASSERT leaves this function at the first miss, since npos is no place to
// search on from.
void expectInOrder(std::string const& text, std::vector<std::string> const& pieces) {
  std::size_t from = 0;
  for (std::string const& piece : pieces) {
    from = text.find(piece, from);
    ASSERT_NE(from, std::string::npos) << "missing, or too early: " << piece;
  }
}

TEST(LagRegistration, UnitsThatItUsesAreDescribedInsideIt) {
  expectInOrder(schema(), {
                              "\ntype\tLag::Agent::Status\t",
                              "\nattr\tLag::EthPhyIntfLagConfig\tpriority\t",
                              "\ntype\tLacp::LacpMode\t",
                              "\ntype\tLacp::LacpState\t",
                              "\nattr\tLag::EthPhyIntfLagConfig\tmode\t",
                              "\nattr\tLag::PortCollection\tcompatName\t",
                              "\ntype\tHardware::Lag::EthLagGroup\t",
                              "\ntype\tHardware::Lag::Input::Config\t",
                              "\nattr\tLag::PortCollection\tintf\t",
                              "\ntype\tLag::PortChannelNum\t",
                              "\ntype\tLag::Input::Config\t",
                          });
}

TEST(LagRegistration, EachKindOfAttributeHasItsFlags) {
  std::string const rows = schema();
  // Each piece is a part of a row. Where it starts with a tab, a longer name or id that merely
  // ends the same does not match.
  for (char const* const row : {
           "\tactiveSubset\t259\tLag::Partition\t-\t0x08220143\t0x11000400\t0x02",
           "\tinitializeIfNeeded\t265\tvoid*\t-\t0x00220005\t0x00000400\t0x08",
           "\tintf\t3\tHardware::Lag::PortProgType\tQuilm::IntfId\t0x01a20107\t0x00000400\t0x02",
           "Count\t261\tLag::DebugMemberActiveTime\tU32\t0x05a20143\t0x01000400\t0x02",
           // The default collections.
           "Input::EthLagIntfStatusDir\tintfStatus\t386\tInterface::EthLagIntfStatus"
           "\tQuilm::IntfId\t0x09a20143\t0x11000400\t0x23",
           "\t258\tLag::Input::IntfDeviceName\tQuilm::IntfId\t0x01a20143\t0x01000400\t0x23",
       }) {
    EXPECT_NE(rows.find(row), std::string::npos) << row;
  }
  EXPECT_EQ(rows.find("debugMemberActiveCountMetadata"), std::string::npos);
}

TEST(LagRegistration, InputsAreNamedFirstAndSoStandLastInTheLibrary) {
  std::ostringstream library;
  library << std::ifstream(LAG_LIBRARY, std::ios::binary).rdbuf();
  // The zeros between the names are part of the pattern. The explicit last zero counts too, and
  // sizeof - 1 drops only the one that the literal adds itself.
  constexpr char names[] =
      "Lag::EthPhyIntfLagConfig\0Lag::Input::LacpOverrideDir\0Lag::Input::LagIdConfig\0";
  EXPECT_NE(library.view().find(names, 0, sizeof names - 1), std::string::npos);
}

}  // namespace
