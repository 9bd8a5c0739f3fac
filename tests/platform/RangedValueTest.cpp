// A value with a range is checked where it enters from outside, and nowhere else.

#include <Lag/EthLagIntf.h>

#include <cmath>

#include "support/Link.h"
#include "support/Support.h"

namespace {

using namespace Interface;
using namespace Support;
using Kiv::GenericIf;
using Kiv::handleOf;
using testing::ElementsAre;
using Op = GenericIf::AttributeOp;
using Timeout = LacpFallbackTimeoutValue;

constexpr char const* outOfRange =
    "LacpFallbackTimeoutValue::value < LacpFallbackTimeoutValue::min or > "
    "LacpFallbackTimeoutValue::max not allowed";
double const inside[] = {0.0, 0.25, 300.0};
double const outside[] = {-0.5, 300.5, INFINITY, NAN};

Kiv::Ptr<GenericIf> fromList(GenericIf::List const& arguments) {
  return Timeout::GenericIf_::genericIfListConstructor(Kiv::argumentList(arguments));
}

TEST(RangedValue, TextListAndHandleAcceptTheBoundsAndRefuseWhatLiesBeyond) {
  auto const held = handleOf(Timeout(90.0));
  std::function<Kiv::Ptr<GenericIf>(double)> const entrances[] = {
      [](double seconds) {
        return Timeout::_fwkType()->genericIf(valueToStrep(Timeout(seconds)), false);
      },
      [](double seconds) { return fromList({handleOf(seconds)}); },
      [&held](double seconds) {
        held->attributeOp({2, Op::set}, nullptr, handleOf(seconds));
        return held;
      },
  };
  for (auto const& enter : entrances) {
    for (double const seconds : inside) {
      EXPECT_EQ(Kiv::valueOf<Timeout>(enter(seconds)).value(), seconds);
    }
    for (double const seconds : outside) {
      EXPECT_THAT([&] { enter(seconds); }, raises<Kiv::RangeException>(outOfRange)) << seconds;
    }
  }
  EXPECT_EQ(Kiv::valueOf<Timeout>(held).value(), 300.0);
}

TEST(RangedValue, IsWrittenAsABareNumberAndBuiltFromAtMostOne) {
  EXPECT_EQ(valueToStrep(Timeout(90.0)), Kiv::valueToStrep(90.0));
  EXPECT_THAT([] { Kiv::strepToValue<Timeout>("soon"); },
              testing::ThrowsMessage<Kiv::RangeException>(testing::HasSubstr("value")));
  EXPECT_EQ(Kiv::valueOf<Timeout>(fromList({})).value(), 0.0);
  EXPECT_THAT(([] {
                fromList({handleOf(400.0), handleOf(1.0)});
              }),
              raises<GenericIf::UnknownArgException>("LacpFallbackTimeoutValue"));
}

TEST(RangedValue, WriteThatTakesTheValueAsItIsChecksNothing) {
  auto const tooLong = handleOf(Timeout(400.0));
  EXPECT_NO_THROW(tooLong->attributeOp({2, Op::set}, nullptr, handleOf(400.0)));
  auto const config = ethLagIntfConfigFactory(channel(1));
  handleOf(config)->attributeOp({519, Op::set}, nullptr, tooLong);
  EXPECT_EQ(config->fallbackTimeout().value(), 400.0);
}

TEST(RangedValue, PeerRefusesWhatTheMutatorStoredAndGoesOnReading) {
  Reports reports;
  Link link;
  auto const config = ethLagIntfConfigFactory(channel(1));
  link.near.attach(config);
  link.drain();
  auto const replica = link.far.replica<EthLagIntfConfig>("PortChannel1");

  for (double const seconds : outside) {
    config->fallbackTimeoutIs(seconds);
    config->minLinksIs(config->minLinks() + 1);
    link.drain();
    EXPECT_THAT(reports.take(), ElementsAre(outOfRange)) << seconds;
    EXPECT_EQ(replica->fallbackTimeout().value(), 90.0);
    EXPECT_EQ(replica->minLinks(), config->minLinks());
  }
  for (double const seconds : inside) {
    config->fallbackTimeoutIs(seconds);
    link.drain();
    EXPECT_EQ(replica->fallbackTimeout().value(), seconds);
  }
}

TEST(RangedValue, PeerRefusesANamespaceNameOfMoreThan150Bytes) {
  Reports reports;
  Link link;
  auto const dir = ethLagIntfStatusLocalDirFactory("local");
  link.near.attach(dir);
  for (std::size_t const length : {150, 151}) {
    dir->intfStatusLocalIs(channel(1))->netNsNameIs(Kiv::String8(std::string(length, 'n')));
    link.drain();
  }
  EXPECT_THAT(reports.take(), ElementsAre("NamespaceName::bytes > 150 not allowed"));
  auto const replica = link.far.replica<EthLagIntfStatusLocalDir>("local");
  EXPECT_EQ(replica->intfStatusLocal(channel(1))->netNsName().bytes().size(), 150U);
}

}  // namespace
