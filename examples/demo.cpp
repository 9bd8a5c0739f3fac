// lag-demo: two agents in two processes share the model over a socket.
//
// The first configures port-channels. The second runs the programming machines on its replica of
// that configuration, and its status comes back to the first. At the end the first lists the
// ports that the second has published, and the second reads a count from the first's shared memory.

#include <Drelk/DrelkReader.h>
#include <Kiv/Dir.h>
#include <Kiv/attrlog/SocketConnection.h>
#include <Lag/DrelkLacpCounters.h>
#include <Lag/HwLagProgSm.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>
#include <map>
#include <sstream>

#include "CommandLine.h"

namespace {

namespace Hw = Hardware::Lag;
using Kiv::NboAttrLog::Role;
using Kiv::NboAttrLog::SocketConnection;
using Quilm::IntfId;

/// One turn of an agent's event loop. Answers false once the peer has gone.
bool turn(SocketConnection& connection) {
  constexpr int patienceMs = 10'000;
  pollfd wanted{connection.fd(), connection.events(), 0};
  if (poll(&wanted, 1, patienceMs) == 0) throw std::runtime_error("the other agent is silent");
  return connection.pump();
}

template <class Condition>
void runUntil(SocketConnection& connection, Condition const& done) {
  while (!done()) {
    if (!turn(connection)) throw std::runtime_error("the other agent has gone");
  }
}

/// Named after the process that writes them, so that two demos can run at once.
Kiv::Name countersName(pid_t writer) { return Kiv::format("demo%d", writer); }

void countLacpdus(IntfId port, Kiv::U64 sent) {
  auto const counters = Drelk::Lacp::lacpCountersFactory(countersName(getpid()));
  Kiv::Dir::root()->entityIs(counters);
  Drelk::Lacp::LacpIntfCounters record(port);
  record.statsLACPDUsTxIs(sent);
  counters->portCountersIs(record);
  std::cout << "Counted " << sent << " LACPDUs sent on " << port << std::endl;
}

void showLacpdus() {
  Drelk::DrelkReader<Drelk::Lacp::LacpIntfCounters> const counters(
      Kiv::concatenate("/", countersName(getppid()), "/portCounters"));
  std::cout << "  read from shared memory by the other process:\n";
  for (auto const& port : counters.iterator()) {
    std::cout << "    " << port.key() << ": " << port.value().statsLACPDUsTx() << '\n';
  }
}

void runHardwareAgent(int fd) {
  SocketConnection connection(fd, Role::acceptor, "the configuring agent");
  auto const config = Hw::configFactory("config");
  auto const status = Hw::statusFactory("status");
  connection.replicaIs(config);
  connection.attach(status);
  Demo::publishPorts(connection);

  auto const machine = Hw::lagProgDefaultSmFactory(nullptr, config, status);
  while (turn(connection)) {
  }
  showLacpdus();
}

/// The members of each port-channel in a collection, a line for each, in the order of their names.
template <class Channels>
std::string listing(Channels const& channels) {
  std::map<IntfId, std::map<IntfId, Hw::PortProgType>> sorted;
  for (auto const& channel : channels) {
    auto& members = sorted[channel.key()];
    for (auto const& member : channel.value()->memberIterator()) {
      members[member.key()] = member.value();
    }
  }
  std::ostringstream text;
  for (auto const& [channel, members] : sorted) {
    text << "    " << channel << ':';
    for (auto const& [port, member] : members) {
      text << ' ' << port << " (" << (member.collecting() ? "collecting" : "idle")
           << (member.distributing() ? ", distributing)" : ")");
    }
    text << '\n';
  }
  return sorted.empty() ? "    nothing\n" : text.str();
}

void runConfiguringAgent(int fd) {
  SocketConnection connection(fd, Role::initiator, "the hardware agent");
  auto const config = Hw::configFactory("config");
  auto const status = Hw::statusFactory("status");
  connection.attach(config);
  connection.replicaIs(status);

  auto const show = [&](char const* what) {
    auto const programmed = [&] { return listing(status->programmedMemberIterator()); };
    runUntil(connection, [&] { return programmed() == listing(config->initialMemberIterator()); });
    std::cout << what << "\n  programmed by the other process:\n" << programmed();
  };

  IntfId const channel("PortChannel10");
  auto const desired = config->initialMemberIs(channel);
  desired->memberIs({IntfId("Ethernet1"), true, true});
  desired->memberIs({IntfId("Ethernet2"), true, false});
  show("Configured PortChannel10 with Ethernet1 and Ethernet2");

  desired->memberIs({IntfId("Ethernet2"), true, true});
  show("Let Ethernet2 distribute");

  desired->memberDel(IntfId("Ethernet1"));
  show("Withdrew Ethernet1");

  config->initialMemberDel(channel);
  show("Withdrew PortChannel10");

  runUntil(connection, [&] { return Demo::portsHaveArrived(connection); });
  Demo::listPorts(connection, std::cout);

  countLacpdus(IntfId("Ethernet2"), 42);
}

int run(void (*agent)(int fd), int fd) {
  int result = 0;
  try {
    agent(fd);
  } catch (std::exception const& error) {
    std::cerr << "lag-demo: " << error.what() << '\n';
    result = 1;
  }
  close(fd);
  return result;
}

}  // namespace

int main() {
  int ends[2];
  pid_t const child = socketpair(AF_UNIX, SOCK_STREAM, 0, ends) == 0 ? fork() : -1;
  if (child < 0) {
    perror("lag-demo");
    return 1;
  }
  close(ends[child == 0 ? 0 : 1]);
  if (child == 0) return run(runHardwareAgent, ends[1]);

  int const result = run(runConfiguringAgent, ends[0]);
  int childResult = 0;
  waitpid(child, &childResult, 0);
  return result != 0 || childResult != 0;
}
