// The string forms of the basic types: `valueToStrep` prints one, `sequenceToValue` reads it back.
//
// A reader skips leading white space, leaves the iterator behind what it consumed, and raises the
// range exception on anything else. Its pointer argument only selects the type.
#pragma once

#include <Kiv/String.h>

namespace Kiv {

using TextIterator = String8::IteratorConst;

String8 valueToStrep(bool value);
String8 valueToStrep(U64 value);
String8 valueToStrep(S64 value);
String8 valueToStrep(double value);
/// In single quotes, with backslash escapes.
String8 valueToStrep(String8 const& value);
inline String8 valueToStrep(char const* value) { return valueToStrep(String8(value)); }
template <std::integral T>
String8 valueToStrep(T value) {
  return valueToStrep(static_cast<std::conditional_t<std::is_signed_v<T>, S64, U64>>(value));
}

/// "None", or "Entity('<full name>')", or for an object that is no entity its type and address.
String8 valueToStrepOfRawPtr(PtrInterface const* object);
template <class T>
String8 valueToStrep(Ptr<T> const& object) {
  return valueToStrepOfRawPtr(object.ptr());
}

/// Consumes `literal`, in which a blank stands for any white space or none.
void needString(TextIterator& it, TextIterator const& end, std::string_view literal);
/// The same, but answers false and consumes nothing where the text differs.
bool acceptString(TextIterator& it, TextIterator const& end, std::string_view literal);

bool sequenceToValue(TextIterator& it, TextIterator const& end, bool*);
/// Any number from -2^63 to 2^64-1, in two's complement.
U64 sequenceToValue(TextIterator& it, TextIterator const& end, U64*);
double sequenceToValue(TextIterator& it, TextIterator const& end, double*);
String8 sequenceToValue(TextIterator& it, TextIterator const& end, String8*);
/// A narrower integer keeps the low bits.
template <std::integral T>
T sequenceToValue(TextIterator& it, TextIterator const& end, T*) {
  return static_cast<T>(sequenceToValue(it, end, static_cast<U64*>(nullptr)));
}
template <class T>
requires std::constructible_from<T, TextIterator&, TextIterator const&> T
sequenceToValue(TextIterator& it, TextIterator const& end, T*) {
  return T(it, end);
}

/// Null, or the entity under `Dir::root()` that the text names, which must be a `type`.
Ptr<PtrInterface> sequenceToValueOfPtr(TextIterator& it, TextIterator const& end,
                                       TypeDescriptor const& type);
template <class T>
Ptr<T> sequenceToValue(TextIterator& it, TextIterator const& end, Ptr<T>*) {
  return static_cast<T*>(sequenceToValueOfPtr(it, end, T::kivDescriptor).ptr());
}

/// Raises the range exception again, naming the attribute whose text was being read.
[[noreturn]] void rethrowFromDeserializeAttr(RangeException const& cause, std::string_view name);

/// Raises the range exception unless `it` has reached the end of `text`.
void needEnd(TextIterator it, String8 const& text);

/// Reads a value from the whole of `text`.
template <class T>
T strepToValue(String8 const& text) {
  TextIterator it = text.begin();
  T value = sequenceToValue(it, text.end(), static_cast<T*>(nullptr));
  needEnd(it, text);
  return value;
}

}  // namespace Kiv
