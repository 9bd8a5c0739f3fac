// The cost of carrying a change to a replica. Only changes that an observer there saw are counted.

#include <Kiv/attrlog/SocketConnection.h>
#include <Lag/HwLag.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "Measure.h"

namespace {

namespace Hw = Hardware::Lag;
using namespace Kiv::NboAttrLog;

// Both subjects below use this count, so a round means the same number of changes for either and
// their rates can be compared.
constexpr std::size_t itemCount = 1000;

/// A thousand entities, each of which changes a number.
struct Groups {
  using Root = Hw::Input::Config;
  struct Observer : Hw::EthLagGroup::NotifieeConst {
    // Keeps a reference to the caller's counter, which must outlive the observer.
    explicit Observer(std::size_t& counter) : seen(counter) {}
    void onMaxLagIntfs() override { ++seen; }
    std::size_t& seen;
  };

  Groups() {
    // The names are the numbers 0 to 999, so a source and a replica that are built apart hold
    // groups of the same names.
    for (std::size_t index = 0; index < itemCount; ++index) {
      groups.push_back(root->lagGroupIs(std::to_string(index)));
    }
  }
  void changeEach(Kiv::U32 value) {
    for (auto const& group : groups) group->maxLagIntfsIs(value);
  }
  template <class Observe>
  void observeEach(Observe const& observe) {
    for (auto const& group : groups) observe(group);
  }

  Kiv::Ptr<Root> root = Hw::Input::configFactory("input");
  std::vector<Kiv::Ptr<Hw::EthLagGroup>> groups;
};

/// One entity, a thousand of whose members change in turn.
struct Members {
  using Root = Hw::InitialMember;
  struct Observer : Hw::InitialMember::NotifieeConst {
    explicit Observer(std::size_t& counter) : seen(counter) {}
    void onMember(Quilm::IntfId) override { ++seen; }
    std::size_t& seen;
  };

  // Stores each member with its last flag false. The first round of a `Source` passes 1, which
  // turns it true, so that round already changes every member.
  Members() { changeEach(0); }
  void changeEach(Kiv::U32 value) {
    // Only the lowest bit matters: 1 gives true, 2 gives false, 3 gives true. Successive rounds
    // therefore always flip the flag.
    for (Quilm::IntfId const& port : ports) root->memberIs({port, true, (value & 1) != 0});
  }
  template <class Observe>
  void observeEach(Observe const& observe) {
    // One observer is enough here, because `onMember` is called with the port that changed.
    observe(root);
  }

  Kiv::Ptr<Root> root = Hw::initialMemberFactory(Quilm::IntfId("PortChannel1"));
  std::vector<Quilm::IntfId> ports = Measure::interfaces("Ethernet", itemCount);
};

template <class Subject>
struct Source : Subject {
  // The qualified name is needed: this overload hides the one of the base that takes a value.
  void changeEach() { Subject::changeEach(++value); }
  Kiv::U32 value = 0;
};

/// Holds what changes beforehand, so that it has its observer when the first change arrives.
template <class Subject>
struct Replica : Source<Subject> {
  using Observer = typename Subject::Observer;

  Replica() {
    this->observeEach([this](auto const& entity) {
      observers.push_back(Kiv::make<Observer>(seen));
      observers.back()->notifierIs(entity);
      observers.back()->isRegisteredNotifieeIs(true);
    });
  }

  // Declared before the observers, so it is destroyed after them; each holds a reference to it.
  // For the same reason a copied `Replica` would have observers that still count into the first.
  std::size_t seen = 0;
  std::vector<Kiv::Ptr<Observer>> observers;
};

template <class Subject>
void replicateMemory(benchmark::State& state) {
  Source<Subject> source;
  Replica<Subject> replica;
  Demuxer sender(Role::initiator);
  Demuxer receiver(Role::acceptor);
  sender.attach(source.root);
  receiver.replicaIs(replica.root);
  auto const carry = [&] {
    // The receiver has to read the pending bytes before they are consumed. The loop goes on until
    // the sender has nothing left, so a round ends with its changes delivered.
    while (sender.hasOutput()) {
      sender.flush();
      receiver.receive(sender.out()->pending());
      sender.out()->consume(sender.out()->pending().size());
    }
  };
  // Carries the initial state over before the timing starts. The counter is then cleared, so that
  // only changes made in the loop are items.
  carry();
  replica.seen = 0;

  std::size_t const before = Measure::allocations();
  for ([[maybe_unused]] auto iteration : state) {
    source.changeEach();
    carry();
  }
  Measure::report(state, replica.seen, before);
}
BENCHMARK(replicateMemory<Groups>)->Name("replicate/memory");
BENCHMARK(replicateMemory<Members>)->Name("replicate/member/memory");

/// Another process at the end of a socket. It answers how many items it received.
class Peer {
 public:
  // Takes a plain function pointer, so a lambda passed here cannot capture anything. The child
  // gets its data from the socket alone.
  explicit Peer(std::size_t (*receiveAll)(int fd)) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0 || (child_ = fork()) < 0) {
      throw std::runtime_error("cannot start the second process");
    }
    // In the child `child_` is 0, so it keeps ends[1] and closes ends[0]; the parent does the
    // reverse. As the parent holds no copy of the child's end, its recv returns even if the child
    // dies without an answer.
    fd_ = ends[child_ == 0];
    close(ends[child_ != 0]);
    if (child_ != 0) return;
    std::size_t const items = receiveAll(fd_);
    // The child must not return from this constructor, or it would go on running the parent's
    // benchmarks. _exit also skips the exit handlers and the output buffers it inherited.
    _exit(write(fd_, &items, sizeof items) == sizeof items ? 0 : 1);
  }
  // A copy would close the same descriptor and wait for the same child a second time.
  Peer(Peer const&) = delete;
  Peer& operator=(Peer const&) = delete;
  ~Peer() {
    close(fd_);
    waitpid(child_, nullptr, 0);
  }

  int fd() const { return fd_; }
  void startClock() { start_ = std::chrono::steady_clock::now(); }

  /// Ends the stream, and reports by the wall time until the other process has taken all of it.
  void finish(benchmark::State& state) const {
    // Closes only the sending direction. The child sees the end of the stream, and its answer can
    // still come back on the same socket.
    shutdown(fd_, SHUT_WR);
    std::size_t items = 0;
    if (recv(fd_, &items, sizeof items, MSG_WAITALL) != sizeof items || items == 0) {
      return state.SkipWithError("no work arrived");
    }
    std::chrono::duration<double> const wall = std::chrono::steady_clock::now() - start_;
    // Set by hand, since SetItemsProcessed would divide by the time of the loop, which ends while
    // data may still be in the socket. main.cpp reads the rate under this name.
    state.counters["items_per_second"] = static_cast<double>(items) / wall.count();
  }

 private:
  int fd_ = -1;
  pid_t child_ = -1;
  std::chrono::steady_clock::time_point start_;
};

constexpr std::size_t floorRecordSize = 24;
constexpr std::size_t floorWriteSize = std::size_t{64} << 10;

void floorSocket(benchmark::State& state) {
  Peer peer([](int fd) {
    std::vector<char> buffer(floorWriteSize);
    std::size_t total = 0;
    // Bytes are summed first and divided once at the end, because 65536 is not a multiple of 24.
    // Three writes make 196608 bytes, or 8192 records; dividing each write alone would give 3
    // times 2730, which is 8190.
    for (ssize_t count = 0; (count = read(fd, buffer.data(), buffer.size())) > 0;) total += count;
    return total / floorRecordSize;
  });
  std::vector<char> const records(floorWriteSize);
  peer.startClock();
  for ([[maybe_unused]] auto iteration : state) {
    if (write(peer.fd(), records.data(), records.size()) < 0) state.SkipWithError("cannot write");
  }
  peer.finish(state);
}
BENCHMARK(floorSocket)->Name("floor/socket");

// Asks for the wanted events anew on each call and waits without a time limit. The result of
// `pump` tells the caller whether to go on.
bool waitAndPump(SocketConnection& connection) {
  pollfd wanted{connection.fd(), connection.events(), 0};
  poll(&wanted, 1, -1);
  return connection.pump();
}

template <class Subject>
void replicateSocket(benchmark::State& state) {
  Peer peer([](int fd) {
    Replica<Subject> replica;
    SocketConnection connection(fd, Role::acceptor);
    connection.replicaIs(replica.root);
    while (waitAndPump(connection)) {
    }
    return replica.seen;
  });
  // Built after the fork, so the child does not carry a copy of it.
  Source<Subject> source;
  SocketConnection connection(peer.fd(), Role::initiator);
  connection.attach(source.root);
  // Returns once the output has left this process, not once the peer has handled it. `finish`
  // covers the rest by waiting for the peer's answer.
  auto const drain = [&connection] {
    for (bool alive = connection.pump(); alive && connection.hasOutput();) {
      alive = waitAndPump(connection);
    }
  };
  // Sends the initial state before the clock starts.
  drain();

  peer.startClock();
  for ([[maybe_unused]] auto iteration : state) {
    source.changeEach();
    drain();
  }
  peer.finish(state);
}
BENCHMARK(replicateSocket<Groups>)->Name("replicate/socket");
BENCHMARK(replicateSocket<Members>)->Name("replicate/member/socket");

}  // namespace
