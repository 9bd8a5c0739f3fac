/*
 * Builds the C++ text for types, parameters and descriptors. The other functions that name a type
 * rest on `spell` for a `Type`, which takes the framework's own spelling first, then the short
 * name within the same namespace, then the full one. A `TypeUse` must have its `type` set by now,
 * as it is dereferenced unchecked.
 */
#include "Spelling.h"

#include <cctype>

namespace Generator {

std::string capitalised(std::string name) {
  // The cast matters: `toupper` is undefined for a negative `char`.
  name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
  return name;
}

std::string uncapitalised(std::string name) {
  name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
  return name;
}

std::string spell(Type const& type, std::string const& from) {
  if (!type.spelling.empty()) return type.spelling;
  if (type.nameSpace == from) return type.scopedName();
  // A namespace's name may recur further in, as `Lag` does in `Hardware::Lag`.
  return "::" + type.fullName();
}

std::string spell(TypeUse const& use, std::string const& from) {
  std::string name = spell(*use.type, from);
  return use.isReference ? "Kiv::Ptr<" + name + (use.isConst ? " const>" : ">") : name;
}

std::string spellArgument(TypeUse const& use, std::string const& from) {
  // Enumerations and types written by hand are passed by value.
  bool const large = use.type->category == Category::value && use.type->isGenerated();
  return spell(use, from) + (large || use.isReference ? " const&" : "");
}

std::string spellDescriptor(Type const& type, std::string const& from) {
  std::string const name = spell(type, from);
  if (type.category != Category::enumeration) return name + "::kivDescriptor";
  // Cuts the type's name off the end and keeps the qualifiers: "::Lag::Mode" becomes
  // "::Lag::kivDescriptor_Mode".
  return name.substr(0, name.size() - type.name.size()) + "kivDescriptor_" + type.name;
}

std::string parameterList(std::vector<Parameter> const& parameters, std::string const& from) {
  return joined(parameters, [&from](Parameter const& parameter) {
    return spellArgument(parameter.type, from) + " " + parameter.name;
  });
}

std::string argumentList(std::vector<Parameter> const& parameters) {
  return joined(parameters, [](Parameter const& parameter) { return parameter.name; });
}

std::pair<std::string, std::string> boundsOf(Attribute const& attribute) {
  std::string const& range = attribute.options.at("range");
  auto const dots = range.find("..");
  // "1..9" gives "1" and "9", while "5" gives "5" and an empty upper bound.
  return {range.substr(0, dots), dots == std::string::npos ? "" : range.substr(dots + 2)};
}

bool isNotified(Attribute const& attribute) {
  return attribute.owner->isEntity() && attribute.isSettable();
}

}  // namespace Generator
