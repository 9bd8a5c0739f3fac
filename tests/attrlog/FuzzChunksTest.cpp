// Where the reader's fuzz target changes its own model between the chunks of what the peer sends.

#include <fuzz/Inputs.h>

#include "Records.h"

namespace {

using namespace Records;
using Fuzz::ReaderSetup;

// Cuts each stream by hand and compares three things with what chunksOf yields: the joined bytes,
// the end of each chunk, and the ends after which it asks for a change.
TEST(FuzzChunks, AChangeFollowsEachChunkUntilTheBound) {
  // Records of a bool, 27 bytes each, cut off after `size` bytes.
  struct Row {
    char const* what;
    // One less than the bytes per chunk, so 0 still means one byte and 255 means 256.
    Kiv::U8 chunk;
    std::size_t size;
  };
  Row const rows[] = {
      {"bytes, past the bound", 0, 2 * ReaderSetup::mostChanges},
      {"bytes, short of the bound", 0, ReaderSetup::mostChanges / 2},
      {"a record at a time, past the bound", 26, 27 * (ReaderSetup::mostChanges + 1)},
      {"chunks as long as the seeds'", 255, 6 * 256 + 18},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<Kiv::U8> stream;
    for (Kiv::EntityId entity = 3; stream.size() < row.size; entity += 4) {
      for (Kiv::U8 const byte : bytesOf(record(entity, 0x102, "01"))) stream.push_back(byte);
    }
    stream.resize(row.size);
    std::vector<std::size_t> cuts;
    for (std::size_t end = 0; end < row.size;) {
      // With 255 and 1554 bytes the ends are 256, 512 and so on to 1536, then 1554: six whole
      // chunks and one of 18 bytes.
      end = std::min<std::size_t>(end + row.chunk + 1, row.size);
      cuts.push_back(end);
    }

    ReaderSetup setup;
    setup.chunk = row.chunk;
    std::vector<Kiv::U8> received;
    std::vector<std::size_t> ends;
    std::vector<std::size_t> changedAt;
    for (auto const& [bytes, changeAfter] : setup.chunksOf(stream)) {
      received.insert(received.end(), bytes.begin(), bytes.end());
      ends.push_back(received.size());
      if (changeAfter) changedAt.push_back(received.size());
    }
    EXPECT_EQ(received, stream);
    EXPECT_EQ(ends, cuts);

    // The minimum keeps resize from padding a short list with zeros, as in the row with half the
    // bound.
    cuts.resize(std::min(cuts.size(), ReaderSetup::mostChanges));
    EXPECT_EQ(changedAt, cuts) << "a change after each chunk until the bound, however short, "
                                  "between two records or within one, and none after";
  }
}

}  // namespace
