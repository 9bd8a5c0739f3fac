// Entities that are built from more than their key, and the check that a key is not used twice.

#include <Lag/EthLagIntf.h>
#include <Lag/Lag.h>

#include "support/Support.h"

namespace {

using namespace Interface;
using namespace Support;
using Kiv::GenericIf;
using Kiv::handleOf;
using testing::IsEmpty;

// The same construction is reached in three ways: through the directory, through the input
// directory, and through the type alone, which needs no directory. Each takes its arguments as one
// list with the key first.
struct ConstructorArguments : testing::Test {
  Kiv::Ptr<Bug3871EthLagIntfStatusDir> dir = bug3871EthLagIntfStatusDirFactory("statuses");
  /// Statuses that another agent hands in.
  Kiv::Ptr<Lag::Input::EthLagIntfStatusDir> input =
      Lag::Input::ethLagIntfStatusDirFactory("handed");
  // Channel 9 is not used as a key, so the name PortChannel9 in a refusal means a configuration,
  // not the element.
  Kiv::Ptr<IntfConfig const> config = Kiv::make<IntfConfig>(channel(9));

  Kiv::Ptr<GenericIf> createThroughDir(GenericIf::List const& arguments) const {
    // The index stays null because the key travels in the list.
    return handleOf(dir)->attributeOp({258, GenericIf::AttributeOp::set}, nullptr,
                                      Kiv::argumentList(arguments));
  }
  Kiv::Ptr<GenericIf> createThroughInput(GenericIf::List const& arguments) const {
    return handleOf(input)->attributeOp({386, GenericIf::AttributeOp::set}, nullptr,
                                        Kiv::argumentList(arguments));
  }
  static Kiv::Ptr<GenericIf> createThroughType(GenericIf::List const& arguments) {
    return EthLagIntfStatus::GenericIf_::genericIfListConstructor(Kiv::argumentList(arguments));
  }
};

TEST_F(ConstructorArguments, SameOnesFindTheElementAndNotifyNobody) {
  auto const status = dir->intfStatusIs(channel(1), config, 7);
  auto const changes = observe<Changes>(dir);
  EXPECT_EQ(dir->intfStatusIs(channel(1), config, 7), status);
  // Finding the element again still counts as a change, although nobody is notified: one for
  // creating it and one for this call.
  EXPECT_EQ(dir->changeCount(), 2U);
  EXPECT_THAT(changes->take(), IsEmpty());
}

TEST_F(ConstructorArguments, OtherOnesAreRefusedByTheFirstThatDiffersAndChangeNothing) {
  auto const status = dir->intfStatusIs(channel(1), config, 7);
  auto const changes = observe<Changes>(dir);
  struct Case {
    Kiv::Ptr<IntfConfig const> config;
    Kiv::U32 genId;
    std::string difference;
  };
  std::string const than = " than the current value of Entity('PortChannel9')";
  // Where both arguments differ, as in the second row, the configuration is named and not the
  // generation, so the comparison stops at the first difference in the order of the parameters.
  for (Case const& row : std::vector<Case>{
           {config, 8, "_genId has a different value of 8 than the current value of 7"},
           {nullptr, 8, "_defaultConfig has a different value of None" + than},
           // An equal configuration is not the same one.
           {Kiv::make<IntfConfig>(channel(9)), 7,
            "_defaultConfig has a different value of Entity('PortChannel9')" + than},
       }) {
    EXPECT_THAT([&] { dir->intfStatusIs(channel(1), row.config, row.genId); },
                raises<Kiv::NameInUseException>(
                    "Reinstantiating the entity with name 'PortChannel1' where constructor "
                    "parameter attribute " +
                    row.difference + " not allowed"));
  }
  EXPECT_EQ(dir->intfStatus(channel(1)), status);
  // Only the creation has counted; a refused call does not, unlike a repeated one that is
  // accepted.
  EXPECT_EQ(dir->changeCount(), 1U);
  EXPECT_THAT(changes->take(), IsEmpty());

  // The arguments are bound to the element and not to the key, so after a deletion others are
  // accepted.
  dir->intfStatusDel(channel(1));
  EXPECT_EQ(dir->intfStatusIs(channel(1), nullptr, 8)->genId(), 8U);
}

TEST_F(ConstructorArguments, ListSuppliesThemAndMayLeaveAReferenceNull) {
  // An EthLagIntfConfig is accepted where an IntfConfig is asked for, and the derived object
  // itself is kept.
  auto const derived = ethLagIntfConfigFactory(channel(2));
  auto const made = Kiv::valueOf<Kiv::Ptr<EthLagIntfStatus>>(
      createThroughType({handleOf(channel(1)), handleOf(derived), handleOf(3U)}));
  EXPECT_EQ(made->defaultConfig(), derived);
  EXPECT_EQ(made->genId(), 3U);

  createThroughDir({handleOf(channel(1)), nullptr, handleOf(7U)});
  EXPECT_FALSE(dir->intfStatus(channel(1))->defaultConfig());
  // Null matches the null given before, so the generation, 8 against 7, is what is refused.
  EXPECT_THROW(createThroughDir({handleOf(channel(1)), nullptr, handleOf(8U)}),
               Kiv::NameInUseException);

  createThroughInput({handleOf(channel(1)), nullptr, handleOf(7U)});
  EXPECT_FALSE(input->intfStatus(channel(1))->defaultConfig());
}

TEST_F(ConstructorArguments, FaultyListNamesWhatIsWrongAndCreatesNothing) {
  auto const key = handleOf(channel(1));
  struct Case {
    GenericIf::List arguments;
    char const* refusal;
    /// Where statuses are handed in, a list may also stop before the default configuration.
    char const* refusalOfInput;
  };
  // An empty list and a null key fail alike, but null is a valid configuration, so only its
  // absence is refused. With the key alone the directory misses the configuration, while the input
  // goes on to miss the generation. A handle of the wrong type is refused with the type it holds.
  for (Case const& row : std::vector<Case>{
           {{}, "intfId", "intfId"},
           {{nullptr, nullptr, handleOf(7U)}, "intfId", "intfId"},
           {{key}, "defaultConfig", "genId"},
           {{key, nullptr}, "genId", "genId"},
           {{key, nullptr, nullptr}, "genId", "genId"},
           {{key, handleOf(dir), handleOf(7U)},
            "Bug3871EthLagIntfStatusDir",
            "Bug3871EthLagIntfStatusDir"},
       }) {
    auto const refused = raises<GenericIf::TypeException>(row.refusal);
    EXPECT_THAT([&] { createThroughDir(row.arguments); }, refused);
    EXPECT_THAT([&] { createThroughType(row.arguments); }, refused);
    EXPECT_THAT([&] { createThroughInput(row.arguments); },
                raises<GenericIf::TypeException>(row.refusalOfInput));
  }
  // The first three arguments would do by themselves, so the refusal is due to the fourth. A
  // directory names its attribute, the bare type itself.
  GenericIf::List const tooLong = {key, nullptr, handleOf(7U), key};
  EXPECT_THAT([&] { createThroughDir(tooLong); },
              raises<GenericIf::UnknownArgException>("intfStatus"));
  EXPECT_THAT([&] { createThroughInput(tooLong); },
              raises<GenericIf::UnknownArgException>("intfStatus"));
  EXPECT_THAT([&] { createThroughType(tooLong); },
              raises<GenericIf::UnknownArgException>("EthLagIntfStatus"));
  EXPECT_EQ(dir->intfStatusCount(), 0U);
  EXPECT_EQ(input->intfStatusCount(), 0U);
}

}  // namespace
