// The identifier of an interface: "Ethernet1", "Ethernet3/1", "Ethernet3/1/2", "PortChannel10",
// "Recirc1", or "" for none.
//
// The name is packed into the bits, so an id means the same in every process and can lie in shared
// memory. Ids are ordered by kind and then by their numbers.
#pragma once

#include <Kiv/Descriptor.h>

#include <compare>

namespace Quilm {

class IntfId {
 public:
  enum class Kind : Kiv::U32 { none, ethernet, portChannel, recirc };

  IntfId() = default;
  /// Any other text than those above raises the range exception.
  explicit IntfId(Kiv::String8 const& name);
  IntfId(Kiv::String8::IteratorConst& it, Kiv::String8::IteratorConst const& end);
  /// Bits that are no id raise the range exception.
  IntfId(Kiv::NboAttrLog::In* in, Kiv::StreamBogon);
  void kivWrite(Kiv::NboAttrLog::Out& out) const;
  /// The attribute log's form: the high word, then the low one.
  static Kiv::FixedWord const kivFixedWords[2];
  /// Raises the range exception for bits that are no id.
  void kivCheck() const {
    bool const valid = kind() == Kind::none       ? bits() == 0
                       : kind() == Kind::ethernet ? sub(0) != 0 || sub(1) == 0
                                                  : kind() <= Kind::recirc && !sub(0) && !sub(1);
    if (!valid) refuseBits();
  }

  Kind kind() const { return static_cast<Kind>(high_ >> kindShift); }
  /// The first number in the name.
  Kiv::U32 number() const { return static_cast<Kiv::U32>(bits() >> numberShift); }
  Kiv::String8 stringValue() const;

  /// The same in every process.
  Kiv::U32 hash() const {
    Kiv::U64 const mixed = (bits() ^ bits() >> numberShift) * 0x9e3779b97f4a7c15ULL;
    return static_cast<Kiv::U32>(mixed >> 32 ^ mixed >> 47);
  }
  auto operator<=>(IntfId const&) const = default;

  static Kiv::TypeDescriptor const kivDescriptor;
  static Kiv::KivType* _fwkType() { return kivDescriptor.type(); }

 private:
  // From the top: 4 bits of kind, 32 of the first number, and 14 for each further number, which
  // is stored plus one so that 0 can mean that it is absent.
  static constexpr unsigned subBits = 14;
  static constexpr unsigned numberShift = 2 * subBits;
  static constexpr unsigned kindShift = 28;

  explicit IntfId(Kiv::U64 bits)
      : high_(static_cast<Kiv::U32>(bits >> 32)), low_(static_cast<Kiv::U32>(bits)) {}
  Kiv::U64 bits() const { return Kiv::U64{high_} << 32 | low_; }
  Kiv::U32 sub(unsigned index) const { return low_ >> (subBits * (1 - index)) & subMask; }
  static constexpr Kiv::U32 subMask = (1U << subBits) - 1;
  [[noreturn]] void refuseBits() const;

  Kiv::U32 high_ = 0;
  Kiv::U32 low_ = 0;
};

static_assert(sizeof(IntfId) == 8 && alignof(IntfId) <= 4);
static_assert(std::is_trivially_copyable_v<IntfId>);

/// The name, in quotes; a stream gets it without.
Kiv::String8 valueToStrep(IntfId const& id);
std::ostream& operator<<(std::ostream& stream, IntfId const& id);

}  // namespace Quilm
