#include <Kiv/Enumeration.h>

namespace Kiv {
namespace {

Literal const* find(TypeDescriptor const& enumeration, S32 number) {
  for (Literal const& literal : enumeration.literals) {
    if (literal.number == number) return &literal;
  }
  return nullptr;
}

/// The name with that of the enclosing type, if any, but without namespaces.
std::string scopedName(TypeDescriptor const& enumeration) {
  if (!enumeration.encloser) return std::string(enumeration.name());
  return concatenate(enumeration.encloser->name(), "::", enumeration.name());
}

}  // namespace

bool isLiteral(TypeDescriptor const& enumeration, S32 number) {
  return find(enumeration, number) != nullptr;
}

S32 literalOf(TypeDescriptor const& enumeration, U32 number) {
  Literal const* const literal = find(enumeration, static_cast<S32>(number));
  if (!literal) throwRangeException(scopedName(enumeration));
  return literal->number;
}

S32 literalOf(TypeDescriptor const& enumeration, String8 const& name) {
  for (Literal const& literal : enumeration.literals) {
    if (literal.name == name.view()) return literal.number;
  }
  throwRangeException(enumeration.name());
}

String8 literalName(TypeDescriptor const& enumeration, S32 number) {
  if (Literal const* const literal = find(enumeration, number)) return literal->name;
  return format("%s(%d)", scopedName(enumeration).c_str(), number);
}

}  // namespace Kiv
