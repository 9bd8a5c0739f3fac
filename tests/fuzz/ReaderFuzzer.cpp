// Any bytes from a peer give a framework exception or a valid change: never a crash, a hang, or an
// allocation that a length in them has sized.
//
// The peer can create a replica of any logged type, and write to what the reader has attached.

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "Inputs.h"

namespace {

using namespace Kiv;
using namespace Kiv::NboAttrLog;
using Flags = Demuxer::Flags;

/// Any other exception is one that no check meant to raise.
void acceptFrameworkException(std::string_view where, std::exception_ptr const& exception) {
  try {
    std::rethrow_exception(exception);
  } catch (Exception const&) {
  } catch (std::exception const& error) {
    std::cerr << where << ": " << error.what() << "\n";
    std::abort();
  }
}

/// If this never ends, the fuzzer's time limit says so.
void discardOutput(Demuxer& demuxer) {
  while (demuxer.hasOutput()) {
    demuxer.flush();
    demuxer.out()->consume(demuxer.out()->pending().size());
  }
}

}  // namespace

// A peer can make entities refer to each other, and counted references never free those.
extern "C" char const* __asan_default_options() { return "detect_leaks=0"; }

extern "C" int LLVMFuzzerTestOneInput(U8 const* data, std::size_t size) {
  Fuzz::ReaderSetup setup;
  if (size < sizeof setup) return 0;
  std::memcpy(&setup, data, sizeof setup);
  auto const option = [&setup](unsigned bit) { return (setup.options >> bit & 1) != 0; };
  exceptionReporterIs(acceptFrameworkException);

  Support::Random random(setup.seed);
  Support::RandomModel own(random, setup.subjectType());
  Demuxer reader(option(0) ? Role::initiator : Role::acceptor, "fuzzer", option(1) ? 40 : 65536);
  if (option(2)) reader.replicaFlagsIs(Flags::readOnlyCopy);
  for (Ptr<Entity> const& root : own.roots()) {
    if (option(3)) reader.replicaIs(root);
    if (option(4)) reader.attach(root, option(5) ? Flags::readOnlyPeer : 0);
  }
  for (int count = 0; count < setup.seed % 16; ++count) own.change();
  reader.flush();

  for (Bytes rest(data + sizeof setup, data + size); !rest.empty();) {
    Bytes const chunk = rest.first(std::min<std::size_t>(rest.size(), setup.chunk + 1));
    rest = rest.subspan(chunk.size());
    reader.receive(chunk);
    if (option(6)) own.change();
    if (option(7)) discardOutput(reader);
  }
  discardOutput(reader);

  // Whatever the peer has built must be fit to be sent on.
  Demuxer relay(Role::initiator);
  for (Ptr<Entity> const& replica : reader.replicas()) relay.attach(replica);
  discardOutput(relay);
  return 0;
}
