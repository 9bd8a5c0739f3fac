/*
 * Limits a NamespaceName to 150 bytes; more raise the range exception.
 */
#include <Quilm/NetTypes.h>

namespace Quilm {

void NamespaceName::kivCheck() const {
  if (bytes_.size() > 150) Kiv::throwRangeException("NamespaceName::bytes > 150 not allowed");
}

}  // namespace Quilm
