// The attribute log over a connected stream socket, which stays the caller's to poll and to close.
//
// Nothing here blocks, starts a thread or raises a signal.
#pragma once

#include <Kiv/attrlog/Demuxer.h>

namespace Kiv::NboAttrLog {

class SocketConnection : public Demuxer {
 public:
  SocketConnection(int fd, Role role, String8 peerName = "peer",
                   std::size_t capacity = Out::defaultCapacity);

  int fd() const { return fd_; }
  /// What to `poll` for, level-triggered: input always, and output while there is some that the
  /// peer still takes.
  short events() const;

  /// Applies what has arrived and sends what the socket takes, a bounded amount of each.
  /// Answers false once the peer's stream has ended, reading or sending has failed or the peer has
  /// broken the framing; all is detached then. A peer that takes no more (`EPIPE`) is still read
  /// until then, and what is left to send stays as output that `events()` no longer asks to write.
  /// A send that would block, was interrupted or found the system short of buffers or memory
  /// (`EAGAIN`, `EINTR`, `ENOBUFS`, `ENOMEM`) is tried again at a later pump.
  bool pump();

 private:
  /// Answers whether more may be waiting.
  bool readSome();
  void writeSome();

  int fd_;
  std::vector<U8> readBuffer_;
  /// A send has found the pipe broken: the peer takes no more bytes. What it sends is still read.
  bool writeFailed_ = false;
};

}  // namespace Kiv::NboAttrLog
