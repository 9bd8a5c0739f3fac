#include <Drelk/Layout.h>
#include <Drelk/Segment.h>
#include <Kiv/String.h>
#include <Yarvo/Exception.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <system_error>

namespace Drelk {
namespace {

// The mode also tells a reader whether the writer has finished setting the segment up.
constexpr mode_t unpublishedMode = 0600;
constexpr mode_t publishedMode = 0644;

[[noreturn]] void fail(char const* call, std::string const& name, int error = errno) {
  throw Yarvo::Exception(
      Kiv::concatenate(call, " ", name, ": ", std::generic_category().message(error)));
}

[[noreturn]] void refuse(std::string_view path, char const* reason) {
  throw Yarvo::InvalidInitializeException(Kiv::concatenate("Table ", path, " ", reason));
}

struct stat statusOf(int fd, std::string const& name) {
  struct stat status;
  if (fstat(fd, &status) != 0) fail("fstat", name);
  return status;
}

struct flock wholeFile(short type) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return lock;
}

/// Whether the segment's header gives that path, as a writer writes it.
bool recordsPath(int fd, std::string_view path) {
  U32 size = 0;
  std::string recorded(path.size(), '\0');
  auto const read = [fd](void* to, std::size_t bytes, std::size_t offset) {
    return pread(fd, to, bytes, static_cast<off_t>(offset)) == static_cast<ssize_t>(bytes);
  };
  return read(&size, sizeof size, offsetof(Header, pathSize)) && size == path.size() &&
         read(recorded.data(), recorded.size(), sizeof(Header)) && recorded == path;
}

/// The names that this process has to remove. Those whose entity is never destroyed, such as one
/// in the root directory, go at exit.
class Names {
 public:
  static Names& instance() {
    static Names* const names = [] {
      std::atexit([] { instance().removeAll(); });
      return new Names;
    }();
    return *names;
  }

  void add(Segment const* segment, std::string const& name) {
    std::lock_guard const lock(mutex_);
    entries_[segment] = {name, getpid()};
  }
  /// Answers whether the name was this process's.
  bool remove(Segment const* segment) {
    std::lock_guard const lock(mutex_);
    auto const removed = entries_.extract(segment);
    return removed && removed.mapped().unlink();
  }

 private:
  struct Entry {
    std::string name;
    pid_t creator = 0;

    /// A forked child leaves its parent's names alone.
    bool unlink() const { return creator == getpid() && shm_unlink(name.c_str()) == 0; }
  };

  void removeAll() {
    std::lock_guard const lock(mutex_);
    for (auto const& [segment, entry] : entries_) entry.unlink();
    entries_.clear();
  }

  std::mutex mutex_;
  std::map<Segment const*, Entry> entries_;
};

}  // namespace

std::string segmentName(std::string_view path) {
  auto const isPlain = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  };
  // The whole path, so that two paths never have one name: a letter or a digit stays, a slash
  // becomes a hyphen, and any other byte an underscore and two hexadecimal digits.
  std::string name = "/drelk-";
  for (char const c : path) {
    if (isPlain(c)) {
      name += c;
    } else if (c == '/') {
      name += '-';
    } else {
      name += Kiv::format("_%02x", static_cast<unsigned char>(c));
    }
  }
  if (name.size() - 1 <= NAME_MAX) return name;

  // Too long for the system. Several paths may then have one name, which begins otherwise than
  // all of those above; a reader checks the path, and a writer leaves another path's segment alone.
  unsigned long long hash = 0xcbf29ce484222325;  // FNV-1a
  for (unsigned char const c : path) hash = (hash ^ c) * 0x100000001b3;
  // The end of the path is there for whoever lists the segments.
  constexpr std::size_t shown = 64;
  std::string label(path.substr(path.size() - shown));
  for (char& c : label) {
    if (!isPlain(c)) c = '_';
  }
  return Kiv::concatenate("/drelk_", Kiv::format("%016llx", hash), "_", label);
}

void Segment::File::fdIs(int fd) {
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
}

Segment::Segment(std::string_view path, Access access) : access_(access), name_(segmentName(path)) {
  if (access == Access::write) claim(path);
  if (access == Access::read) attach(path);
}

Segment::~Segment() {
  if (access_ == Access::write) Names::instance().remove(this);
  if (data_) munmap(data_, size_);
}

// Only the holder of a segment's lock removes its name, so of several writers that start at once
// just one gets through. The system drops the lock of a writer that dies.
void Segment::claim(std::string_view path) {
  for (;;) {
    file_.fdIs(shm_open(name_.c_str(), O_RDWR | O_CREAT, unpublishedMode));
    if (file_.fd() < 0 && errno != EACCES) fail("shm_open", name_);
    if (file_.fd() < 0 || statusOf(file_.fd(), name_).st_uid != geteuid()) {
      refuse(path, "belongs to another user");
    }
    struct flock lock = wholeFile(F_WRLCK);
    if (fcntl(file_.fd(), F_OFD_SETLK, &lock) != 0) {
      if (errno == EAGAIN || errno == EACCES) refuse(path, "already has a writer");
      fail("fcntl", name_);
    }
    struct stat const status = statusOf(file_.fd(), name_);
    if (status.st_nlink == 0) continue;
    if (status.st_size == 0 && (status.st_mode & (S_IRWXG | S_IRWXO)) == 0) break;
    // Another path's readers may still attach to its segment. Only a long path can meet one.
    if (status.st_mode == (S_IFREG | publishedMode) && !recordsPath(file_.fd(), path)) {
      refuse(path, "finds another path's segment under its name");
    }
    // A dead writer's segment is not used again: readers may still have it mapped.
    if (shm_unlink(name_.c_str()) != 0) fail("shm_unlink", name_);
  }
  Names::instance().add(this, name_);
}

void Segment::attach(std::string_view path) {
  // Without O_NONBLOCK, a pipe that someone has put under the name would hold the reader up.
  file_.fdIs(shm_open(name_.c_str(), O_RDONLY | O_NONBLOCK, 0));
  if (file_.fd() < 0 && errno != ENOENT && errno != EACCES) fail("shm_open", name_);
  if (file_.fd() < 0 || statusOf(file_.fd(), name_).st_mode != (S_IFREG | publishedMode)) {
    refuse(path, "is not published");
  }
}

void Segment::map(std::size_t size) {
  void* const data =
      data_ ? mremap(data_, size_, size, MREMAP_MAYMOVE)
            : mmap(nullptr, size, isReadOnly() ? PROT_READ : PROT_READ | PROT_WRITE,
                   isShared() ? MAP_SHARED : MAP_PRIVATE | MAP_ANONYMOUS, file_.fd(), 0);
  if (data == MAP_FAILED) fail("mmap", name_);
  data_ = static_cast<std::byte*>(data);
  size_ = size;
}

void Segment::grow(std::size_t size) {
  if (file_.fd() >= 0) {
    // Reserved now, so that a lack of memory is an exception and not a signal at some later write.
    int error = EINTR;
    while (error == EINTR) error = posix_fallocate(file_.fd(), 0, static_cast<off_t>(size));
    if (error != 0) fail("posix_fallocate", name_, error);
  }
  map(size);
}

void Segment::publish() {
  if (isShared() && fchmod(file_.fd(), publishedMode) != 0) fail("fchmod", name_);
}

void Segment::withdraw() {
  if (!isShared()) return;
  if (mmap(data_, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, file_.fd(), 0) ==
      MAP_FAILED) {
    fail("mmap", name_);
  }
  access_ = Access::local;
  struct flock unlock = wholeFile(F_UNLCK);
  if (Names::instance().remove(this)) fcntl(file_.fd(), F_OFD_SETLK, &unlock);
}

bool Segment::reach(std::size_t size) {
  if (size <= size_) return true;
  if (static_cast<std::size_t>(statusOf(file_.fd(), name_).st_size) < size) return false;
  map(size);
  return true;
}

bool Segment::hasWriter() const {
  struct flock lock = wholeFile(F_RDLCK);
  if (fcntl(file_.fd(), F_OFD_GETLK, &lock) != 0) fail("fcntl", name_);
  // A successor holds the lock for a moment too, to remove the name.
  return lock.l_type != F_UNLCK && statusOf(file_.fd(), name_).st_nlink != 0;
}

void Segment::raiseFlag(std::size_t offset) const {
  File writable;
  writable.fdIs(shm_open(name_.c_str(), O_RDWR, 0));
  if (writable.fd() < 0) return;
  // The name may have passed to a successor's segment.
  if (statusOf(writable.fd(), name_).st_ino != statusOf(file_.fd(), name_).st_ino) return;
  char const raised = 1;
  if (pwrite(writable.fd(), &raised, 1, static_cast<off_t>(offset)) != 1) fail("pwrite", name_);
}

}  // namespace Drelk
