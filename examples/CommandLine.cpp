/*
 * One side builds a small set of directories and attaches them to a connection; the other side
 * finds its replicas of them by type and name and queries them through reflection. The name of the
 * LACP agent is set last and serves as the mark that everything before it has arrived. A caller
 * must therefore wait for `portsHaveArrived` before it calls `listPorts`. Both sides have to agree
 * on the directory names and on the channel that is listed.
 */
#include "CommandLine.h"

#include <Lag/LagCliSupport.h>

#include <ostream>

namespace Demo {
namespace {

using Kiv::GenericIf;
using Kiv::handleOf;
using Kiv::NboAttrLog::Demuxer;
using Quilm::IntfId;

constexpr char listedChannel[] = "PortChannel20";

/// Calls the function `listing` of a new `Lag::LagCliSupport` over the replicated directories, and
/// hands `print` each key and value of its map `result`.
template <class Print>
void ask(Demuxer const& connection, char const* listing, GenericIf::List const& arguments,
         char const* result, Print const& print) {
  // The names must match those given to the factories in `publishPorts`. Two of the objects
  // published there are called "ports", so the type is needed to tell them apart.
  auto const directories = Kiv::argumentList({
      handleOf(connection.replica<Lag::Config>("ports")),
      handleOf(connection.replica<Interface::EthLagIntfConfigDir>("channels")),
      handleOf(connection.replica<Interface::EthLagIntfStatusDir>("members")),
      handleOf(connection.replica<Lacp::LacpStatus>("lacp")),
  });
  // A new object for each question, so that the results of one call cannot mix with those of
  // another.
  auto const cli = Kiv::KivType::find("Lag::LagCliSupport")->genericIf(directories.ptr(), false);
  // Getting the attribute with arguments calls the function. Its return value is not used; the
  // answer is read from the `result` map afterwards, so the call has to come first.
  cli->attributeOp({cli->attributeId(listing), GenericIf::AttributeOp::get},
                   Kiv::argumentList(arguments), nullptr);

  for (auto const it = cli->attributeIteratorConst(cli->attributeId(result));
       cli->attributeIterator_nonNull(it); cli->attributeIterator_iterInc(it)) {
    print(cli->attributeIterator_iterKey(it), cli->attributeIterator_iterObj(it));
  }
}

}  // namespace

void publishPorts(Demuxer& connection) {
  auto const channels = Interface::ethLagIntfConfigDirFactory("channels");
  auto const portOwner = Lag::Input::configFactory("ports");
  auto const ports = Lag::configFactory("ports");
  auto const members = Interface::ethLagIntfStatusDirFactory("members");
  auto const lacp = Lacp::lacpStatusFactory("lacp");
  auto const status = Interface::ethLagIntfStatusFactory(IntfId(listedChannel), nullptr, 0);
  members->intfStatusIs(status);

  // `portOwner` creates the port's configuration, and `ports` is then given that same object. Each
  // port also gets an entry in the LACP status.
  auto const configure = [&](char const* port, char const* channel) {
    auto const config = portOwner->phyIntfIs(IntfId(port));
    config->lagIs(channels->intfConfigIs(IntfId(channel)));
    ports->phyIntfIs(config);
    lacp->portStatusIs(IntfId(port));
  };
  for (char const* const port : {"Ethernet3", "Ethernet4", "Ethernet5"}) {
    configure(port, listedChannel);
  }
  // Ethernet5 is left out on purpose of the example: it is configured in the channel but is not a
  // member of its status, so the two listings have something to tell apart.
  for (char const* const port : {"Ethernet3", "Ethernet4"}) {
    auto const member = Kiv::make<Interface::EthIntfStatus>(IntfId(port), nullptr, 0);
    status->memberIs(member);
    connection.attach(member);
  }
  configure("Ethernet6", "PortChannel30");
  // The configuration of Ethernet6 was given this channel and is not changed here, which makes it
  // the orphan that `listPorts` shows.
  channels->intfConfigDel(IntfId("PortChannel30"));

  Kiv::Ptr<Kiv::Entity> const roots[] = {channels, portOwner, ports, status, members, lacp};
  for (auto const& root : roots) connection.attach(root);
  // This little fits in the output at once. Records keep their order, so the name arrives last.
  connection.flush();
  // Must stay after the flush. Set earlier, the name could reach the peer before the directories
  // and `portsHaveArrived` would answer too soon.
  lacp->lacpAgentNameIs("lag-demo");
}

bool portsHaveArrived(Demuxer const& connection) {
  auto const lacp = connection.replica<Lacp::LacpStatus>("lacp");
  // The replica may not exist yet, or may exist with its name still empty; both mean that the peer
  // has to wait longer.
  return lacp && !lacp->lacpAgentName().empty();
}

void listPorts(Demuxer const& connection, std::ostream& out) {
  out << "Listed the other process's ports, as a command line would\n";
  for (auto const& [which, filter] :
       {std::pair("active", Lag::filterOnActive), {"inactive", Lag::filterOnInactive}}) {
    out << "  " << which << " in " << listedChannel << ':';
    auto const no = handleOf(false);
    // The arguments go by position. The port is the key of "portList", so the value is ignored.
    ask(connection, "channelPorts", {handleOf(IntfId(listedChannel)), no, handleOf(filter), no},
        "portList", [&](auto port, auto) { out << ' ' << Kiv::valueOf<IntfId>(port); });
    out << '\n';
  }
  // Here the key is the channel and the value is the port. With what `publishPorts` sets up, the
  // line names PortChannel30 and Ethernet6.
  ask(connection, "lacpOrphanPorts", {}, "portMap", [&](auto channel, auto port) {
    out << "  orphan of the deleted " << Kiv::valueOf<IntfId>(channel) << ": "
        << Kiv::valueOf<IntfId>(port) << '\n';
  });
}

}  // namespace Demo
