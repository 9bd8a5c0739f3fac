// Reads definitions with all that they import, each once.
#pragma once

#include "Tree.h"

#include <filesystem>

namespace Generator {

class Loader {
 public:
  /// `import Name;` means the file `Name.kiv` in the first of these folders that has it.
  explicit Loader(std::vector<std::filesystem::path> folders) : folders_(std::move(folders)) {}

  /// The checked tree, which belongs to the loader. Raises `Error` for a mistake in any file.
  Unit const& load(std::filesystem::path const& file, Location const& wantedAt);

 private:
  std::filesystem::path locate(Import const& import) const;

  std::vector<std::filesystem::path> folders_;
  /// Null while the file's imports are being loaded.
  std::map<std::filesystem::path, std::unique_ptr<Unit>> units_;
};

}  // namespace Generator
