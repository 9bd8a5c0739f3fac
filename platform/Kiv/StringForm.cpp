/*
 * Writes values as text and parses them back from it. Each sequenceToValue reads one value at a
 * shared cursor and moves it past what was read, so calls can follow one another through a text;
 * its last, unnamed pointer parameter only selects the overload. Fixed words and punctuation go
 * through acceptString, which answers false on a mismatch, or needString, which throws. After the
 * last value, needEnd refuses anything left over.
 */
#include <Kiv/Dir.h>
#include <Kiv/StringForm.h>
#include <Kiv/reflection/KivType.h>

#include <charconv>
#include <iterator>

namespace Kiv {
namespace {

bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

void skipSpace(TextIterator& it, TextIterator end) {
  while (it != end && isSpace(*it)) ++it;
}

template <class Number>
Number readNumber(TextIterator& it, TextIterator end) {
  Number number{};
  auto const [stop, error] = std::from_chars(it, end, number);
  if (error == std::errc::result_out_of_range) throwRangeException("number out of range");
  if (error != std::errc()) throwRangeException("expected a number");
  it = stop;
  return number;
}

/// The character that the escape behind a backslash stands for.
char readEscape(TextIterator& it, TextIterator end) {
  if (it == end) throwRangeException("unterminated string");
  char const c = *it++;
  if (c == '\\' || c == '\'' || c == '"') return c;
  if (c == 'n') return '\n';
  if (c == 't') return '\t';
  U8 code = 0;
  // Exactly two hex digits are needed: \x41 gives 'A', while in \x4g the parse stops after one
  // digit and the escape is refused.
  if (c != 'x' || end - it < 2 || std::from_chars(it, it + 2, code, 16).ptr != it + 2) {
    throwRangeException("bad escape in string");
  }
  it += 2;
  return static_cast<char>(code);
}

}  // namespace

String8 valueToStrep(bool value) { return value ? "True" : "False"; }

String8 valueToStrep(U64 value) { return std::to_string(value); }

String8 valueToStrep(S64 value) { return std::to_string(value); }

String8 valueToStrep(double value) {
  char digits[32];
  std::string text(digits, std::to_chars(std::begin(digits), std::end(digits), value).ptr);
  // Marks whole numbers as floating point: 3 becomes 3.0, while 1e+30, inf and nan hold other
  // characters and stay as they are.
  if (text.find_first_not_of("-0123456789") == std::string::npos) text += ".0";
  return text;
}

String8 valueToStrep(String8 const& value) {
  std::string text = "'";
  for (char const c : value) {
    // Unsigned, so that bytes from 0x80 up do not compare as negative and get escaped; they are
    // copied as they stand. A tab becomes \x09.
    auto const code = static_cast<U8>(c);
    if (code < 0x20 || code == 0x7f) {
      text += format("\\x%02x", code).view();
      continue;
    }
    if (c == '\\' || c == '\'') text += '\\';
    text += c;
  }
  return text + '\'';
}

String8 valueToStrepOfRawPtr(PtrInterface const* object) {
  if (!object) return "None";
  if (auto const* entity = dynamic_cast<Entity const*>(object)) {
    return concatenate("Entity(", valueToStrep(entity->fullName()), ")");
  }
  // sequenceToValueOfPtr cannot read this form back; it takes only None and Entity(...).
  return format("<%s at %p>", object->fwkType()->fullName().c_str(),
                static_cast<void const*>(object));
}

bool acceptString(TextIterator& it, TextIterator const& end, std::string_view literal) {
  // Matching runs on a copy, so a failed attempt leaves the cursor in place for the next literal.
  // A space in the literal matches any run of whitespace, even none: " Entity (" accepts
  // "Entity(".
  TextIterator at = it;
  for (char const wanted : literal) {
    if (wanted == ' ') {
      skipSpace(at, end);
    } else if (at == end || *at++ != wanted) {
      return false;
    }
  }
  it = at;
  return true;
}

void needString(TextIterator& it, TextIterator const& end, std::string_view literal) {
  if (!acceptString(it, end, literal)) {
    throwRangeException(concatenate("expected \"", literal, "\""));
  }
}

bool sequenceToValue(TextIterator& it, TextIterator const& end, bool*) {
  if (acceptString(it, end, " True")) return true;
  if (acceptString(it, end, " False")) return false;
  throwRangeException("expected True or False");
}

U64 sequenceToValue(TextIterator& it, TextIterator const& end, U64*) {
  skipSpace(it, end);
  // A negative number is read as signed and wraps: -1 gives 18446744073709551615, the value with
  // all bits set.
  if (it != end && *it == '-') return static_cast<U64>(readNumber<S64>(it, end));
  return readNumber<U64>(it, end);
}

double sequenceToValue(TextIterator& it, TextIterator const& end, double*) {
  skipSpace(it, end);
  return readNumber<double>(it, end);
}

String8 sequenceToValue(TextIterator& it, TextIterator const& end, String8*) {
  skipSpace(it, end);
  if (it == end || (*it != '\'' && *it != '"')) throwRangeException("expected a quoted string");
  char const quote = *it++;
  std::string text;
  while (it != end) {
    char const c = *it++;
    if (c == quote) return text;
    text += c == '\\' ? readEscape(it, end) : c;
  }
  throwRangeException("unterminated string");
}

Ptr<PtrInterface> sequenceToValueOfPtr(TextIterator& it, TextIterator const& end,
                                       TypeDescriptor const& type) {
  if (acceptString(it, end, " None")) return nullptr;
  needString(it, end, " Entity (");
  String8 const path = sequenceToValue(it, end, static_cast<String8*>(nullptr));
  needString(it, end, " )");
  Ptr<Entity> const entity = Dir::root()->descendant(path);
  if (!entity) throwRangeException(concatenate("no such entity: ", path));
  if (!type.describes(entity.ptr())) cannotConvert(entity->fwkType()->fullName(), type.fullName);
  return entity;
}

void rethrowFromDeserializeAttr(RangeException const& cause, std::string_view name) {
  throwRangeException(concatenate(cause.what(), " while deserializing attribute ", name));
}

void needEnd(TextIterator it, String8 const& text) {
  // Trailing whitespace counts as junk too. Columns start at 0: after 12 is read from "12 x", the
  // message names column 2.
  if (it == text.end()) return;
  throwRangeException(format("junk at column %lld deserializing %s",
                             static_cast<S64>(it - text.begin()), text.c_str()));
}

}  // namespace Kiv
