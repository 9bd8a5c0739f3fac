#include <Kiv/attrlog/ForTests.h>
#include <Kiv/attrlog/SocketConnection.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>

namespace Kiv::NboAttrLog {
namespace {

constexpr std::size_t readSize = std::size_t{64} << 10;
/// System calls in each direction for one pump, so that a busy peer cannot hold the caller's loop.
constexpr int callsPerPump = 64;

bool tryAgainLater() { return errno == EAGAIN || errno == EINTR; }

std::atomic<SendCall> sendCall = ::send;

}  // namespace

void socketSendIs(SendCall call) { sendCall = call ? call : ::send; }

SocketConnection::SocketConnection(int fd, Role role, String8 peerName, std::size_t capacity)
    : Demuxer(role, std::move(peerName), capacity), fd_(fd), readBuffer_(readSize) {}

short SocketConnection::events() const {
  return hasOutput() && !writeFailed_ ? POLLIN | POLLOUT : POLLIN;
}

bool SocketConnection::pump() {
  KeepAlive const self(this);
  // An observer that pumps from within a notification can only send.
  if (isReceiving()) {
    writeSome();
    return !closed();
  }
  bool more = true;
  for (int call = 0; call < callsPerPump && more; ++call) more = readSome();
  // A peer that takes no more may still send: it is gone only at the end of its stream.
  writeSome();
  return !closed();
}

bool SocketConnection::readSome() {
  if (closed()) return false;
  ssize_t const count = recv(fd_, readBuffer_.data(), readBuffer_.size(), MSG_DONTWAIT);
  if (count > 0) {
    receive(Bytes(readBuffer_).first(static_cast<std::size_t>(count)));
  } else if (count == 0 || !tryAgainLater()) {
    close();
  }
  return count > 0;
}

void SocketConnection::writeSome() {
  for (int call = 0; call < callsPerPump && !closed() && !writeFailed_; ++call) {
    flush();
    Bytes const pending = out()->pending();
    if (pending.empty()) return;
    ssize_t const count =
        sendCall.load()(fd_, pending.data(), pending.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (count < 0) {
      // Only a broken pipe says that the peer reads no more; it may still send. Short of buffers
      // or memory, the system may take the bytes at a later pump. Any other error closes the
      // connection, as a failed read does.
      if (errno == EPIPE) {
        writeFailed_ = true;
      } else if (!tryAgainLater() && errno != ENOBUFS && errno != ENOMEM) {
        close();
      }
      return;
    }
    out()->consume(static_cast<std::size_t>(count));
  }
}

}  // namespace Kiv::NboAttrLog
