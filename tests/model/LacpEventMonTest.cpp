/*
 * Checks a value that holds two maps of sentences, one for each state machine, and a flag saying
 * whether they have been filled. Building it without the flag set fills in 14 and 13 sentences,
 * while passing true leaves both maps empty. The tests reach it through constructors, text,
 * argument lists and handles, since each of these has to respect the flag.
 */
#include <Lag/LacpEventMon.h>

#include <set>

#include "support/Outcome.h"

namespace {

using namespace Support;
using Kiv::GenericIf;
using Op = GenericIf::AttributeOp;
using Reason = Lacp::LacpEventMonReason;

constexpr Kiv::AttributeId muxId = 2;

std::string const head = "Value('Lacp::LacpEventMonReason', ** {";

// Supplies the shared head and the closing brackets, so callers pass just the fields, or an empty
// string for none. It hides the helper of the same name in Support, which therefore has to be
// called with its qualifier.
Reason parsed(std::string const& fields) { return Kiv::strepToValue<Reason>(head + fields + "})"); }

Reason listed(GenericIf::List const& arguments) {
  return Kiv::valueOf<Reason>(
      Reason::GenericIf_::genericIfListConstructor(Kiv::argumentList(arguments)));
}

TEST(LacpEventMonReason, EveryReasonHasItsSentence) {
  Reason const texts;
  EXPECT_EQ(texts.muxSmReasonCount(), 14U);
  EXPECT_EQ(texts.rxSmReasonCount(), 13U);
  EXPECT_EQ(texts.muxSmReason(Reason::muxPartnerCollecting), "partner is Collecting");
  EXPECT_EQ(texts.muxSmReason(Reason::muxPartnerNotCollecting), "partner is not collecting");
  EXPECT_EQ(texts.rxSmReason(Reason::rxHolmoInit), "Initializing state machine from Holmo state");
  // No sentence is stored under 13, and looking up a missing key yields empty text instead of an
  // exception.
  EXPECT_EQ(texts.rxSmReason(13), "");
}

// The flag reads true in each case, even where the maps are empty, because it records that filling
// is done or was declared done. The counts tell the cases apart: 14 + 13 = 27 when filled,
// otherwise 0.
TEST(LacpEventMonReason, EveryConstructionFillsTheSentencesUnlessToldThatItIsDone) {
  struct {
    char const* how;
    Reason value;
    bool filled;
  } const cases[] = {
      {"false", Reason(false), true},
      {"true", Reason(true), false},
      {"a text without fields", parsed(""), true},
      {"a text with true", parsed("'initialized': True"), false},
      {"an empty list", listed({}), true},
      {"a list with false", listed({Kiv::handleOf(false)}), true},
      {"a list with true", listed({Kiv::handleOf(true)}), false},
  };
  for (auto const& [how, value, filled] : cases) {
    SCOPED_TRACE(how);
    EXPECT_TRUE(value.initialized());
    EXPECT_EQ(value.muxSmReasonCount() + value.rxSmReasonCount(), filled ? 27U : 0U);
    EXPECT_EQ(value == Reason(), filled);
  }
  // The text form shows None for both maps although they hold 27 sentences, so the text cannot
  // carry their contents.
  EXPECT_EQ(valueToStrep(Reason()),
            "Value('Lacp::LacpEventMonReason', ** {'muxSmReason': None, 'rxSmReason': None, "
            "'initialized': True})");
}

TEST(LacpEventMonReason, TextThatNamesAMapIsRefusedRatherThanReadAsEmpty) {
  // Its own text names both maps and sets the flag, so reading it as empty maps would lose them.
  std::pair<std::string, char const*> const rows[] = {
      {valueToStrep(Reason()).str(), "muxSmReason"},
      {head + "'initialized': True, 'rxSmReason': None})", "rxSmReason"},
      {head + "'rxSmReason': Value('x')})", "rxSmReason"},
  };
  // Naming a map is enough for refusal, whether its value is None or something else. The first row
  // names both maps, and the message gives the one that comes first in the text.
  for (auto const& row : rows) {
    std::string const& text = row.first;
    std::string const refusal = Kiv::concatenate(
        "a collection cannot be read from text while deserializing attribute ", row.second);
    EXPECT_THAT([&] { Kiv::strepToValue<Reason>(text); }, raises<Kiv::RangeException>(refusal));
    EXPECT_EQ(Support::parsed(Reason::_fwkType(), text), "range: " + refusal);
  }
}

TEST(LacpEventMonReason, RefillRestoresItsOwnSentencesInTheHandlesCopyOnly) {
  Reason edited;
  edited.muxSmReasonIs(Reason::muxSelChangeUnselected, "edited");
  edited.muxSmReasonIs(-1, "added");
  edited.rxSmReasonDelAll();
  // The flag is still true at this point, so the call does nothing and the emptied map stays
  // empty.
  edited.handleInitialized();
  EXPECT_EQ(edited.rxSmReasonCount(), 0U);

  // Clearing the flag is what allows the next call to refill. The handle takes its own copy, so
  // the refill below changes that copy and leaves the edited original as it was.
  edited.initializedIs(false);
  auto const handle = Kiv::handleOf(edited, true);
  EXPECT_EQ(Kiv::valueOf<Reason>(handle), edited) << "copying fills nothing in";
  handle->attributeOp({handle->attributeId("handleInitialized"), Op::get}, Kiv::argumentList({}),
                      nullptr);

  // A refill overwrites the sentences under the type's own keys but removes nothing else. The
  // edited text is gone and the emptied map is full again, yet the extra entry at -1 survives.
  Reason expected;
  expected.muxSmReasonIs(-1, "added");
  EXPECT_EQ(Kiv::valueOf<Reason>(handle), expected);
  EXPECT_EQ(edited.muxSmReason(Reason::muxSelChangeUnselected), "edited");
}

// The iterator stands on key 0 of a full map when the value under it is replaced. It still shows
// the old sentence for that entry, and its next step looks in the new map for the keys after 0.
TEST(LacpEventMonReason, IteratorGoesOnInTheValueThatReplacedItsOwn) {
  Reason sparse(true);
  for (Kiv::S16 const key : {0, 5, 13}) sparse.muxSmReasonIs(key, "new");

  for (auto const& [replacement, rest] :
       {std::pair(sparse, std::set<Kiv::S16>{5, 13}), {Reason(true), {}}}) {
    auto const handle = Reason::GenericIf_::GenericIf_Is(Reason(), false);
    auto const it = handle->attributeIteratorConst(muxId);
    handle->valIs(replacement);
    EXPECT_EQ(Kiv::valueOf<Kiv::String8>(handle->attributeIterator_iterObj(it)),
              Reason().muxSmReason(0));

    std::set<Kiv::S16> seen;
    // The comma steps the iterator before testing it, so key 0 is not collected. The sparse
    // replacement then leaves 5 and 13, and the empty one ends the walk at the first step.
    while (handle->attributeIterator_iterInc(it), handle->attributeIterator_nonNull(it)) {
      seen.insert(Kiv::valueOf<Kiv::S16>(handle->attributeIterator_iterKey(it)));
    }
    EXPECT_EQ(seen, rest);
  }
}

}  // namespace
