/*
 * Checks how a directory names and holds entities: it creates them by dotted type name, is their
 * parent while it holds them, and lets the path in an entity's string form lead back to the
 * object.
 */
#include <Kiv/Dir.h>
#include <Lag/HwLag.h>

#include "support/Outcome.h"

namespace {

namespace Hw = Hardware::Lag;
using namespace Support;

TEST(Dir, CreatesRootsByDottedTypeNameAndIsTheirParentWhileItHoldsThem) {
  auto dir = Kiv::make<Kiv::Dir>("dir");
  auto const config = dir->entityIs("Hardware::Lag::Config", "a");
  auto const input = dir->entityIs("Hardware::Lag::Input::Config", "b");
  EXPECT_EQ(config->fwkType(), Hw::Config::_fwkType());
  EXPECT_EQ(input->fwkType(), Hw::Input::Config::_fwkType());
  EXPECT_EQ(dir->entityIs("Hardware::Lag::Config", "a"), config);
  EXPECT_EQ(config->fullName(), "dir/a");

  // A taken name answers only to the type it was made with: the same request returned the existing
  // entity above, while another type throws.
  EXPECT_THROW(dir->entityIs("Hardware::Lag::Status", "a"), Kiv::NameInUseException);
  EXPECT_THROW(dir->entityIs("Config", "c"), Kiv::RangeException);
  EXPECT_THROW(dir->entityIs("Hardware::Lag::EthLagGroup", "c"), Kiv::InternalException);
  EXPECT_EQ(dir->entry("a")->entity(), config);
  // The two refused creations must not leave an empty entry behind.
  EXPECT_FALSE(dir->entry("c"));

  EXPECT_EQ(dir->entityDel("a"), config);
  EXPECT_FALSE(dir->entityDel("a"));
  EXPECT_FALSE(config->parent());
  dir = nullptr;
  EXPECT_FALSE(input->parent());
}

TEST(Dir, StringFormOfAnEntityFindsItUnderTheRoot) {
  auto const input = Hw::Input::configFactory("in");
  Kiv::Dir::root()->entityIs(input);
  // This neighbour's name is the front part of "Ethernet3/1", so the look-up must take the slash
  // as part of the key and not stop at "Ethernet3".
  input->phyIntfIs("Ethernet3");
  auto const wanted = input->phyIntfIs("Ethernet3/1");
  std::string const text = "Entity('/in/phyIntf/Ethernet3/1')";
  EXPECT_EQ(Kiv::strepToValue<Kiv::Ptr<Hw::EthPhyIntfLagGroup>>(text), wanted);

  std::pair<std::string, std::string> const rows[] = {
      {text, text},
      {"None", "None"},
      {"None!", "range: junk at column 4 deserializing None!"},
      {"Entity('/in/phyIntf')", "range: no such entity: /in/phyIntf"},
      {"Entity('/in')",
       "conversion: cannot convert Hardware::Lag::Input::Config to "
       "Hardware::Lag::EthPhyIntfLagGroup"},
  };
  for (auto const& [given, outcome] : rows) EXPECT_EQ(parsed(wanted->fwkType(), given), outcome);
  // The root outlives this test, so the name is given back.
  Kiv::Dir::root()->entityDel("in");
}

}  // namespace
