// From a checked tree to C++: a header of names, and a source of tables. Neither holds an
// algorithm.
#pragma once

#include "Tree.h"

namespace Generator {

std::string emitHeader(Unit const& unit);
std::string emitSource(Unit const& unit);

}  // namespace Generator
