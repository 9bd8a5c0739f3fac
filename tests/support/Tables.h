// What the tests of shared-memory tables need.
#pragma once

#include <Drelk/Segment.h>
#include <fcntl.h>
#include <support/Support.h>
#include <sys/mman.h>
#include <unistd.h>

namespace Support {

/// A name that no test in another process uses.
inline std::string uniqueName() { return "test" + std::to_string(getpid()); }

/// The segment of a table, opened behind its writer's back.
class SegmentFile {
 public:
  explicit SegmentFile(std::string_view path)
      : fd_(shm_open(Drelk::segmentName(path).c_str(), O_RDWR, 0)) {}
  SegmentFile(SegmentFile const&) = delete;
  SegmentFile& operator=(SegmentFile const&) = delete;
  ~SegmentFile() { close(fd_); }

  bool exists() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  template <class T>
  void overwrite(std::size_t offset, T const& value) const {
    ASSERT_EQ(pwrite(fd_, &value, sizeof value, static_cast<off_t>(offset)), ssize_t{sizeof value});
  }

 private:
  int fd_;
};

}  // namespace Support
