/*
 * Drives the state machine that copies configured port channels and their ports into the status,
 * and checks what ends up there. The parent creates and deletes the status records and keeps a
 * child for each channel, which compares one configuration entry with one record and copies the
 * differences. With an activity, the parent's reactions to later changes wait for run(), while the
 * children it makes react at once. Most tests use the Programming fixture, change the
 * configuration around start(), and compare the text from programmed().
 */
#include <Kiv/Trace.h>
#include <Lag/HwLagProgSm.h>

#include "support/Link.h"
#include "support/Outcome.h"

namespace {

namespace Hw = Hardware::Lag;
using Kiv::argumentList;
using Kiv::handleOf;
using Kiv::Ptr;
using testing::ElementsAre;
using testing::IsEmpty;
using namespace Support;

TEST(LagProgDefaultSm, ProgramsTheMembersOfAReplicatedConfiguration) {
  Reports reports;
  Link link;
  auto const config = Hw::configFactory("config");
  // The machine is built on this object before the link knows it, so the members can reach the
  // status through replication alone.
  auto const replica = Hw::configFactory("config");
  auto const status = Hw::statusFactory("status");
  auto const machine = Hw::lagProgDefaultSmFactory(nullptr, replica, status);
  link.near.attach(config);
  link.far.replicaIs(replica);

  Hw::PortProgType const member(port(1), true, false);
  config->initialMemberIs(channel(1))->memberIs(member);
  link.drain();
  ASSERT_TRUE(status->programmedMember(channel(1)));
  EXPECT_EQ(status->programmedMember(channel(1))->member(port(1)), member);

  config->initialMemberDel(channel(1));
  link.drain();
  EXPECT_EQ(status->programmedMemberCount(), 0U);
}

/// Runs its action on the first change that it hears of.
struct Once : Kiv::Entity::NotifieeConst {
  explicit Once(std::function<void()> action) : action(std::move(action)) {}
  void kivOnChange(Kiv::Attribute const&, void const*) override {
    // Emptying the action before the call keeps a change that the action itself makes from running
    // it again, and lets a test see afterwards that it has run.
    if (auto const run = std::exchange(action, nullptr)) run();
  }
  std::function<void()> action;
};

/// Port-channel 1 is configured with ports 1 and 2, and there is no machine yet.
struct Programming : testing::Test {
  Programming() {
    desire(config, 1, {1, 2});
    Kiv::traceLevelsIs("LagProgSm", Kiv::allTraceLevels);
    Kiv::traceSinkIs([this](Kiv::TraceRecord const& record) {
      EXPECT_EQ(record.location.file, "src-includes/Lag/HwLagProgSm");
      traces.push_back(Kiv::concatenate(std::to_string(record.level), " ",
                                        std::to_string(record.location.line), " ",
                                        record.location.function, ": ", record.message));
      // The 80 that rescans() counts is the line traced by handleLag() without a key, as the
      // expected traces further down show.
      lines.push_back(record.location.line);
    });
  }
  ~Programming() override {
    // The sink captures this, so it has to be removed before the fixture goes away.
    Kiv::traceLevelsIs("LagProgSm", 0);
    Kiv::traceSinkIs(nullptr);
  }

  // Building the machine reconciles at once, even with an activity; passing null makes later
  // changes take effect immediately too.
  void start(Ptr<Kiv::ActivityConfig> const& on = nullptr) {
    machine = Hw::lagProgDefaultSmFactory(on, config, status);
  }

  static Ptr<Hw::InitialMember> desire(Ptr<Hw::Config> const& in, unsigned lag,
                                       std::initializer_list<unsigned> ports) {
    auto const record = in->initialMemberIs(channel(lag));
    // Ports are added to those the entry already has, so repeated calls for one channel
    // accumulate.
    for (unsigned const number : ports) record->memberIs({port(number), true, false});
    return record;
  }

  /// The status, as in "1:12 2:" for port-channel 1 with ports 1 and 2, and an empty one.
  std::string programmed() const {
    std::string text;
    // Channels and ports above 9 would be left out silently, so tests have to stay within one
    // digit.
    for (unsigned lag = 1; lag <= 9; ++lag) {
      auto const record = status->programmedMember(channel(lag));
      if (!record) continue;
      text += (text.empty() ? "" : " ") + std::to_string(lag) + ":";
      for (unsigned number = 1; number <= 9; ++number) {
        if (record->memberHas(port(number))) text += std::to_string(number);
      }
    }
    return text;
  }

  /// The number of full rescans of the configuration since the last call.
  long rescans() { return std::ranges::count(std::exchange(lines, {}), 80); }
  Ptr<Hw::PortProgDefaultSm> child(unsigned lag) {
    return machine->portProgDefaultSm(channel(lag));
  }
  // Creates the record if there is none, unlike the lookup in programmed(), so a bare call can
  // plant a stray one.
  Ptr<Hw::ProgrammedMember> record(unsigned lag) {
    return status->programmedMemberIs(channel(lag));
  }

  Reports reports;
  std::vector<std::string> traces;
  std::vector<int> lines;
  Ptr<Kiv::ActivityConfig> activity = Kiv::make<Kiv::ActivityConfig>();
  Ptr<Hw::Config> config = Hw::configFactory("config");
  Ptr<Hw::Status> status = Hw::statusFactory("status");
  // Declared last and therefore destroyed first, while the configuration and the status still
  // exist.
  Ptr<Hw::LagProgDefaultSm> machine;
};

TEST_F(Programming, StartsByReconcilingWhatIsThereWithoutTouchingEqualMembers) {
  desire(config, 2, {});
  // Port 1 gets the very value that desire() wrote, while port 9 and channel 3 are not configured.
  // The machine must drop channel 3 and add 2, drop port 9 and add port 2, and stay silent about
  // port 1.
  record(1)->memberIs({port(1), true, false});
  record(1)->memberIs({port(9), true, true});
  record(3);
  auto const lags = observe<Changes>(status);
  auto const members = observe<Changes>(record(1));
  start(activity);
  EXPECT_EQ(programmed(), "1:12 2:");
  EXPECT_THAT(lags->take(),
              ElementsAre("programmedMember['PortChannel3']", "programmedMember['PortChannel2']"));
  EXPECT_THAT(members->take(), ElementsAre("member['Ethernet9']", "member['Ethernet2']"));
}

TEST_F(Programming, FollowsEachChangeUntilTheMachineIsGone) {
  start();
  auto const desired = desire(config, 2, {3, 4});
  desired->memberIs({port(3), false, true});
  desired->memberDel(port(4));
  EXPECT_EQ(record(2)->member(port(3)), desired->member(port(3)));

  auto const withdrawn = record(1);
  // The observer runs while the record is being deleted and must still find the child: the record
  // goes first, the child after it.
  auto const order = observe<Once>(status, [&] { EXPECT_TRUE(child(1)); });
  config->initialMemberDel(channel(1));
  EXPECT_FALSE(child(1));
  // The record is withdrawn whole, without its ports being deleted one by one.
  EXPECT_EQ(withdrawn->memberCount(), 2U);

  machine = nullptr;
  desire(config, 2, {5});
  desire(config, 3, {6});
  EXPECT_EQ(programmed(), "2:3");
}

TEST_F(Programming, TracesEachHandlerAndEachAction) {
  config->initialMember(channel(1))->memberDel(port(2));
  start();
  // An uninitialized parent traces the call but goes through no keys. The child is not affected
  // and still handles the deletion of port 1.
  machine->initializedIs(false);
  machine->handleLag();
  config->initialMember(channel(1))->memberDel(port(1));
  std::string const lagSm = "void Hardware::Lag::LagProgDefaultSm::";
  std::string const portSm = "void Hardware::Lag::PortProgDefaultSm::";
  // An entry is level, line, function and message. Handlers trace at level 8 and changes to the
  // record at 9, and a start runs from the parent's full scan to one key, then the same way in the
  // child.
  std::vector<std::string> const expected = {
      "8 101 handleInitialized: " + lagSm + "handleInitialized()",
      "8 80 handleLag: " + lagSm + "handleLag() initialized is 1",
      "8 55 handleLag: " + lagSm + "handleLag(Quilm::IntfId) for lagIntfId PortChannel1",
      "8 48 handleInitialized: " + portSm + "handleInitialized()",
      "8 30 handleIntf: " + portSm + "handleIntf() initialized is 1",
      "8 12 handleIntf: " + portSm + "handleIntf(Quilm::IntfId) for intf Ethernet1",
      "9 20 handleIntf: Adding Ethernet1 to programmedMember. C=1 D=0",
      "8 80 handleLag: " + lagSm + "handleLag() initialized is 0",
      "8 12 handleIntf: " + portSm + "handleIntf(Quilm::IntfId) for intf Ethernet1",
      "9 23 handleIntf: Deleting Ethernet1 from programmedMember",
  };
  EXPECT_EQ(traces, expected);
}

TEST_F(Programming, ActivityHandlesOneKeyAsSuchAndAnyMoreAsOneRescan) {
  start(activity);
  // A single pending notification is handled by its key, and from two on a rescan replaces the
  // keys. In eight bits 256 and 257 would read as 0 and 1, so these rows show that the count does
  // not wrap there.
  for (int const notifications : {1, 2, 256, 257}) {
    config->initialMemberDel(channel(2));
    activity->run();
    // Discards what the clean-up above traced, so that the count covers the next run alone.
    rescans();
    desire(config, 2, {3});
    for (int more = 1; more < notifications; ++more) config->initialMemberNotify(channel(1));
    EXPECT_EQ(programmed(), "1:12");
    activity->run();
    EXPECT_EQ(programmed(), "1:12 2:3");
    EXPECT_EQ(rescans(), notifications == 1 ? 0 : 1);
  }
  // The children have no activity.
  desire(config, 1, {4});
  EXPECT_EQ(programmed(), "1:124 2:3");
}

TEST_F(Programming, DeferredKeySurvivesAChangeOfActivity) {
  start(activity);
  desire(config, 2, {3});
  auto const next = Kiv::make<Kiv::ActivityConfig>();
  machine->kivFwkActivityIs(next);
  // The pending key has moved to the new activity, so running the old one changes nothing.
  activity->run();
  EXPECT_EQ(programmed(), "1:12");
  next->run();
  EXPECT_EQ(programmed(), "1:12 2:3");
  EXPECT_FALSE(child(1)->kivFwkActivity());

  config->initialMemberDel(channel(1));
  // Taking the activity away handles the pending deletion within this call.
  machine->kivFwkActivityIs(nullptr);
  EXPECT_EQ(programmed(), "2:3");
}

TEST_F(Programming, PauseReachesTheChildrenAndZombieDoesNot) {
  start(activity);
  // Changes made during the pause are lost, not queued: port 3 and channel 2 are still missing at
  // the end.
  machine->hasNotificationActiveIs(false);
  desire(config, 1, {3});
  desire(config, 2, {});
  machine->hasNotificationActiveIs(true);
  EXPECT_FALSE(activity->hasPendingNotifications());

  desire(config, 3, {});
  // This discards the pending key of channel 3. Had it stayed, it would later make two
  // notifications together with channel 4, and the resulting rescan would bring in channels 2 and
  // 3.
  machine->kivDoZombieReactors(true);
  activity->run();
  desire(config, 1, {4});
  EXPECT_EQ(programmed(), "1:124");

  machine->kivDoZombieReactors(false);
  desire(config, 4, {});
  activity->run();
  EXPECT_EQ(programmed(), "1:124 4:");
}

TEST_F(Programming, ZombieDoesNotRegisterAgainUntilItIsRevived) {
  start();
  machine->kivDoZombieReactors(true);
  auto const other = Hw::configFactory("other");
  // The null in between makes the last assignment a real change again, and still neither it nor a
  // pause and resume may register the machine.
  for (auto const& input : {other, Ptr<Hw::Config>(), other}) {
    machine->hwLagConfigIs(input);
    machine->hasNotificationActiveIs(false);
    machine->hasNotificationActiveIs(true);
    EXPECT_EQ(config->notifieeCount() + other->notifieeCount(), 0U);
  }
  EXPECT_EQ(programmed(), "1:12");
  machine->kivDoZombieReactors(false);
  // Revival registers on the input set meanwhile but does not rescan, so channel 1 stays although
  // this configuration lacks it.
  desire(other, 2, {3});
  EXPECT_EQ(programmed(), "1:12 2:3");
}

TEST_F(Programming, PortChannelRecreatedBeforeTheActivityRunsIsFollowedWithoutFlapping) {
  start(activity);
  auto const members = observe<Changes>(record(1));
  // Held so that a child which was replaced but not detached would stay alive, and its reaction to
  // the dead entry below would show.
  auto const oldChild = child(1);
  auto const dead = config->initialMemberDel(channel(1));
  desire(config, 1, {2, 3});
  activity->run();
  EXPECT_THAT(members->take(), ElementsAre("member['Ethernet1']", "member['Ethernet3']"));
  dead->memberDelAll();
  desire(config, 1, {4});
  EXPECT_EQ(programmed(), "1:234");
}

TEST_F(Programming, AnotherConfigurationTakesOverWithOneRescanAndWithoutFlapping) {
  desire(config, 2, {});
  start();
  rescans();
  // Setting the same configuration again must not rescan; the count of 1 below spans this call as
  // well.
  machine->hwLagConfigIs(config);
  auto const members = observe<Changes>(record(1));
  auto const other = Hw::configFactory("other");
  desire(other, 1, {1, 2});
  machine->hwLagConfigIs(other);
  EXPECT_EQ(rescans(), 1);
  EXPECT_THAT(members->take(), IsEmpty());
  desire(config, 1, {3});
  desire(other, 1, {4});
  EXPECT_EQ(programmed(), "1:124");
}

TEST_F(Programming, RecordThatAnOutsiderDeletedIsReplacedAndNotWrittenAgain) {
  start();
  auto const dead = status->programmedMemberDel(channel(1));
  desire(config, 1, {3});
  EXPECT_EQ(programmed(), "1:123");
  EXPECT_FALSE(dead->memberHas(port(3)));

  status->programmedMemberDel(channel(1));
  // Handling the key by hand restores the record with all its ports, although the configuration
  // has not changed.
  machine->handleLag(channel(1));
  EXPECT_EQ(programmed(), "1:123");
}

TEST_F(Programming, ChildGoesWhenEntryAndRecordHaveBothGone) {
  start(activity);
  config->initialMemberDel(channel(1));
  status->programmedMemberDel(channel(1));
  // This second notification turns the run into a rescan. Channel 1 is by then in neither the
  // configuration nor the status, so the child itself has to lead the machine to it.
  desire(config, 2, {});
  activity->run();
  EXPECT_FALSE(child(1));
}

TEST_F(Programming, ChildThatACallerInstalledIsLeftAloneAndStaysUnderItsFirstKey) {
  start();
  machine->portProgDefaultSmDel(channel(1));
  auto const input = Hw::initialMemberFactory(channel(1));
  auto const installed = machine->portProgDefaultSmIs(nullptr, input, record(1));
  // The child now reads an entry of channel 2 but still writes the record of channel 1, hence
  // "1:7" below. The rescan must not give it the configured input back.
  installed->initialMemberIs(desire(Hw::configFactory("other"), 2, {7}));
  machine->handleLag();
  EXPECT_EQ(installed->lagIntfId(), channel(2));
  EXPECT_EQ(child(1), installed);
  EXPECT_EQ(programmed(), "1:7");
  config->initialMemberDel(channel(1));
  EXPECT_EQ(machine->portProgDefaultSmCount(), 0U);
}

TEST_F(Programming, AskingForAChildWithOtherInputsIsRefusedThoughItTakesTheActivity) {
  start();
  auto const desired = config->initialMember(channel(1));
  EXPECT_EQ(machine->portProgDefaultSmIs(nullptr, desired, record(1)), child(1));
  std::string const head =
      "Reinstantiating the pointer interface where constructor parameter attribute ";
  auto const stranger = Hw::initialMemberFactory(channel(1));
  // The key is the same but the object is not, and that is enough for a refusal. Both inputs
  // differ here, and the message names the first.
  EXPECT_THAT(
      [&] { machine->portProgDefaultSmIs(activity, stranger, nullptr); },
      raises<Kiv::NameInUseException>(
          head + "_initialMember has a different value of Entity('PortChannel1') than the current "
                 "value of Entity('config/initialMember/PortChannel1') not allowed"));
  EXPECT_EQ(child(1)->kivFwkActivity(), activity);
  EXPECT_THAT([&] { machine->portProgDefaultSmIs(nullptr, desired, nullptr); },
              raises<Kiv::NameInUseException>(
                  head + "_programmedMember has a different value of None than the current value "
                         "of Entity('status/programmedMember/PortChannel1') not allowed"));
}

TEST_F(Programming, EndsUpRightWhateverAnObserverDoesWhileAPortChannelIsBeingAdded) {
  // Each row pairs an action with the status expected after a single run. The lambdas reach the
  // fixture's members through this, so they act on the objects of the current round. In the last
  // row the handler still finishes both ports after the machine has been let go.
  std::pair<std::function<void()>, char const*> const rows[] = {
      {[&] { config->initialMemberDel(channel(1)); }, ""},
      {[&] { config->initialMemberDel(channel(1)), desire(config, 1, {3}); }, "1:3"},
      {[&] { config->initialMember(channel(1))->memberDelAll(), desire(config, 1, {4}); }, "1:4"},
      {[&] { status->programmedMemberDel(channel(1)); }, "1:12"},
      {[&] { machine->handleLag(); }, "1:12"},
      {[&] { machine->hwLagConfigIs(Hw::configFactory("empty")); }, ""},
      {[&] { machine = nullptr; }, "1:12"},
  };
  // The observer strikes when the record is created, or when the new child copies its first member.
  for (bool const inChild : {false, true}) {
    for (auto const& row : rows) {
      SCOPED_TRACE(testing::Message() << "row " << &row - rows << ", in child " << inChild);
      // The previous machine lives until start() has assigned over it, so each round needs its own
      // objects to keep it out of the result.
      config = Hw::configFactory("config");
      status = Hw::statusFactory("status");
      start(activity);
      desire(config, 1, {1, 2});
      // For the child case record(1) creates the record beforehand, so the first change heard is a
      // port being copied.
      auto const observer =
          inChild ? observe<Once>(record(1), row.first) : observe<Once>(status, row.first);
      activity->run();
      // Without this check a row could pass although its action had not run.
      EXPECT_FALSE(observer->action);
      EXPECT_EQ(programmed(), row.second);
      if (!machine) continue;
      EXPECT_EQ(machine->portProgDefaultSmCount(), status->programmedMemberCount());
      if (!child(1)) continue;
      // No run is needed, since the child must be following the current entry and writing the
      // current record: the second row gives "1:39".
      desire(config, 1, {9});
      EXPECT_EQ(programmed(), row.second + std::string("9"));
    }
  }
}

TEST_F(Programming, MissingInputCountsAsEmptyAndMissingOutputAsNothingToDo) {
  start();
  // Removing the configuration ends the following but withdraws nothing until the next rescan.
  EXPECT_EQ(machine->hwLagConfigDel(), config);
  desire(config, 2, {});
  EXPECT_EQ(programmed(), "1:12");
  // A child without an input wants no ports, so it empties the record it is given and has no
  // channel to name.
  EXPECT_EQ(Hw::portProgDefaultSmFactory(nullptr, nullptr, record(1))->lagIntfId(),
            Quilm::IntfId());
  EXPECT_EQ(programmed(), "1:");
  machine->handleLag();
  EXPECT_EQ(programmed(), "");

  machine = Hw::lagProgDefaultSmFactory(nullptr, config, nullptr);
  // With no status there is no record to pass, and the rescan below must leave such a child in
  // place.
  auto const installed =
      machine->portProgDefaultSmIs(nullptr, config->initialMember(channel(1)), nullptr);
  desire(config, 1, {3});
  machine->handleLag();
  EXPECT_EQ(child(1), installed);
}

TEST_F(Programming, MachineIsBuiltAndDrivenThroughReflection) {
  auto const* const type = Hw::LagProgDefaultSm::_fwkType();
  // The constructor takes activity, configuration and status, so two arguments are too few and
  // four too many.
  EXPECT_EQ(constructed(type, {nullptr, handleOf(config)}), "type: hwLagStatus");
  EXPECT_EQ(constructed(type, {nullptr, nullptr, nullptr, nullptr}),
            "unknown argument: LagProgDefaultSm");
  Handle const handle = type->genericIf(
      argumentList({handleOf(activity), handleOf(config), handleOf(status)}).ptr(), true);
  machine = Kiv::valueOf<Ptr<Hw::LagProgDefaultSm>>(handle);
  desire(config, 2, {3});
  auto const key = handleOf(channel(2));
  // These are the inputs the child already has, so setting it returns that child and is not
  // refused.
  auto const inputs =
      argumentList({nullptr, handleOf(config->initialMember(channel(1))), handleOf(record(1))});
  // A key for handleLag has to come in a list of exactly one; a bare key, an empty list and two
  // keys each fail differently. The last step succeeds but programs nothing, because initialized
  // has just been cleared.
  expectSteps(
      handle,
      {
          {"hwLagConfig", Op::get, {}, {}, "const Entity('config')"},
          {"hwLagStatus", Op::get, {}, {}, "Entity('status')"},
          {"hwLagConfig", Op::set, {}, {}, "unsupported: hwLagConfig 128"},
          {"hwLagStatus", Op::set, {}, {}, "unsupported: hwLagStatus 128"},
          {"portProgDefaultSm", Op::set, {}, inputs, textOf(handleOf(child(1)))},
          {"portProgDefaultSm", Op::set, {}, argumentList({Handle()}), "type: initialMember"},
          {"portProgDefaultSm", Op::del, key, {}, "null"},
          {"handleLag", Op::get, key, {}, "type: Kiv::GenericIf::List_"},
          {"handleLag", Op::get, argumentList({}), {}, "type: lagIntfId"},
          {"handleLag", Op::get, argumentList({key, key}), {}, "unknown argument: handleLag"},
          {"handleLag", Op::set, argumentList({key}), {}, "unsupported: handleLag 128"},
          {"initialized", Op::set, {}, handleOf(false), "null"},
          {"handleLag", Op::get, argumentList({key}), {}, "null"},
      });
  EXPECT_EQ(programmed(), "1:12");
  // The constant handle refuses to set the field but still runs methods. handleInitialized rescans
  // without waiting for the activity, and that brings in channel 2.
  expectSteps(handleOf(machine, true),
              {
                  {"initialized", Op::set, {}, handleOf(true), refusedAsConstant},
                  {"handleInitialized", Op::get, argumentList({}), {}, "null"},
                  {"portProgDefaultSm", Op::has, key, {}, "const True"},
              });
  EXPECT_EQ(programmed(), "1:12 2:3");
}

}  // namespace
