// Any bytes from a peer give a framework exception or a valid change: never a crash, a hang, or an
// allocation that a length in them has sized.
//
// The peer can create a replica of any logged type, and write to what the reader has attached.

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>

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

using Plan = Support::RandomModel::Plan;

/// How the reader makes its own roots for a subject and a seed, found on the first input that has
/// them. Every input makes them from the plan, so that none depends on what ran before it.
std::shared_ptr<Plan const> planFor(Fuzz::ReaderSetup const& setup) {
  static std::map<std::pair<KivType const*, U8>, std::shared_ptr<Plan const>> plans;
  auto const [at, isNew] = plans.try_emplace({&setup.subjectType(), setup.seed});
  if (isNew) {
    at->second = Support::RandomModel::plan(Support::Random(setup.seed), setup.subjectType());
  }
  return at->second;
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

  // Roots that the reader neither expects nor attaches are out of the peer's reach, and so are
  // their changes: without them the reader does just what it would do with them.
  Support::Random random(setup.seed);
  std::optional<Support::RandomModel> own;
  if (option(3) || option(4)) {
    if (auto const plan = planFor(setup)) {
      own.emplace(random, *plan);
    } else {
      own.emplace(random, setup.subjectType());
    }
  }
  auto const change = [&own] {
    if (own) own->change();
  };

  Demuxer reader(option(0) ? Role::initiator : Role::acceptor, "fuzzer", option(1) ? 40 : 65536);
  if (option(2)) reader.replicaFlagsIs(Flags::readOnlyCopy);
  for (Ptr<Entity> const& root : own ? own->roots() : std::span<Ptr<Entity> const>()) {
    if (option(3)) reader.replicaIs(root);
    if (option(4)) reader.attach(root, option(5) ? Flags::readOnlyPeer : 0);
  }
  for (int count = 0; count < setup.seed % 16; ++count) change();
  reader.flush();

  for (auto const& [chunk, changeAfter] : setup.chunksOf({data + sizeof setup, data + size})) {
    reader.receive(chunk);
    if (option(6) && changeAfter) change();
    if (option(7)) discardOutput(reader);
  }
  discardOutput(reader);

  // Whatever the peer has built must be fit to be sent on.
  Demuxer relay(Role::initiator);
  for (Ptr<Entity> const& replica : reader.replicas()) relay.attach(replica);
  discardOutput(relay);
  return 0;
}
