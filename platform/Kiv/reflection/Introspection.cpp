/*
 * Keeps the process's one service behind a pointer that is never freed.
 */
#include <Kiv/reflection/Introspection.h>

namespace Kiv {

Ptr<IntrospectionReactor> IntrospectionReactor::global() {
  static auto const* const instance = new Ptr<IntrospectionReactor>(make<IntrospectionReactor>());
  return *instance;
}

}  // namespace Kiv
