/*
 * Words the refusal of a null element with the attribute's name and its owner's full name.
 */
#include <Kiv/attributes/Collection.h>

namespace Kiv {

void throwNullElement(Attribute const& attribute) {
  throwRangeException(concatenate("null _", attribute.name, " parameter to mutator for ",
                                  attribute.owner->fullName, "::", attribute.name, " not allowed"));
}

}  // namespace Kiv
