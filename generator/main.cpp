// kiv-generate DEFINITION HEADER SOURCE [IMPORT-FOLDER...]

#include "Emit.h"
#include "Loader.h"

#include <fstream>
#include <iostream>
#include <sstream>

namespace {

/// Leaves a file alone that would not change, so that nothing is compiled again for it.
void update(std::filesystem::path const& file, std::string const& text) {
  std::ostringstream present;
  present << std::ifstream(file).rdbuf();
  if (present.str() == text) return;
  std::filesystem::create_directories(std::filesystem::absolute(file).parent_path());
  std::ofstream stream(file);
  if (!(stream << text).flush()) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: kiv-generate DEFINITION HEADER SOURCE [IMPORT-FOLDER...]\n";
    return 2;
  }
  try {
    Generator::Loader loader({argv + 4, argv + argc});
    Generator::Unit const& unit = loader.load(argv[1], {argv[1], 1});
    update(argv[2], Generator::emitHeader(unit));
    update(argv[3], Generator::emitSource(unit));
  } catch (std::exception const& error) {
    std::cerr << error.what() << '\n';
    return 1;
  }
}
