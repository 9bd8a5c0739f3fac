// The conversions of every enumeration. A variable may hold a number that is no literal.
#pragma once

#include <Kiv/Descriptor.h>

namespace Kiv {

/// Both answer the literal's number, or raise the range exception with the enumeration's name.
S32 literalOf(TypeDescriptor const& enumeration, U32 number);
S32 literalOf(TypeDescriptor const& enumeration, String8 const& name);

bool isLiteral(TypeDescriptor const& enumeration, S32 number);

/// The literal's name, or a text such as "Mode(7)".
String8 literalName(TypeDescriptor const& enumeration, S32 number);

}  // namespace Kiv
