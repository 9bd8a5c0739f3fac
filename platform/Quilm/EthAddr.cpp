/*
 * Converts a six-octet Ethernet address to and from text and the attribute log, and hashes it.
 * Text enters through the String8 constructor, to which the TextIterator one delegates, and leaves
 * through stringValue. The log holds the bare octets without a length, so kivWrite and the
 * constructor that reads them must change together.
 */
#include <Kiv/reflection/Describe.h>
#include <Quilm/EthAddr.h>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <ostream>

namespace Quilm {

constinit Kiv::TypeDescriptor const EthAddr::kivDescriptor =
    Kiv::describeBuiltin<EthAddr>("Quilm::EthAddr");

constinit Kiv::FixedWord const EthAddr::kivFixedWords[] = {
    {.offset = offsetof(EthAddr, octets_) + 0, .size = 1},
    {.offset = offsetof(EthAddr, octets_) + 1, .size = 1},
    {.offset = offsetof(EthAddr, octets_) + 2, .size = 1},
    {.offset = offsetof(EthAddr, octets_) + 3, .size = 1},
    {.offset = offsetof(EthAddr, octets_) + 4, .size = 1},
    {.offset = offsetof(EthAddr, octets_) + 5, .size = 1}};

EthAddr::EthAddr(Kiv::String8 const& text) {
  // Six pairs of digits and five colons: 3 * 6 - 1 = 17 characters.
  bool valid = text.size() == 3 * octets_.size() - 1;
  for (std::size_t index = 0; valid && index < octets_.size(); ++index) {
    char const* const digits = text.c_str() + 3 * index;
    // Comparing ptr demands two hexadecimal digits, so "1:" fails. The index test keeps digits[-1]
    // from reading before the text.
    valid = std::from_chars(digits, digits + 2, octets_[index], 16).ptr == digits + 2 &&
            (index == 0 || digits[-1] == ':');
  }
  if (valid) return;
  Kiv::throwRangeException(
      Kiv::concatenate("Ethernet address ", Kiv::valueToStrep(text), " not allowed"));
}

EthAddr::EthAddr(Kiv::TextIterator& it, Kiv::TextIterator const& end)
    : EthAddr(Kiv::sequenceToValue(it, end, static_cast<Kiv::String8*>(nullptr))) {}

EthAddr::EthAddr(Kiv::NboAttrLog::In* in, Kiv::StreamBogon) {
  Kiv::NboAttrLog::Bytes const bytes = in->nextBytes(octets_.size());
  std::copy(bytes.begin(), bytes.end(), octets_.begin());
}

void EthAddr::kivWrite(Kiv::NboAttrLog::Out& out) const {
  out.putBytes(octets_.data(), octets_.size());
}

Kiv::String8 EthAddr::stringValue() const {
  auto const& [a, b, c, d, e, f] = octets_;
  return Kiv::format("%02x:%02x:%02x:%02x:%02x:%02x", a, b, c, d, e, f);
}

Kiv::U32 EthAddr::hash() const {
  Kiv::U64 bits = 0;
  // 01:02:03:04:05:06 becomes 0x010203040506.
  for (Kiv::U8 const octet : octets_) bits = bits << 8 | octet;
  // Folds the upper three octets onto the lower three. The product carries differences upwards,
  // hence the upper half is returned.
  Kiv::U64 const mixed = (bits ^ bits >> 24) * 0x9e3779b97f4a7c15ULL;
  return static_cast<Kiv::U32>(mixed >> 32);
}

Kiv::String8 valueToStrep(EthAddr const& address) {
  return Kiv::valueToStrep(address.stringValue());
}

std::ostream& operator<<(std::ostream& stream, EthAddr const& address) {
  return stream << address.stringValue();
}

}  // namespace Quilm
