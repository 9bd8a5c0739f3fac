/*
 * Puts the recirculation types through their own methods and through generic handles, and holds
 * each step's result against the text expected for it.
 */
#include <Lag/HwRecirc.h>

#include "support/Outcome.h"

namespace {

using Kiv::handleOf;
using namespace Lag::Recirc;
using namespace Support;

TEST(Recirc, ZeroIsNoFeatureThoughAHandleAndAKeyMayHoldIt) {
  EXPECT_THAT([] { RecircFeatureInstance(0); }, raises<Kiv::RangeException>("RecircFeature"));
  Handle const zero = _fwkType_RecircFeature()->genericIf(static_cast<void const*>(nullptr), false);
  EXPECT_EQ(textOf(zero), "'RecircFeature(0)'");

  auto const hardware = hwConfigFactory("hardware");
  hardware->compatibleFeaturesIs(RecircFeature(7), 1);
  // Zero is held as a second key beside 7, and its value 2^40 needs more than 32 bits. A deletion
  // returns the value removed, and 0 once nothing is there.
  expectSteps(handleOf(hardware),
              {
                  {"compatibleFeatures", Op::set, zero, handleOf(Kiv::U64{1} << 40), "null"},
                  {"compatibleFeatures", Op::count, {}, {}, "2"},
                  {"compatibleFeatures", Op::del, zero, {}, "1099511627776"},
                  {"compatibleFeatures", Op::del, zero, {}, "0"},
              });
}

TEST(Recirc, FeatureSetsShareNoEntryAndTellOffFromAbsent) {
  RecircFeatureSet off;
  off.featureIs(vxlan, false);
  // Both directions are compared, since a walk over one side's entries alone would find no
  // difference from the empty side.
  EXPECT_NE(off, RecircFeatureSet());
  EXPECT_NE(RecircFeatureSet(), off);

  RecircFeatureSet copy = off;
  EXPECT_EQ(copy, off);
  copy.featureIs(vxlan, true);
  EXPECT_NE(copy, off);
  EXPECT_EQ(copy.featureCount(), 1U);
  EXPECT_EQ(valueToStrep(copy), "None");
  copy.featureDelAll();
  EXPECT_EQ(copy, RecircFeatureSet());
}

TEST(Recirc, HandleOfAFeatureSetEditsAndWalksItsOwnCopy) {
  RecircFeatureSet set;
  set.featureIs(vxlan, true);
  Handle const handle = handleOf(set);
  auto const it = handle->attributeIteratorConst(2);
  auto const key = handleOf(vxlan);
  // Reading a deleted feature gives False, the same as one that is off.
  expectSteps(handle, {
                          {"feature", Op::set, key, {}, "type: feature"},
                          {"feature", Op::del, {}, {}, "type: kiv_index"},
                          {"feature", Op::del, key, {}, "True"},
                          {"feature", Op::get, key, {}, "False"},
                      });
  EXPECT_TRUE(set.feature(vxlan));
  // The iterator was taken before the deletion and still gives its key, then ends.
  EXPECT_EQ(textOf(handle->attributeIterator_iterKey(it)), "const 'vxlan'");
  handle->attributeIterator_iterInc(it);
  EXPECT_FALSE(handle->attributeIterator_nonNull(it));
}

}  // namespace
