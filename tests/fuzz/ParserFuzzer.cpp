// Any text gives a framework exception or a value, and a value's string form reads back as itself,
// or is refused if it holds a collection.

#include <Kiv/StringForm.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "Inputs.h"

namespace {

using namespace Kiv;

void need(bool holds, char const* complaint, String8 const& printed) {
  if (holds) return;
  std::cerr << complaint << ": " << printed << "\n";
  std::abort();
}

/// A value without fields prints as nothing, which is no string form.
bool printsAsNothing(DataType const& type) {
  auto const fields = Support::fieldsOf(type);
  return (type.descriptor->kind == TypeKind::value && fields.empty()) ||
         std::ranges::any_of(fields, [](auto* field) { return printsAsNothing(*field->value); });
}

/// A collection prints as "None" whatever it holds, and a constructor may have filled it.
bool printsInFull(DataType const& type) {
  return std::ranges::all_of(Support::fieldsOf(type), [](auto* field) {
    return !field->isCollection() && printsInFull(*field->value);
  });
}

/// Whether the parser refuses the text in order, with the range exception.
bool refuses(DataType const& type, String8 const& text) {
  Datum value(type);
  TextIterator it = text.begin();
  try {
    type.parse(it, text.end(), value.data());
  } catch (RangeException const&) {
    return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(U8 const* data, std::size_t size) {
  static auto const types = Fuzz::parsedTypes();
  if (size == 0) return 0;
  DataType const& type = *types[data[0] % types.size()];

  // Parsed where it lies, so that the sanitizer sees a read of even one byte too many.
  auto const* const text = reinterpret_cast<char const*>(data);
  Datum value(type);
  try {
    TextIterator it = text + 1;
    type.parse(it, text + size, value.data());
  } catch (Exception const&) {
    return 0;
  }
  if (printsAsNothing(type)) return 0;

  String8 const printed = type.print(value.data());
  // Read back as empty, the collection would lose what it held.
  if (!printsInFull(type)) {
    need(refuses(type, printed), "a collection reads back from its string form", printed);
    return 0;
  }
  Datum again(type);
  TextIterator it = printed.begin();
  type.parse(it, printed.end(), again.data());
  needEnd(it, printed);
  need(type.print(again.data()) == printed, "it prints differently once read back", printed);
  bool const holdsNaN = !(value == value);
  if (holdsNaN) return 0;
  need(again == value, "it reads back as another value", printed);
  return 0;
}
