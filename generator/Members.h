// The typed members that each kind of attribute gives its class. Each forwards to the runtime.
#pragma once

#include "Tree.h"
#include "Writer.h"

namespace Generator {

/// The variables that patterns about the attribute may use.
Variables variablesOf(Attribute const& attribute);

/// The public members.
void writeAccessors(Writer& out, Attribute const& attribute);
/// The private member, if the attribute has one.
void writeStorage(Writer& out, Attribute const& attribute);
/// Its members in the entity's `NotifieeConst`, if it has any.
void writeHandlers(Writer& out, Attribute const& attribute);

}  // namespace Generator
