/*
 * Loads a definition file and, by recursion, its imports, and caches the parsed and checked trees
 * by canonical path.
 */
#include "Loader.h"

#include "Checker.h"
#include "Parser.h"

#include <fstream>
#include <sstream>

namespace Generator {

Unit const& Loader::load(std::filesystem::path const& file, Location const& wantedAt) {
  // The empty entry is made before the recursion so that a circle meets it. std::map keeps `entry`
  // valid while nested loads insert.
  auto const [entry, isNew] = units_.try_emplace(std::filesystem::weakly_canonical(file));
  if (!isNew && !entry->second) throw Error(wantedAt, "the imports go round in a circle");
  if (!isNew) return *entry->second;

  std::ifstream const stream(file);
  if (!stream) throw Error(wantedAt, "cannot read " + file.string());
  std::ostringstream text;
  text << stream.rdbuf();
  std::unique_ptr<Unit> unit = parse(file.string(), text.str());
  // The imports' checked trees must be in place before this unit is checked.
  for (Import& import : unit->imports) import.unit = &load(locate(import), import.where);
  check(*unit);
  entry->second = std::move(unit);
  return *entry->second;
}

std::filesystem::path Loader::locate(Import const& import) const {
  for (std::filesystem::path const& folder : folders_) {
    std::filesystem::path file = folder / (import.name + ".kiv");
    if (std::filesystem::exists(file)) return file;
  }
  throw Error(import.where, "there is no definition '" + import.name + "' to import");
}

}  // namespace Generator
