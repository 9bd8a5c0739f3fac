// Immutable counted strings: a copy costs one count, and the empty string costs nothing.
#pragma once

#include <Kiv/PtrInterface.h>

#include <compare>
#include <iosfwd>
#include <string>
#include <string_view>

namespace Kiv {

class String8 {
 public:
  using IteratorConst = char const*;

  String8() = default;
  String8(std::string_view text);
  String8(char const* text) : String8(text ? std::string_view(text) : std::string_view()) {}
  String8(std::string const& text) : String8(std::string_view(text)) {}
  String8(String8 const& other) : body_(other.body_) {
    if (body_) VFPtrInterface::add(body_->references, 1);
  }
  String8(String8&& other) noexcept : body_(std::exchange(other.body_, nullptr)) {}
  ~String8() {
    if (body_ && VFPtrInterface::add(body_->references, VFPtrInterface::minusOne) == 0) release();
  }
  String8& operator=(String8 other) noexcept {
    std::swap(body_, other.body_);
    return *this;
  }

  /// The bytes, followed by a NUL. They may hold NULs of their own.
  char const* c_str() const { return body_ ? reinterpret_cast<char const*>(body_ + 1) : none; }
  std::size_t size() const { return body_ ? body_->size : 0; }
  bool empty() const { return !body_; }
  IteratorConst begin() const { return c_str(); }
  IteratorConst end() const { return c_str() + size(); }
  std::string_view view() const { return {c_str(), size()}; }
  std::string str() const { return std::string(view()); }
  operator std::string_view() const { return view(); }

  /// The same in every process.
  U32 hash() const { return body_ ? body_->hash : 0; }

  friend bool operator==(String8 const& a, String8 const& b) {
    return a.body_ == b.body_ || a.view() == b.view();
  }
  friend std::strong_ordering operator<=>(String8 const& a, String8 const& b) {
    return a.view() <=> b.view();
  }

 private:
  /// The text follows the body in the same allocation.
  struct Body {
    U32 references;
    U32 hash;
    std::size_t size;
  };
  void release();

  /// The empty text. A literal could have one address in `begin()` and another in `end()`.
  static constexpr char none[] = "";

  Body* body_ = nullptr;
};

/// A string that names something. It is a type of its own for reflection only.
class Name : public String8 {
 public:
  using String8::String8;
  Name() = default;
  Name(String8 text) : String8(std::move(text)) {}

  static TypeDescriptor const kivDescriptor;
  static KivType* _fwkType();
};

std::ostream& operator<<(std::ostream& stream, String8 const& text);

/// Formats as `printf` does.
[[gnu::format(printf, 1, 2)]] String8 format(char const* pattern, ...);

/// The pieces, one after the other.
template <class... Pieces>
std::string concatenate(Pieces const&... pieces) {
  std::string whole;
  (whole.append(std::string_view(pieces)), ...);
  return whole;
}

}  // namespace Kiv
