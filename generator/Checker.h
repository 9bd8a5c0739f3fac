// Looks up the names in a tree, and refuses whatever would otherwise end as a template error.
#pragma once

#include "Tree.h"

namespace Generator {

/// The unit's imports must have been loaded and checked. Raises `Error` at the first mistake.
void check(Unit& unit);

}  // namespace Generator
