// From a definition's text to its tree. docs/definitions.md describes the language.
#pragma once

#include "Tree.h"

namespace Generator {

/// Raises `Error` at the first mistake of syntax. Names are not looked up yet.
std::unique_ptr<Unit> parse(std::string const& file, std::string const& text);

}  // namespace Generator
