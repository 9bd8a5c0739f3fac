// The string form and the attribute-log form of a value made of fields, from its descriptor.
#pragma once

#include <Kiv/Descriptor.h>
#include <Kiv/StringForm.h>

#include <compare>

namespace Kiv {

/// A hole in a pinned layout, spelt out so that it is zero. Equality ignores it.
template <std::size_t size>
struct Padding {
  auto operator<=>(Padding const&) const { return std::strong_ordering::equal; }
  bool operator==(Padding const&) const { return true; }
  U8 bytes[size]{};
};

/// "Value('Some::Type', ** {'field': 1, 'other': 2})". A bare type prints as its only field, a
/// collection as "None", and a type without fields as nothing.
String8 printFields(TypeDescriptor const& type, void const* value);

/// Fields may come in any order. One that is absent is left alone; of two, the last counts. A
/// collection cannot be read, so a text that names one raises the range exception.
void parseFields(TypeDescriptor const& type, void* value, TextIterator& it, TextIterator end);

/// Field by field. A collection travels as pairs of key and value, ended by the default key; one
/// that holds that key raises the range exception, and nothing is written.
void writeFields(TypeDescriptor const& type, void const* value, NboAttrLog::Out& out);
void readFields(TypeDescriptor const& type, void* value, NboAttrLog::In& in);

}  // namespace Kiv
