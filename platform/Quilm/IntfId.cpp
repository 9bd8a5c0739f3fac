/*
 * Turns an interface name into the 64 bits of an id and back. Parsing finds the kind by its
 * prefix, then reads the first number and, for an Ethernet name, up to two more after slashes;
 * stringValue walks the same fields to spell the name again. Parsed names and logged bits both
 * pass through the private constructor from bits, and input that is no id raises the range
 * exception.
 */
#include <Kiv/reflection/Describe.h>
#include <Quilm/IntfId.h>

#include <charconv>
#include <cstddef>
#include <ostream>

namespace Quilm {
namespace {

using Kiv::U32;
using Kiv::U64;

/// By kind.
constexpr std::string_view prefixes[] = {"", "Ethernet", "PortChannel", "Recirc"};

/// Takes a number from the front of `text`. A leading zero would give one id two names.
bool takeNumber(std::string_view& text, U32& number) {
  // Fails if there is no digit in front or the number exceeds 32 bits. A lone "0" passes, "01"
  // does not.
  auto const [stop, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  auto const digits = static_cast<std::size_t>(stop - text.data());
  if (error != std::errc() || (digits > 1 && text[0] == '0')) return false;
  text.remove_prefix(digits);
  return true;
}

[[noreturn]] void refuse(Kiv::String8 const& name) {
  Kiv::throwRangeException(
      Kiv::concatenate("interface name ", Kiv::valueToStrep(name), " not allowed"));
}

}  // namespace

constinit Kiv::TypeDescriptor const IntfId::kivDescriptor =
    Kiv::describeBuiltin<IntfId>("Quilm::IntfId");

IntfId::IntfId(Kiv::String8 const& name) {
  if (name.empty()) return;
  std::string_view text = name;
  // The search runs from the last kind down. The empty prefix of kind 0 matches any text, so it
  // ends there at the latest.
  U64 kind = std::size(prefixes) - 1;
  while (!text.starts_with(prefixes[kind])) --kind;
  text.remove_prefix(prefixes[kind].size());

  U32 number = 0;
  if (kind == 0 || !takeNumber(text, number)) refuse(name);
  // "Ethernet3/1" gives 1 << 60 | 3 << 28 here, and the loop adds 2 << 14, which makes
  // 0x1000000030008000.
  U64 bits = kind << (32 + kindShift) | U64{number} << numberShift;
  for (unsigned const shift : {subBits, 0U}) {
    if (static_cast<Kind>(kind) != Kind::ethernet || !text.starts_with('/')) break;
    text.remove_prefix(1);
    // The greatest further number is 16382, since 16383 plus one would spill into the field above.
    if (!takeNumber(text, number) || number >= subMask) refuse(name);
    bits |= U64{number + 1} << shift;
  }
  // Catches a fourth number, or a slash after a channel's number.
  if (!text.empty()) refuse(name);
  *this = IntfId(bits);
}

IntfId::IntfId(Kiv::TextIterator& it, Kiv::TextIterator const& end)
    : IntfId(Kiv::sequenceToValue(it, end, static_cast<Kiv::String8*>(nullptr))) {}

constinit Kiv::FixedWord const IntfId::kivFixedWords[] = {
    {.offset = offsetof(IntfId, high_), .size = 4}, {.offset = offsetof(IntfId, low_), .size = 4}};

IntfId::IntfId(Kiv::NboAttrLog::In* in, Kiv::StreamBogon) : IntfId(in->next<U64>()) { kivCheck(); }

void IntfId::refuseBits() const {
  Kiv::throwRangeException(Kiv::format("interface id %#llx not allowed", bits()));
}

void IntfId::kivWrite(Kiv::NboAttrLog::Out& out) const { out.put(bits()); }

Kiv::String8 IntfId::stringValue() const {
  auto const index = static_cast<std::size_t>(kind());
  if (index == 0 || index >= std::size(prefixes)) return {};
  std::string name = Kiv::concatenate(prefixes[index], std::to_string(number()));
  for (U32 const stored : {sub(0), sub(1)}) {
    if (stored) name += Kiv::concatenate("/", std::to_string(stored - 1));
  }
  return name;
}

Kiv::String8 valueToStrep(IntfId const& id) { return Kiv::valueToStrep(id.stringValue()); }

std::ostream& operator<<(std::ostream& stream, IntfId const& id) {
  return stream << id.stringValue();
}

}  // namespace Quilm
