// The memory under a table: its name, who may write it, its mapping, and its removal.
//
// A segment only ever grows, so what a reader has mapped stays there. A call to the system that
// fails raises `Yarvo::Exception`.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Drelk {

/// The name that `shm_open` knows a path's segment by. Whatever the path holds, the name fits the
/// system and has no slash but the first. It spells out any path that it has room for, so that
/// only paths too long for that can share a name.
std::string segmentName(std::string_view path);

class Segment {
 public:
  enum class Access {
    local,  ///< Memory of this process alone, with no name.
    write,  ///< A new segment, in place of any that a dead writer has left.
    read,   ///< Another's segment, mapped read-only.
  };

  /// Nothing is mapped yet. Raises `Yarvo::InvalidInitializeException` to a writer if the path is
  /// taken, and to a reader if nothing is published there.
  Segment(std::string_view path, Access access);
  Segment(Segment const&) = delete;
  Segment& operator=(Segment const&) = delete;
  ~Segment();

  std::byte* data() const { return data_; }
  bool isReadOnly() const { return access_ == Access::read; }
  /// Whether other processes see what is written.
  bool isShared() const { return access_ != Access::local; }

  // For the writer:
  /// Adds zeros up to that size. The data may move.
  void grow(std::size_t size);
  /// Lets readers attach.
  void publish();
  /// Gives up the name. The data stays where it is, as this process's own.
  void withdraw();

  // For a reader:
  /// Maps that many bytes, or answers false if the segment is shorter. The data may move.
  bool reach(std::size_t size);
  bool hasWriter() const;
  /// Sets one byte without a writable mapping. Does nothing for another user than the writer's.
  void raiseFlag(std::size_t offset) const;

 private:
  /// A file descriptor, or -1.
  class File {
   public:
    File() = default;
    File(File const&) = delete;
    File& operator=(File const&) = delete;
    ~File() { fdIs(-1); }
    int fd() const { return fd_; }
    void fdIs(int fd);

   private:
    int fd_ = -1;
  };

  void claim(std::string_view path);
  void attach(std::string_view path);
  void map(std::size_t size);

  Access access_;
  std::string name_;
  File file_;
  std::byte* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace Drelk
