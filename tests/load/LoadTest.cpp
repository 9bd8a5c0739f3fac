// What happens when the library is loaded. A process can do that once, so CTest runs each of these
// tests in a process of its own.

#include <Kiv/Model.h>
#include <Kiv/reflection/Introspection.h>
#include <dlfcn.h>
#include <gmock/gmock.h>

#include <map>
#include <set>

namespace {

using testing::ElementsAreArray;
using testing::IsEmpty;

// Loading with introspection on or off must give this many types, platform units left out. Adding
// a type to the library's model, or removing one, changes the number.
constexpr std::size_t modelTypes = 90;

/// Writes down the order of the types, and where one unit's description interrupts another's.
class Recorder : public Kiv::IntrospectionTarget {
 public:
  // In the order of registration; a type registered twice would stand here twice.
  std::vector<Kiv::KivType const*> types;
  /// The first type of each unit, behind the type and the last attribute that it interrupted.
  std::vector<std::string> units;
  /// The open scopes: a namespace's name, or a type's.
  std::vector<std::string> scopes;

 private:
  // Namespaces go on the same stack as types, because onScopeExit does not say which of them ends.
  void onNameSpace(std::string_view name) override { scopes.emplace_back(name); }

  void onType(Kiv::KivType const& type, Kiv::KivType const*) override {
    // Only the first type of a unit is written down. This runs before the type joins `open_`, so
    // `back()` is still the type being interrupted; `at` throws if that one has reported no
    // attribute yet.
    if (seen_.insert(type.descriptor().unit).second) {
      std::string const within = open_.empty() ? "" : last_.at(open_.back().first) + " > ";
      units.push_back(within + type.fullName().str());
    }
    types.push_back(&type);
    scopes.push_back(type.name().str());
    // The depth counts the type's own scope, so that onScopeExit can tell the end of this type
    // from the end of a namespace opened inside it.
    open_.emplace_back(&type, scopes.size());

    std::string path;
    for (std::string const& scope : scopes) path += "::" + scope;
    // A type described in the middle of another has the other's scopes in front, as in
    // "::Interface::EthLagIntfConfig::Lag::Recirc::RecircFeature", so only the end is compared.
    // The leading "::" rules out a match that starts inside a longer name.
    EXPECT_THAT(path, testing::EndsWith("::" + type.fullName().str()));
  }

  void onAttr(Kiv::KivAttr const& record) override {
    ASSERT_FALSE(open_.empty());
    // An attribute belongs to the innermost open type, so after an interruption the outer type
    // must be on top again.
    EXPECT_EQ(record.owner(), open_.back().first);
    last_[record.owner()] = Kiv::concatenate(record.owner()->fullName(), ".", record.name());
  }

  void onScopeExit() override {
    ASSERT_FALSE(scopes.empty());
    // Compared before the pop, while `scopes` still has the depth stored with the type. With a
    // type at depth 2 and a namespace open at depth 3, the first exit leaves the type open and the
    // second closes it.
    if (!open_.empty() && open_.back().second == scopes.size()) open_.pop_back();
    scopes.pop_back();
  }

  std::set<Kiv::Unit const*> seen_;
  /// The open types, each with the depth of its scope.
  std::vector<std::pair<Kiv::KivType const*, std::size_t>> open_;
  // Kept by type, since an interrupting type reports attributes of its own before the outer one
  // goes on.
  std::map<Kiv::KivType const*, std::string> last_;
};

class Load : public testing::Test {
 protected:
  void SetUp() override {
    // RTLD_NOLOAD loads nothing and gives a handle only if the library is already in the process.
    // Its initialisers have then run, and nothing would be left to record.
    if (dlopen(LAG_LIBRARY, RTLD_NOW | RTLD_NOLOAD)) GTEST_SKIP() << "needs a process of its own";
    // Must come before load(), since the units register while dlopen runs their initialisers.
    Kiv::IntrospectionReactor::global()->targetIs(recorder);
  }

  // RTLD_NOW resolves undefined functions at once, so a missing one fails here rather than in the
  // middle of a test.
  static void load() { ASSERT_TRUE(dlopen(LAG_LIBRARY, RTLD_NOW)) << dlerror(); }

  static std::vector<Kiv::KivType*> loadedModelTypes() {
    std::vector<Kiv::KivType*> types = Kiv::KivType::all();
    std::erase_if(types, [](Kiv::KivType const* type) {
      // Types without a unit are dropped first, which also keeps the null pointer from being
      // followed.
      return !type->descriptor().unit || type->descriptor().unit->isPlatform;
    });
    return types;
  }

  /// An entity owned under a key names it "fwkKey", by name and by id alike. Others know no such
  /// name; a state machine's registration may, under id 0 with others.
  static void expectTheKeyNamedAlikeEitherWay() {
    for (Kiv::KivType const* const type : loadedModelTypes()) {
      if (!type->isEntity()) continue;
      SCOPED_TRACE(type->fullName());
      // Made without an entity, since translating between names and ids needs the type alone.
      Kiv::Ptr<Kiv::GenericIf> const handle = type->genericIf_(nullptr, true);
      if (type->keyAttribute()) {
        EXPECT_EQ(handle->attributeString(0), "fwkKey");
        EXPECT_EQ(handle->attributeId("fwkKey"), 0);
      } else {
        // An unknown id gives an empty string, whereas an unknown name throws.
        EXPECT_EQ(handle->attributeString(0), "");
        EXPECT_THROW(handle->attributeId("fwkKey"), Kiv::Exception);
      }
    }
  }

  Kiv::Ptr<Recorder> recorder = Kiv::make<Recorder>();
};

TEST_F(Load, EachUnitRegistersOnceInLinkOrderOrWhereAnotherNeedsIt) {
  load();
  // An entry with " > " is a unit that began while another was being described: that of
  // Lacp::LacpMode starts after the attribute `priority` of Lag::EthPhyIntfLagConfig. The entries
  // without it began with no type open.
  EXPECT_THAT(recorder->units,
              ElementsAreArray({
                  "Interface::LagFallbackType",
                  "Interface::EthLagIntfConfig.lacpLoopEnable > Lag::Recirc::RecircFeature",
                  "Lag::Agent::Status",
                  "Lag::EthPhyIntfLagConfig",
                  "Lag::EthPhyIntfLagConfig.priority > Lacp::LacpMode",
                  "Lag::PortCollection.compatName > Hardware::Lag::EthLagGroup",
                  "Hardware::Lag::PortProgDefaultSm",
                  "Lag::Recirc::HwConfig",
                  "Lacp::PortIdInput",
                  "Lacp::CollectingDistributing",
                  "Lacp::LacpIntfStatus.rxSmState > Lacp::LacpEventMonReason",
                  "Lacp::Constants",
                  "Drelk::Lacp::LacpPacketState",
                  "Lag::Oxu::EthLagIntfStatus",
                  "Lag::LagStatusFilter",
                  "Drelk::Lacp::LacpIntfCounters",
              }));
  EXPECT_EQ(recorder->types.size(), modelTypes);
  // Compared without regard to order, but a type reported twice fails just as one left out does.
  EXPECT_THAT(recorder->types, testing::UnorderedElementsAreArray(loadedModelTypes()));
  EXPECT_THAT(recorder->scopes, IsEmpty());

  // Asking again, by accessor, by name or through a new entity, describes nothing again.
  for (Kiv::KivType* const type : loadedModelTypes()) {
    EXPECT_EQ(type->descriptor().type(), type);
    EXPECT_EQ(Kiv::KivType::find(type->fullName().str()), type);
  }
  auto const config = Kiv::KivType::find("Hardware::Lag::Config")->newEntity("config", nullptr);
  EXPECT_EQ(Kiv::handleOf(config)->attributeId("initialMember"), 260);
  // Compared after the accessors, the lookups and the new entity, since any of them could have set
  // off a second description.
  EXPECT_EQ(recorder->types.size(), modelTypes);
  expectTheKeyNamedAlikeEitherWay();
}

TEST_F(Load, EachKindOfAttributeIsRegisteredWithItsFlags) {
  load();
  struct Row {
    char const* type;
    char const* attribute;
    Kiv::AttributeId id;
    Kiv::U32 first, second, introspection;
  };
  // The rows are looked up by name because ids can repeat: LagProgDefaultSm has two attributes
  // under id 0. The flag words are compared whole, so a change to a single bit shows.
  Row const rows[] = {
      {"Lacp::LacpMode", "lacpModeOff", 0, 0x00020001, 0x40200400, 0},
      {"Lacp::PortNumber", "value", 2, 0x0022010f, 0x00000400, 2},
      {"Lacp::PortNumber", "max", 4, 0x00220001, 0x40000410, 0},
      {"Lacp::LagPortId", "key", 4, 0x00220107, 0x00000400, 2},
      {"Lacp::LagId", "hash", 4, 0x00220001, 0x00000400, 0},
      {"Lacp::LacpState", "expired", 137, 0x00220007, 0x00000400, 0},
      {"Lacp::IndividualLagKey", "lag", 3, 0x08220109, 0x40000400, 2},
      {"Lag::Recirc::RecircFeatureSet", "feature", 2, 0x01a20107, 0x00000400, 2},
      {"Hardware::Lag::EthLagGroup", "kivHasAttrLogInterface", 154, 0x00022001, 0x00000400, 8},
      {"Hardware::Lag::EthLagGroup", "maxLagIntfs", 258, 0x00220143, 0x01000400, 2},
      {"Hardware::Lag::EthLagGroup", "fwkKey", 0, 0x00200001, 0x00000400, 0},
      {"Hardware::Lag::EthPhyIntfLagGroup", "lagGroup", 258, 0x08220143, 0x01000400, 2},
      {"Hardware::Lag::ProgrammedMember", "lagIntfId", 258, 0x00220109, 0x40000400, 2},
      {"Hardware::Lag::ProgrammedMember", "member", 259, 0x01a20143, 0x01000400, 0x22},
      {"Hardware::Lag::ProgrammedMember", "error", 260, 0x01a20143, 0x01000400, 2},
      {"Hardware::Lag::Config", "lagGroup", 258, 0x09a20143, 0x01000400, 0x22},
      {"Hardware::Lag::Config", "initialMember", 260, 0x09a20143, 0x11000400, 0x22},
      {"Hardware::Lag::LagProgDefaultSm", "kivFwkActivity", 0, 0x0800210f, 0x00000400, 2},
      {"Hardware::Lag::LagProgDefaultSm", "hwLagConfig", 130, 0x08220109, 0x00000400, 2},
      {"Hardware::Lag::LagProgDefaultSm", "portProgDefaultSm", 132, 0x09a20103, 0x10000400, 0x22},
      {"Hardware::Lag::LagProgDefaultSm", "handleLag", 133, 0x00020001, 0x00000400, 8},
      {"Hardware::Lag::LagProgDefaultSm", "kivDoZombieReactors", 0, 0x00000001, 0x00000400, 8},
      {"Interface::EthLagIntfConfigDir", "intfConfig", 258, 0x09a20143, 0x11000400, 0x23},
      {"Lag::EthLagIntfInternalConfig", "activeSubset", 259, 0x08220143, 0x11000400, 2},
      {"Lag::EthLagIntfInternalConfig", "initializeIfNeeded", 265, 0x00220005, 0x00000400, 8},
      {"Lag::EthLagIntfDebugStatus", "debugMemberActiveCount", 261, 0x05a20143, 0x01000400, 2},
      {"Lag::LagCliSupport", "portList", 135, 0x01a20103, 0x00000400, 2},
      {"Drelk::Lacp::LacpState", "packetState", 258, 0x01a20143, 0x00000400, 0x22},
      {"Drelk::Lacp::LacpState", "packetStateControl", 259, 0x00020001, 0x00000400, 8},
      {"Drelk::Lacp::LacpCounters", "portCounters", 258, 0x01a20143, 0x00000400, 0x23},
      {"Drelk::Lacp::LacpCounters", "portCountersControl", 259, 0x00020001, 0x00000400, 8},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(Kiv::concatenate(row.type, ".", row.attribute));
    Kiv::KivType const* const type = Kiv::KivType::find(row.type);
    // A missing type gives a null record too, so the assertion below reports either one under the
    // row's name before anything is read from it.
    Kiv::Ptr<Kiv::KivAttr> const record = type ? type->attr(row.attribute) : nullptr;
    ASSERT_TRUE(record);
    EXPECT_EQ(record->id(), row.id);
    EXPECT_EQ(record->flags().first, row.first);
    EXPECT_EQ(record->flags().second, row.second);
    EXPECT_EQ(record->introspectionFlags(), row.introspection);
  }
  EXPECT_FALSE(Kiv::KivType::find("Hardware::Lag::Config")->attr("fwkKey"));
  EXPECT_EQ(Kiv::KivType::find("Lacp::LacpState")->valAttr()->name(), "value");
  EXPECT_EQ(Kiv::KivType::find("Lacp::LacpCounters")->defaultCollection()->name(), "portCounters");
  EXPECT_EQ(Kiv::KivType::find("Drelk::Lacp::LacpCounters")->defaultCollection()->name(),
            "portCounters");
  // Having a table is not enough: `packetState` is registered in the rows above, and still the
  // type has no default collection.
  EXPECT_FALSE(Kiv::KivType::find("Drelk::Lacp::LacpState")->defaultCollection());
}

TEST_F(Load, WithIntrospectionOffNothingEverRegistersAndTheTypesStillWork) {
  // Off only while the library loads. It is on again before the checks, so that a registration
  // merely put off until first use would reach the recorder and fail the check on it.
  recorder->enabledIs(false);
  load();
  recorder->enabledIs(true);

  EXPECT_EQ(loadedModelTypes().size(), modelTypes);
  for (Kiv::KivType const* const type : loadedModelTypes()) {
    EXPECT_EQ(type->descriptor().type(), type);
    EXPECT_THAT(type->attributeQ(), IsEmpty()) << type->fullName();
  }
  // The same call gives `portCounters` when the library loads with introspection on.
  EXPECT_FALSE(Kiv::KivType::find("Drelk::Lacp::LacpCounters")->defaultCollection());
  auto const config = Kiv::KivType::find("Hardware::Lag::Config")->newEntity("config", nullptr);
  // The handle knows the id although attributeQ is empty, so it does not depend on the
  // registration.
  EXPECT_EQ(Kiv::handleOf(config)->attributeId("initialMember"), 260);
  expectTheKeyNamedAlikeEitherWay();
  // Stands after the lookups, the new entity and the handles, so that none of them can register a
  // type late and unnoticed.
  EXPECT_THAT(recorder->types, IsEmpty());

  // Each unit's initialiser creates its types in the order in which it names them, and the entity
  // types enter the list of `Kiv::Entity` in that order.
  std::pair<char const*, std::vector<std::string>> const units[] = {
      {"Hardware::Lag::Config",
       {"Hardware::Lag::Input::Config", "Hardware::Lag::EthLagGroup",
        "Hardware::Lag::EthPhyIntfLagGroup", "Hardware::Lag::InitialMember",
        "Hardware::Lag::Config", "Hardware::Lag::ProgrammedMember", "Hardware::Lag::Status"}},
      {"Lag::Config",
       {"Lag::Input::Config", "Lag::Input::Status", "Lag::Input::IntfDeviceNameDir",
        "Lag::Input::LacpOverrideDir", "Lag::EthPhyIntfLagConfig", "Lag::AttrEditBypassDefault",
        "Lag::Config", "Lag::EthPhyIntfLagStatus", "Lag::EthPhyIntfLagDebugStatus",
        "Lag::EthLagIntfDebugStatus", "Lag::Partition", "Lag::PortSubset",
        "Lag::EthLagIntfInternalConfig", "Lag::EthLagIntfInternalStatus", "Lag::Status",
        "Lag::Debug"}},
  };
  for (auto const& [member, entities] : units) {
    Kiv::Unit const* const unit = Kiv::KivType::find(member)->descriptor().unit;
    std::vector<std::string> created;
    // Picking one unit's types out of the list keeps their order. Comparing the whole list would
    // tie the test to the order of the units as well.
    for (Kiv::KivType const* const type : Kiv::KivType::find("Kiv::Entity")->derivedTypeQ()) {
      if (type->descriptor().unit == unit) created.push_back(type->fullName().str());
    }
    EXPECT_THAT(created, ElementsAreArray(entities)) << member;
  }
}

}  // namespace
