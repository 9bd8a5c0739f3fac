// lag-schema [LIBRARY]: prints what the library tells the introspection service as it loads.
//
// A row a line, its columns separated by tabs:
//   type     name  base  size
//   attr     type  name  id  value-type  key-type  flags  flags  introspection-flags
//   literal  enumeration  name  number

#include <Kiv/reflection/Introspection.h>
#include <dlfcn.h>

#include <iostream>

namespace {

Kiv::String8 nameOf(Kiv::KivType const* type) { return type ? type->fullName() : "-"; }

class Printer : public Kiv::IntrospectionTarget {
  void onType(Kiv::KivType const& type, Kiv::KivType const* base) override {
    std::cout << "type\t" << type.fullName() << '\t' << nameOf(base) << '\t' << type.size() << '\n';
  }

  void onAttr(Kiv::KivAttr const& record) override {
    std::cout << (record.isLiteral() ? "literal\t" : "attr\t") << record.owner()->fullName() << '\t'
              << record.name() << '\t' << record.id();
    if (!record.isLiteral()) {
      std::cout << '\t' << nameOf(record.type()) << '\t' << nameOf(record.keyType())
                << Kiv::format("\t0x%08x\t0x%08x\t0x%02x", record.flags().first,
                               record.flags().second, record.introspectionFlags());
    }
    std::cout << '\n';
  }
};

}  // namespace

int main(int argc, char** argv) {
  Kiv::IntrospectionReactor::global()->targetIs(new Printer);
  if (!dlopen(argc > 1 ? argv[1] : LAG_LIBRARY, RTLD_NOW)) {
    std::cerr << "lag-schema: " << dlerror() << '\n';
    return 1;
  }
}
