/*
 * Makes the counted bodies that copies of a String8 share, and builds formatted text for them.
 */
#include <Kiv/String.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <ostream>

namespace Kiv {
namespace {

U32 hashOf(std::string_view text) {
  U32 hash = 2166136261U;
  for (char const c : text) hash = (hash ^ static_cast<U8>(c)) * 16777619U;
  // Hash maps choose a bucket by the low bits, which the products alone mix badly.
  return hash ^ (hash >> 16);
}

}  // namespace

String8::String8(std::string_view text) {
  // An empty text gets no body; empty() relies on that.
  if (text.empty()) return;
  // Header, text and NUL share one block: "abc" takes sizeof(Body) + 4 bytes, with the count
  // starting at 1 for this string.
  body_ = new (::operator new(sizeof(Body) + text.size() + 1)) Body{1, hashOf(text), text.size()};
  char* const bytes = reinterpret_cast<char*>(body_ + 1);
  std::memcpy(bytes, text.data(), text.size());
  bytes[text.size()] = '\0';
}

void String8::release() { ::operator delete(body_); }

std::ostream& operator<<(std::ostream& stream, String8 const& text) {
  return stream << text.view();
}

String8 format(char const* pattern, ...) {
  std::va_list arguments;
  va_start(arguments, pattern);
  std::string text(std::max(std::vsnprintf(nullptr, 0, pattern, arguments), 0), '\0');
  va_end(arguments);
  // The measuring pass used up the argument list, so it is started again for the writing pass.
  va_start(arguments, pattern);
  std::vsnprintf(text.data(), text.size() + 1, pattern, arguments);
  va_end(arguments);
  return text;
}

}  // namespace Kiv
