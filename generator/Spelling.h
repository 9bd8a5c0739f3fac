// How the things in a tree are written in C++.
#pragma once

#include "Tree.h"

namespace Generator {

std::string capitalised(std::string name);
std::string uncapitalised(std::string name);

/// The type as code in the namespace `from` must name it.
std::string spell(Type const& type, std::string const& from);
/// The same, as the counted reference that it may be.
std::string spell(TypeUse const& use, std::string const& from);
/// As the type of a parameter: generated values and references go by reference.
std::string spellArgument(TypeUse const& use, std::string const& from);
/// The expression for the type's descriptor.
std::string spellDescriptor(Type const& type, std::string const& from);

/// "Type a, Other const& b", and "a, b".
std::string parameterList(std::vector<Parameter> const& parameters, std::string const& from);
std::string argumentList(std::vector<Parameter> const& parameters);

/// The two names in the option `range = low..high`.
std::pair<std::string, std::string> boundsOf(Attribute const& attribute);

/// Whether an entity's observers have a handler for the attribute.
bool isNotified(Attribute const& attribute);

template <class Items, class Text>
std::string joined(Items const& items, Text const& textOf) {
  std::string whole;
  for (auto const& item : items) whole += (whole.empty() ? "" : ", ") + textOf(item);
  return whole;
}

}  // namespace Generator
