// A 48-bit Ethernet address, all zero by default. Its text is "00:00:5e:00:53:0a".
#pragma once

#include <Kiv/Descriptor.h>

#include <array>
#include <compare>

namespace Quilm {

class EthAddr {
 public:
  using Octets = std::array<Kiv::U8, 6>;

  EthAddr() = default;
  explicit EthAddr(Octets const& octets) : octets_(octets) {}
  /// Any other text than six pairs of hexadecimal digits raises the range exception.
  explicit EthAddr(Kiv::String8 const& text);
  EthAddr(Kiv::String8::IteratorConst& it, Kiv::String8::IteratorConst const& end);
  EthAddr(Kiv::NboAttrLog::In* in, Kiv::StreamBogon);
  void kivWrite(Kiv::NboAttrLog::Out& out) const;
  /// The attribute log's form: the octets in order.
  static Kiv::FixedWord const kivFixedWords[6];

  Octets const& octets() const { return octets_; }
  Kiv::String8 stringValue() const;
  /// The same in every process.
  Kiv::U32 hash() const;
  auto operator<=>(EthAddr const&) const = default;

  static Kiv::TypeDescriptor const kivDescriptor;
  static Kiv::KivType* _fwkType() { return kivDescriptor.type(); }

 private:
  Octets octets_{};
};

static_assert(sizeof(EthAddr) == 6 && alignof(EthAddr) <= 2);
static_assert(std::is_trivially_copyable_v<EthAddr>);

/// The text, in quotes; a stream gets it without.
Kiv::String8 valueToStrep(EthAddr const& address);
std::ostream& operator<<(std::ostream& stream, EthAddr const& address);

}  // namespace Quilm
