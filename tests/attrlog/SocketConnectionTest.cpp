/*
 * Drives two connections over the ends of one local stream socket and checks what a member object
 * and its copy hold afterwards. The fixture attaches the source to one connection and gives the
 * copy to the other; a test then changes either object, and `pump` or `settle` moves the bytes.
 * Failing sends are made by replacing the send function that the connections use, steered through
 * a variable shared by the whole file. One test forks, to have a peer that writes and never reads.
 */
#include <Kiv/attrlog/ForTests.h>
#include <Kiv/attrlog/SocketConnection.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>

#include "Records.h"

namespace {

using namespace Records;
using namespace Support;
using Kiv::NboAttrLog::SocketConnection;
using testing::ElementsAre;
using testing::HasSubstr;

/// The next `failures` sends on `fd` fail with `error`, while a `FailingSends` lives.
struct SendFailures {
  // No open descriptor is -1, so by default nothing is made to fail.
  int fd = -1;
  int error = 0;
  int failures = 0;
};
SendFailures sendFailures;

/// Stands in for the system's call while it lives, and passes the sends that do not fail to it.
struct FailingSends {
  explicit FailingSends(SendFailures failures) {
    sendFailures = failures;
    Kiv::NboAttrLog::socketSendIs(&send);
  }
  // A copy's destructor would take the function away while the first object still lives.
  FailingSends(FailingSends const&) = delete;
  FailingSends& operator=(FailingSends const&) = delete;
  ~FailingSends() { Kiv::NboAttrLog::socketSendIs(nullptr); }

  static ssize_t send(int fd, void const* bytes, std::size_t size, int flags) {
    // Sends on the other connection pass through without using up the count. The `::` matters:
    // without it the function would call itself.
    if (fd != sendFailures.fd || sendFailures.failures == 0) return ::send(fd, bytes, size, flags);
    --sendFailures.failures;
    errno = sendFailures.error;
    return -1;
  }
};

/// The sockets are left blocking, and take far less at a time than the output holds.
class OverASocket : public testing::Test {
 protected:
  static std::array<int, 2> smallSocketPair() {
    std::array<int, 2> ends{};
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends.data()), 0);
    // Linux raises so small a size to its own minimum, so the buffer is small but not one byte.
    int const size = 1;
    for (int const fd : ends) setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    return ends;
  }

  OverASocket() {
    near.attach(source);
    far.replicaIs(copy);
  }
  ~OverASocket() override {
    for (int const fd : ends) close(fd);
  }

  /// Pumps as an event loop would, so it ends only if the connections stop asking.
  void settle() {
    for (;;) {
      pollfd wanted[] = {{near.fd(), near.events(), 0}, {far.fd(), far.events(), 0}};
      // With a timeout of zero, `poll` answers 0 as soon as neither side has an event that it can
      // act on. Bytes written at one end are readable at the other at once, so nothing is still on
      // its way then.
      if (poll(wanted, 2, 0) == 0) return;
      ASSERT_TRUE(!wanted[0].revents || near.pump());
      ASSERT_TRUE(!wanted[1].revents || far.pump());
    }
  }

  static constexpr std::size_t capacity = 16384;
  Reports reports;
  // Declared before the connections, which take their descriptors from it while they are
  // constructed.
  std::array<int, 2> ends = smallSocketPair();
  SocketConnection near{ends[0], Role::initiator, "far", capacity};
  SocketConnection far{ends[1], Role::acceptor, "near", capacity};
  Kiv::Ptr<Hw::ProgrammedMember> source = Hw::programmedMemberFactory(channel(1));
  Kiv::Ptr<Hw::ProgrammedMember> copy = Hw::programmedMemberFactory(channel(1));
};

// Both texts are many times the capacity of 16384 bytes, and both are set before anything is
// pumped, so the two directions are under way together. The first `settle` completes the
// attachment, without which the copy's change would have no way back.
TEST_F(OverASocket, RecordsLongerThanEveryBufferCrossInBothDirections) {
  settle();
  std::string const there(200'000, 't'), back(150'000, 'b');
  source->errorIs(port(1), there);
  copy->errorIs(port(2), back);
  settle();
  EXPECT_TRUE(copy->error(port(1)).view() == there);
  EXPECT_TRUE(source->error(port(2)).view() == back);
}

// `far` is not pumped inside the loop, so the socket fills up and `near` has to hold its output
// back. The 5000 rounds overwrite 50 ports 100 times each; the last value of port 0 is from round
// 4950 and that of port 49 from round 4999, which is what the final loop compares.
TEST_F(OverASocket, StalledPeerNeitherBlocksNorFillsMemoryAndThenCatchesUp) {
  for (unsigned round = 0; round < 5000; ++round) {
    source->errorIs(port(round % 50), Kiv::format("%u", round));
    ASSERT_TRUE(near.pump());
    // The output may pass its capacity, but by less than 64 bytes.
    ASSERT_LT(near.out()->pending().size(), capacity + 64);
  }
  EXPECT_TRUE(near.events() & POLLOUT);
  settle();
  for (unsigned round = 4950; round < 5000; ++round) {
    EXPECT_EQ(copy->error(port(round % 50)), Kiv::format("%u", round));
  }
}

TEST_F(OverASocket, PeerThatHasGoneIsReadToItsEndAndTheReplicaStays) {
  settle();
  source->memberIs({port(1), true, true});
  near.pump();
  // The bytes already in the socket stay readable after this. The -1 keeps the destructor from
  // closing a number that may belong to another file by then.
  close(std::exchange(ends[0], -1));

  // Gives `far` something to send that must fail, so the pump has to read what is left in spite of
  // the failed write.
  copy->errorIs(port(1), "nobody listens");
  EXPECT_FALSE(far.pump());
  EXPECT_TRUE(copy->memberHas(port(1)));
  EXPECT_EQ(copy->notifieeCount(), 0U);
  EXPECT_FALSE(far.pump());
}

// Once the other end is shut for reading, a send fails with EPIPE, and a SIGPIPE would kill the
// whole test program. The connection must also stop asking for POLLOUT, or an event loop would be
// woken again and again for nothing.
TEST_F(OverASocket, WritingToAPeerThatTakesNoMoreRaisesNoSignalAndEndsWhenThePeerCloses) {
  shutdown(ends[1], SHUT_RD);
  source->memberIs({port(1), true, true});
  EXPECT_TRUE(near.pump());
  EXPECT_FALSE(near.events() & POLLOUT);
  close(std::exchange(ends[1], -1));
  EXPECT_FALSE(near.pump());
  EXPECT_EQ(near.reactorCount(), 0U);
}

TEST_F(OverASocket, PeerThatHasStoppedReadingIsReadUntilItCloses) {
  settle();
  shutdown(ends[0], SHUT_RD);
  constexpr unsigned changes = 50;
  pid_t const peer = fork();
  ASSERT_GE(peer, 0);
  if (peer == 0) {
    // The peer writes what it has, blocking, and never reads.
    close(ends[1]);
    for (unsigned number = 1; number <= changes; ++number) {
      source->memberIs({port(number), true, true});
      for (near.flush(); near.hasOutput(); near.flush()) {
        Kiv::NboAttrLog::Bytes const pending = near.out()->pending();
        ssize_t const sent = send(ends[0], pending.data(), pending.size(), MSG_NOSIGNAL);
        if (sent <= 0) _exit(1);
        near.out()->consume(static_cast<std::size_t>(sent));
      }
      // Spreads the changes over about a second, so the other side goes on reading long after its
      // own writes have failed.
      usleep(20'000);
    }
    // Leaves without running destructors or the test framework's own ending, which belong to the
    // parent.
    _exit(0);
  }
  // While the parent held this end open too, the child's exit would not show as the end of the
  // stream.
  close(std::exchange(ends[0], -1));

  // This side has a root of its own to send, which the peer will never take.
  auto const own = Hw::programmedMemberFactory(channel(2));
  own->errorIs(port(1), std::string(10'000, 'x'));
  far.attach(own);
  auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool open = true;
  while (open && std::chrono::steady_clock::now() < deadline) {
    pollfd wanted{far.fd(), far.events(), 0};
    // Waits a second at most, so that the deadline is looked at even if nothing arrives.
    if (poll(&wanted, 1, 1000) > 0) open = far.pump();
  }
  EXPECT_FALSE(open);
  EXPECT_EQ(copy->memberCount(), changes);
  // A peer that is still sending then fails, rather than waiting for ever.
  close(std::exchange(ends[1], -1));
  int status = -1;
  EXPECT_EQ(waitpid(peer, &status, 0), peer);
  EXPECT_EQ(status, 0);
}

/// What a send that fails with the row's error does to the connection.
struct SendError {
  enum Outcome { stopsWriting, triesAgain, closes };
  char const* name;
  int error;
  Outcome outcome;

  // GoogleTest finds this by the argument's type; otherwise it would print the row as raw bytes.
  friend void PrintTo(SendError const& row, std::ostream* out) { *out << row.name; }
};

struct SendFailing : OverASocket, testing::WithParamInterface<SendError> {};
INSTANTIATE_TEST_SUITE_P(Errors, SendFailing,
                         testing::Values(SendError{"EPIPE", EPIPE, SendError::stopsWriting},
                                         SendError{"ENOBUFS", ENOBUFS, SendError::triesAgain},
                                         SendError{"ENOMEM", ENOMEM, SendError::triesAgain},
                                         SendError{"EAGAIN", EAGAIN, SendError::triesAgain},
                                         SendError{"EINTR", EINTR, SendError::triesAgain},
                                         SendError{"ECONNRESET", ECONNRESET, SendError::closes}),
                         [](auto const& row) { return std::string(row.param.name); });

// The first `settle` gets the attachment out of the way, so the one failure hits the record of the
// new member. A connection that stays open is then told apart by POLLOUT: if it still asks to
// write, the next send succeeds and the member arrives; if not, the member stays in the output
// while the other direction goes on working.
TEST_P(SendFailing, ConnectionStopsWritingTriesAgainOrCloses) {
  settle();
  FailingSends const failing({.fd = near.fd(), .error = GetParam().error, .failures = 1});
  source->memberIs({port(1), true, true});
  bool const open = near.pump();
  switch (GetParam().outcome) {
    case SendError::stopsWriting:
      ASSERT_TRUE(open);
      EXPECT_FALSE(near.events() & POLLOUT);
      copy->errorIs(port(1), "still read");
      settle();
      EXPECT_FALSE(copy->memberHas(port(1)));
      EXPECT_TRUE(near.hasOutput());
      EXPECT_EQ(source->error(port(1)), "still read");
      break;
    case SendError::triesAgain:
      ASSERT_TRUE(open);
      EXPECT_TRUE(near.events() & POLLOUT);
      settle();
      EXPECT_TRUE(copy->memberHas(port(1)));
      EXPECT_FALSE(near.hasOutput());
      break;
    case SendError::closes:
      EXPECT_FALSE(open);
      EXPECT_TRUE(near.closed());
      EXPECT_EQ(near.reactorCount(), 0U);
      break;
  }
}

TEST_F(OverASocket, BrokenFramingEndsTheConnection) {
  ASSERT_EQ(write(ends[0], "junk", 4), 4);
  EXPECT_FALSE(far.pump());
  EXPECT_THAT(reports.take(), ElementsAre(HasSubstr("cannot be")));
}

// Both members leave in one pump, and the observer runs at the first of them, inside `far.pump()`.
// The error it sets still reaches the source, while the second member is not applied once the
// connection is closed, hence the count of 1.
TEST_F(OverASocket, ObserverMayPumpOrCloseFromWithinANotification) {
  settle();
  auto const observer = observe<Reaction>(copy, [&] {
    copy->errorIs(port(1), "seen");
    far.pump();
    far.close();
  });
  source->memberIs({port(1), true, true});
  source->memberIs({port(2), true, true});
  near.pump();
  EXPECT_FALSE(far.pump());
  near.pump();
  EXPECT_EQ(source->error(port(1)), "seen");
  EXPECT_EQ(copy->memberCount(), 1U);
}

}  // namespace
