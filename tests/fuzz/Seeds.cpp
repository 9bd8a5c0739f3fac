// lag-fuzz-seeds FOLDER writes valid inputs about every type to FOLDER/reader and FOLDER/parser,
// for the fuzz targets to start from.

#include <filesystem>
#include <fstream>
#include <iostream>

#include "Inputs.h"

namespace {

using namespace Kiv;
using namespace Kiv::NboAttrLog;

void save(std::filesystem::path const& folder, std::size_t number, std::string const& bytes) {
  std::filesystem::create_directories(folder);
  std::ofstream file;
  file.exceptions(std::ios::failbit | std::ios::badbit);
  file.open(folder / ("seed-" + std::to_string(number)), std::ios::binary);
  file << bytes;
  file.close();
}

/// What a peer sends while it attaches a model and changes it.
std::string readerInput(Fuzz::ReaderSetup const& setup) {
  std::string input(reinterpret_cast<char const*>(&setup), sizeof setup);
  Support::Random random(setup.seed);
  Support::RandomModel model(random, setup.subjectType());
  Demuxer peer(Role::initiator, "reader", 64);
  for (Ptr<Entity> const& root : model.roots())
    peer.attach(root)->syncModeIs(Accessor::syncModeSynced);
  for (int round = 0; round < 6; ++round) {
    for (int count = 0; count < 4; ++count) model.change();
    while (peer.hasOutput()) {
      peer.flush();
      Bytes const pending = peer.out()->pending();
      input.append(pending.begin(), pending.end());
      peer.out()->consume(pending.size());
    }
  }
  return input;
}

}  // namespace

int main(int count, char** arguments) {
  if (count != 2) {
    std::cerr << "usage: lag-fuzz-seeds FOLDER\n";
    return 2;
  }
  std::filesystem::path const folder = arguments[1];

  // Into new replicas, into expected ones, and at entities that the reader has attached itself.
  constexpr U8 options[] = {0x00, 0xc8, 0x11};
  std::size_t number = 0;
  for (std::size_t type = 0; type < Support::loggedTypes().size(); ++type) {
    for (U8 const chosen : options) {
      save(folder / "reader", number, readerInput({U8(type), U8(number), chosen}));
      ++number;
    }
  }

  Support::Random random(0);
  Support::RandomValues values(random);
  auto const types = Fuzz::parsedTypes();
  for (std::size_t seed = 0; seed < 2 * types.size(); ++seed) {
    DataType const& type = *types[seed / 2];
    save(folder / "parser", seed, char(seed / 2) + type.print(values.value(type).data()).str());
  }
}
