#include <Drelk/TableReader.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>

namespace Drelk {

TableReader::TableReader(std::string path, std::size_t recordSize)
    : Table(std::move(path), recordSize, Segment::Access::read) {
  if (!segment_.reach(geometry_.arrayOffset(0))) throwCorruption("it is too short");
  if (header().recordSize != recordSize) throwCorruption("its records have another size");
  // This also keeps apart two paths whose segments would have one name.
  if (header().pathSize != path_.size() ||
      std::memcmp(segment_.data() + sizeof(Header), path_.data(), path_.size()) != 0) {
    throwCorruption("it has another path");
  }
  follow();
}

// The reader sleeps in naps that begin short. That bounds the delay where nobody wakes it: when the
// flag crosses a change, when the writer dies, and when the reader may not raise the flag.
bool TableReader::waitForChange(U32 seen, std::chrono::milliseconds patience) const {
  using namespace std::chrono;
  constexpr milliseconds longestNap(128);
  auto const start = steady_clock::now();
  for (milliseconds nap(1); changes() == seen; nap = std::min(2 * nap, longestNap)) {
    milliseconds const left = patience - duration_cast<milliseconds>(steady_clock::now() - start);
    if (left <= milliseconds::zero() || !hasWriter()) break;
    if (!header().wakeWanted) segment_.raiseFlag(offsetof(Header, wakeWanted));
    timespec const timeout = {0, nanoseconds(std::min(nap, left)).count()};
    syscall(SYS_futex, &header().changes, FUTEX_WAIT, seen, &timeout, nullptr, 0);
  }
  return changes() != seen;
}

}  // namespace Drelk
