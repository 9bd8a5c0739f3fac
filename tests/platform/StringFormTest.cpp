/*
 * Checks how values are written as text and read back, from single strings and numbers up to a
 * whole record. Most cases are rows of a table that go through parsed, which takes a type object
 * and a text and answers either the text form of the value or the error. Good and malformed input
 * can thus stand side by side, and the tests share no state.
 */
#include <Lag/HwLag.h>

#include "support/Outcome.h"

namespace {

using Kiv::Builtin;
using Kiv::String8;
using namespace Support;

TEST(StringForm, StringsOfAnyBytesCompareByContentAndParseBack) {
  std::string bytes;
  // Covers the zero byte too, so the length must not be taken from a terminator.
  for (int code = 0; code < 256; ++code) bytes += static_cast<char>(code);
  String8 const text = bytes;
  String8 const back = Kiv::strepToValue<String8>(Kiv::valueToStrep(text));
  EXPECT_EQ(back.str(), bytes);
  EXPECT_EQ(back, text);
  EXPECT_EQ(back.hash(), text.hash());
  EXPECT_EQ(String8(""), String8());
  // Bytes compare as unsigned: 0xff is 255 and sorts after 'a', where a signed char would be -1
  // and sort before it.
  EXPECT_LT(String8("a"), String8("\xff"));
  EXPECT_EQ(Kiv::format("%s!", std::string(5000, 'x').c_str()).size(), 5001U);
}

TEST(StringForm, BasicTypesKeepTheLowBitsAndRefuseMalformedText) {
  auto const* const string = Builtin<String8>::_fwkType();
  auto const* const u64 = Builtin<Kiv::U64>::_fwkType();
  // Integers wrap to their width: 257 as a U8 is 257 - 256 = 1, and 32768 as an S16 is -32768.
  // Only a number beyond 64 bits is refused. Strings may come in either quote but are written in
  // single ones.
  struct {
    Kiv::KivType const* type;
    char const* text;
    char const* outcome;
  } const rows[] = {
      {Builtin<bool>::_fwkType(), " True", "True"},
      {Builtin<bool>::_fwkType(), "1", "range: expected True or False"},
      {Builtin<Kiv::U8>::_fwkType(), "257", "1"},
      {Builtin<Kiv::U32>::_fwkType(), "-1", "4294967295"},
      {Builtin<Kiv::S16>::_fwkType(), "32768", "-32768"},
      {u64, "18446744073709551615", "18446744073709551615"},
      {u64, "18446744073709551616", "range: number out of range"},
      {u64, "", "range: expected a number"},
      {u64, "12x", "range: junk at column 2 deserializing 12x"},
      {Builtin<double>::_fwkType(), "90", "90.0"},
      {Builtin<double>::_fwkType(), "0.1", "0.1"},
      {Builtin<double>::_fwkType(), "-inf", "-inf"},
      {string, R"("it's\n")", R"('it\'s\x0a')"},
      {string, "bare", "range: expected a quoted string"},
      {string, "'open", "range: unterminated string"},
      {string, "'open\\", "range: unterminated string"},
      {string, R"('\x4)", "range: bad escape in string"},
      {string, R"('\q')", "range: bad escape in string"},
  };
  for (auto const& row : rows) EXPECT_EQ(parsed(row.type, row.text), row.outcome) << row.text;
}

TEST(StringForm, BlankInALiteralMatchesAnyWhiteSpaceOrNone) {
  for (String8 const text : {"a:b", "a : b", "a\t\n:\r  b"}) {
    Kiv::TextIterator it = text.begin();
    Kiv::needString(it, text.end(), " a : b ");
    EXPECT_EQ(it, text.end()) << text;
  }
  // The reverse does not hold: white space in the text needs a blank in the literal.
  String8 const text = "a b";
  Kiv::TextIterator it = text.begin();
  EXPECT_THROW(Kiv::needString(it, text.end(), "ab"), Kiv::RangeException);
}

TEST(StringForm, RecordTakesItsFieldsInAnyOrderAndNamesWhatIsWrong) {
  std::string const head = "Value('Hardware::Lag::PortProgType', ** {";
  // Omitted fields keep their default, and of a repeated field the last one wins. Columns count
  // from 0: the head has 41 characters and "})" two more, so the x is at column 43.
  std::pair<std::string, std::string> const rows[] = {
      {"})", head + "'intfId': '', 'collecting': False, 'distributing': False})"},
      {"'distributing':True,'intfId':'Ethernet1' , 'intfId' : 'Ethernet2' } ) ",
       head + "'intfId': 'Ethernet2', 'collecting': False, 'distributing': True})"},
      {"", "range: premature end of value type PortProgType"},
      {"'collecting': True ", "range: premature end of value type PortProgType"},
      {"'collect': True})", "range: PortProgType has no such attribute: collect"},
      {"'collecting': True 'distributing': True})", R"(range: expected ", ")"},
      {"'intfId': 'Vlan1'})",
       "range: interface name 'Vlan1' not allowed while deserializing attribute intfId"},
      {"})x", "range: junk at column 43 deserializing " + head + "})x"},
  };
  auto const* const type = Hardware::Lag::PortProgType::_fwkType();
  for (auto const& [rest, outcome] : rows) EXPECT_EQ(parsed(type, head + rest), outcome) << rest;
  EXPECT_THAT(parsed(type, "Value('Lacp::LagId', ** {})"), testing::StartsWith("range: expected"));
}

}  // namespace
