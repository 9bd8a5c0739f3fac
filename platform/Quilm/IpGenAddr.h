// An IP address of either version, or by default none.
#pragma once

#include <Kiv/Types.h>

#include <array>

namespace Quilm {

struct IpGenAddr {
  enum class Family : Kiv::U8 { none, ipv4, ipv6 };

  bool operator==(IpGenAddr const&) const = default;

  Family family = Family::none;
  /// In network order. Version 4 uses the first four.
  std::array<Kiv::U8, 16> octets{};
};

}  // namespace Quilm
