// The handlers of the default programming machines.
//
// Every call that changes an entity runs that entity's observers, which may change the inputs or
// call these handlers again. So nothing that was looked up before such a call is trusted after it.

#include <Kiv/Trace.h>
#include <Lag/HwLagProgSm.h>

namespace Hardware::Lag {
namespace {

constexpr unsigned entryLevel = 8;
constexpr unsigned actionLevel = 9;

Kiv::TraceHandle const& _defaultTraceHandle() {
  static Kiv::TraceHandle const handle("LagProgSm");
  return handle;
}

constexpr Kiv::Tracer trace{_defaultTraceHandle, "src-includes/Lag/HwLagProgSm"};

}  // namespace

Quilm::IntfId PortProgDefaultSm::kivKeyFor(Kiv::Ptr<Kiv::ActivityConfig> const&,
                                           Kiv::Ptr<InitialMember const> const& initialMember,
                                           Kiv::Ptr<ProgrammedMember> const&) {
  return initialMember ? initialMember->lagIntfId() : Quilm::IntfId();
}

Quilm::IntfId PortProgDefaultSm::lagIntfId() const {
  return kivKeyFor(nullptr, initialMember(), nullptr);
}

void PortProgDefaultSm::handleIntf(Quilm::IntfId intfId) {
  trace(entryLevel, 12, "handleIntf",
        "void Hardware::Lag::PortProgDefaultSm::handleIntf(Quilm::IntfId)", " for intf ", intfId);
  if (!initialized_ || !programmedMember_) return;
  Kiv::KeepAlive const self(this);

  // Someone has taken the record out of the status. The maker replaces it, and this machine too.
  if (!programmedMember_->parent()) {
    if (auto const maker = maker_.lock()) {
      (*maker)->handleLag(programmedMember_->lagIntfId());
      if (maker_.expired()) return;
    }
  }

  Kiv::Ptr<InitialMember const> const desired = initialMember();
  if (auto const found = desired ? desired->kivMember(intfId) : nullptr) {
    PortProgType const member = found->value();
    trace(actionLevel, 20, "handleIntf", "Adding ", intfId, " to programmedMember. ",
          "C=", member.collecting(), " D=", member.distributing());
    programmedMember_->memberIs(member);
  } else {
    trace(actionLevel, 23, "handleIntf", "Deleting ", intfId, " from programmedMember");
    programmedMember_->memberDel(intfId);
  }
}

void PortProgDefaultSm::handleIntf() {
  trace(entryLevel, 30, "handleIntf", "void Hardware::Lag::PortProgDefaultSm::handleIntf()",
        " initialized is ", initialized_);
  if (!initialized_) return;
  Kiv::KeepAlive const self(this);
  if (programmedMember_) {
    for (auto const& member : programmedMember_->memberIterator()) handleIntf(member.key());
  }
  if (auto const desired = initialMember()) {
    for (auto const& member : desired->memberIterator()) handleIntf(member.key());
  }
}

void PortProgDefaultSm::handleInitialized() {
  trace(entryLevel, 48, "handleInitialized",
        "void Hardware::Lag::PortProgDefaultSm::handleInitialized()");
  initializedIs(true);
  handleIntf();
}

void LagProgDefaultSm::handleLag(Quilm::IntfId lagIntfId) {
  trace(entryLevel, 55, "handleLag",
        "void Hardware::Lag::LagProgDefaultSm::handleLag(Quilm::IntfId)", " for lagIntfId ",
        lagIntfId);
  Kiv::KeepAlive const self(this);
  // Three steps suffice unless an observer undoes them, and one that always does must not hang us.
  constexpr int mostSteps = 16;
  for (int step = 0; step < mostSteps && initialized_ && stepLag(lagIntfId); ++step) {
  }
}

bool LagProgDefaultSm::stepLag(Quilm::IntfId lagIntfId) {
  Kiv::Ptr<Config const> const config = hwLagConfig();
  auto const desired = config ? config->initialMember(lagIntfId) : nullptr;
  auto const record = hwLagStatus_ ? hwLagStatus_->programmedMember(lagIntfId) : nullptr;
  auto const child = portProgDefaultSm(lagIntfId);
  // A child that is dropped may live on in a caller's hands, or further up the stack.
  auto const dropChild = [&] {
    if (!child) return;
    if (child->maker_.lock() == self_) child->kivDoZombieReactors(true);
    child->maker_.reset();
    portProgDefaultSmDel(lagIntfId);
  };

  if (!desired) {
    if (record) {
      hwLagStatus_->programmedMemberDel(lagIntfId);
    } else {
      dropChild();
    }
    return record || child;
  }
  if (!hwLagStatus_) return false;
  if (!record) {
    hwLagStatus_->programmedMemberIs(lagIntfId);
    return true;
  }
  if (child) {
    bool const stale = child->maker_.lock() == self_ &&
                       (child->initialMember() != desired || child->programmedMember_ != record);
    if (stale) dropChild();
    return stale;
  }
  // Its constructor reconciles the record, so members that are equal already do not flap.
  Kiv::Ptr<PortProgDefaultSm> const made = portProgDefaultSmIs(nullptr, desired, record);
  made->maker_ = self_;
  return true;
}

void LagProgDefaultSm::handleLag() {
  trace(entryLevel, 80, "handleLag", "void Hardware::Lag::LagProgDefaultSm::handleLag()",
        " initialized is ", initialized_);
  if (!initialized_) return;
  Kiv::KeepAlive const self(this);
  if (hwLagStatus_) {
    for (auto const& record : hwLagStatus_->programmedMemberIterator()) handleLag(record.key());
  }
  Kiv::Ptr<Config const> const config = hwLagConfig();
  if (config) {
    for (auto const& desired : config->initialMemberIterator()) handleLag(desired.key());
  }
  // Neither walk reaches a child whose entry and record have both gone.
  for (auto const& child : portProgDefaultSmIterator()) {
    bool const configured = config && config->initialMemberHas(child.key());
    if (!configured && child.value()->maker_.lock() == self_) handleLag(child.key());
  }
}

void LagProgDefaultSm::handleInitialized() {
  trace(entryLevel, 101, "handleInitialized",
        "void Hardware::Lag::LagProgDefaultSm::handleInitialized()");
  initializedIs(true);
  handleLag();
}

}  // namespace Hardware::Lag
