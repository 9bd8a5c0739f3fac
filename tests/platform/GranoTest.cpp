/*
 * Checks that a counter keeps its address and value while others join it, and that counter names
 * are limited in length and characters.
 */
#include <Grano/Counters.h>
#include <Yarvo/Exception.h>
#include <support/Support.h>

namespace {

using Grano::CounterKey;

TEST(Grano, CounterKeepsItsAddressAndValueWhenAskedForAgain) {
  Grano::CounterWriter writer;
  Kiv::U64* const counter = writer.counterIs({CounterKey("first"), 0});
  *counter = 7;
  // Enough newcomers to show whether growing storage moves the first counter, whose pointer
  // callers keep.
  for (int other = 0; other < 100; ++other) writer.counterIs({CounterKey(std::to_string(other))});
  EXPECT_EQ(writer.counterIs({CounterKey("first"), 0}), counter);
  EXPECT_EQ(writer.counter(CounterKey("first")), 7U);
}

TEST(Grano, KeyIsShortAndPlain) {
  // The length limit lies between 39 characters, accepted here, and 40, refused below.
  for (std::string const& text : {std::string(), std::string(39, 'x'), std::string("aZ9-:_[]{}")}) {
    EXPECT_NO_THROW(CounterKey{text}) << text;
  }
  std::pair<std::string, char const*> const refused[] = {
      {std::string(40, ' '), "Grano::CounterKey name exceeds character limit"},
      {"a/b", "a/b is not a valid counter name"},
  };
  for (auto const& row : refused) {
    EXPECT_THAT([&] { CounterKey{row.first}; },
                Support::raises<Yarvo::AssertException>(row.second));
  }
}

}  // namespace
