// Each kind of attribute once, through a handle.

#include <Kiv/reflection/DataTypes.h>
#include <Lag/HwLag.h>

#include "support/Outcome.h"

namespace {

namespace Hw = Hardware::Lag;
using Kiv::argumentList;
using Kiv::handleOf;
using Kiv::Ptr;
using testing::ElementsAre;
using testing::IsEmpty;
using namespace Support;

// Operations check the exact type of a key, so a name has to be wrapped as a Kiv::Name. A String8
// with the same text would be refused with a type error, as the step with "type: String8" further
// down shows for an interface key.
Handle nameHandle(char const* name) { return handleOf(Kiv::Name(name)); }

// Two types of this test's own, the second of which declares a name of the first again.
extern Kiv::TypeDescriptor const shadowedType;
// Declared ahead of their definitions because the tables and the descriptors point at each other:
// an attribute holds the address of its owner, and the owner refers to the table of its
// attributes.
extern Kiv::TypeDescriptor const shadowingType;

// Takes no more than the address of the owner, so it can run at compile time while the owner's
// descriptor is only declared. That is what lets the tables below be constinit.
constexpr Kiv::Attribute constantOf(Kiv::AttributeId id, std::string_view name,
                                    Kiv::TypeDescriptor const& owner) {
  return {.id = id,
          .name = name,
          .kind = Kiv::AttributeKind::constant,
          .owner = &owner,
          .value = &Kiv::dataTypeOf<Kiv::U32>};
}

// The ids run from 2 to 5 over both types without a repeat, so the id of a found attribute tells
// which declaration was hit: "depth" is 3 here and 4 in the shadowing type.
constinit Kiv::Attribute const shadowedAttributes[] = {constantOf(2, "width", shadowedType),
                                                       constantOf(3, "depth", shadowedType)};
constinit Kiv::TypeDescriptor const shadowedType = {
    .fullName = "ReflectionTest::Shadowed",
    .kind = Kiv::TypeKind::value,
    .attributes = shadowedAttributes,
};
constinit Kiv::Attribute const shadowingAttributes[] = {constantOf(4, "depth", shadowingType),
                                                        constantOf(5, "height", shadowingType)};
// The link to the base is what lets a look-up of "width" on this type end at id 2 in the other
// table.
constinit Kiv::TypeDescriptor const shadowingType = {
    .fullName = "ReflectionTest::Shadowing",
    .kind = Kiv::TypeKind::value,
    .base = &shadowedType,
    .attributes = shadowingAttributes,
};

// The steps run in order on one entity, so later ones see what earlier ones left behind. Of the
// sets only the one with seven succeeds, taking the threshold from 1 to 7, which is why a single
// change is observed and why the read-only handle later reads 7.
TEST(Reflection, ScalarIsReadAndWrittenThroughItsMutator) {
  auto const group = Kiv::make<Hw::EthLagGroup>("pool");
  auto const changes = observe<Changes>(group);
  auto const seven = handleOf(7U);
  // A missing value is reported under the attribute's name, and a value of the wrong type under
  // the type that was given: true is refused for a U32 as "type: bool". An operation that the
  // attribute does not offer is reported by its number, 129 for del.
  expectSteps(handleOf(group),
              {
                  {"hwLagThreshold", Op::get, {}, {}, "1"},
                  {"hwLagThreshold", Op::set, {}, seven, "null"},
                  {"hwLagThreshold", Op::set, {}, {}, "type: hwLagThreshold"},
                  {"hwLagThreshold", Op::set, {}, handleOf(true), "type: bool"},
                  {"hwLagThreshold", Op::count, seven, {}, "bad index: hwLagThreshold"},
                  {"hwLagThreshold", Op::del, {}, {}, "unsupported: hwLagThreshold 129"},
                  {"threshold", Op::get, {}, {}, "unknown attribute: threshold"},
              });
  EXPECT_THAT(changes->take(), ElementsAre("hwLagThreshold"));
  // The one successful get counts as one read; neither the sets nor the refused steps add to it.
  // The check has to stay ahead of the read-only handle's steps, which read the same entity again.
  EXPECT_EQ(group->readCount(), 1U);

  // The clone is used in place of the handle it came from, which shows that being read-only is
  // carried over to a clone.
  Handle const constant = handleOf(group, true)->clone();
  expectSteps(constant, {
                            {"hwLagThreshold", Op::get, {}, {}, "const 7"},
                            {"name", Op::get, {}, {}, "const 'pool'"},
                            {"hwLagThreshold", Op::set, {}, seven, refusedAsConstant},
                        });
  // Not 0: that is the key of an entity that a collection owns, such as this one.
  for (Kiv::AttributeId const id : {-1, 1, 257, 261}) {
    // An id without an attribute has no name to report, so the message carries the name of the
    // type instead.
    EXPECT_EQ(outcomeOf([&] {
                return constant->attributeOp({id, Op::get}, {}, {});
              }),
              "unknown attribute: EthLagGroup");
    // The same unknown ids now end in the refusal for read-only handles, so that check comes
    // before the look-up of the id.
    EXPECT_EQ(outcomeOf([&] {
                return constant->attributeOp({id, 200}, {}, {});
              }),
              refusedAsConstant);
  }
}

TEST(Reflection, TypeFindsAnAttributeByNameAndItsOwnBeforeAnInheritedOne) {
  // An id of -1 stands for no attribute found. A mere prefix such as "dept" and the empty name
  // must not match, and the base type must not see "height", which only the derived one declares.
  std::tuple<Kiv::TypeDescriptor const&, char const*, Kiv::AttributeId> const rows[] = {
      {shadowingType, "width", 2},  {shadowingType, "depth", 4}, {shadowingType, "height", 5},
      {shadowingType, "dept", -1},  {shadowingType, "", -1},     {shadowedType, "depth", 3},
      {shadowedType, "height", -1},
  };
  for (auto const& [type, name, id] : rows) {
    Kiv::Attribute const* const found = type.type()->attribute(Kiv::String8(name));
    EXPECT_EQ(found ? found->id : -1, id) << type.fullName << " " << name;
  }
}

TEST(Reflection, ReferencesAreHandedOutReadOnly) {
  auto const group = handleOf(Kiv::make<Hw::EthLagGroup>("pool"));
  auto const intf = handleOf(Kiv::make<Hw::EthPhyIntfLagGroup>("Ethernet1"));
  auto const key = nameHandle("pool");
  // The handle is writable, and still the group read through it comes back as const. The refused
  // set of an entity of the wrong type leaves the reference alone, so the get after it still
  // answers the pool. Setting null is allowed here and clears the reference.
  expectSteps(intf, {
                        {"lagGroup", Op::set, {}, group, "null"},
                        {"lagGroup", Op::set, {}, intf, "type: EthPhyIntfLagGroup"},
                        {"lagGroup", Op::get, {}, {}, "const Entity('pool')"},
                        {"lagGroup", Op::set, {}, {}, "null"},
                        {"lagGroup", Op::get, {}, {}, "null"},
                    });
  // Here lagGroup is a collection filed by the entity's own name. So a set takes no index and
  // refuses null, while a get needs the name as its index. Deleting hands back the removed entity,
  // and deleting it again answers null instead of raising an error.
  expectSteps(handleOf(Hw::configFactory("config")),
              {
                  {"lagGroup", Op::set, key, group, "bad index: lagGroup"},
                  {"lagGroup",
                   Op::set,
                   {},
                   {},
                   "range: null _lagGroup parameter to mutator for Hardware::Lag::Config::lagGroup "
                   "not allowed"},
                  {"lagGroup", Op::set, {}, group, "null"},
                  {"lagGroup", Op::get, {}, {}, "type: name"},
                  {"lagGroup", Op::get, key, {}, "const Entity('pool')"},
                  {"lagGroup", Op::del, key, {}, "const Entity('pool')"},
                  {"lagGroup", Op::del, key, {}, "null"},
              });
}

// The two collections differ in where the key comes from. A member carries its key, port(1),
// inside the value, so a set with an index is refused; an error is plain text, so a set without an
// index is refused.
TEST(Reflection, ValueCollectionsTakeTheirKeyFromTheValueOrFromTheIndex) {
  auto const key = handleOf(port(1));
  auto const member = handleOf(Hw::PortProgType(port(1), true, false));
  auto const text = handleOf(Kiv::String8("no room"));
  // An absent key reads as a default value and not as an error, for member at the start and for
  // error at the end. The version of member is 2 after one set and one deletion; the refused steps
  // in between do not count.
  expectSteps(handleOf(Hw::programmedMemberFactory(channel(1))),
              {
                  {"lagIntfId", Op::get, {}, {}, "'PortChannel1'"},
                  {"lagIntfId", Op::set, {}, key, "unsupported: lagIntfId 128"},
                  {"member", Op::get, key, {}, textOf(handleOf(Hw::PortProgType()))},
                  {"member", Op::has, key, {}, "False"},
                  {"member", Op::set, key, member, "bad index: member"},
                  {"member", Op::set, {}, {}, "type: member"},
                  {"member", Op::set, {}, member, "null"},
                  {"member", Op::has, {}, {}, "type: intfId"},
                  {"member", Op::has, text, {}, "type: String8"},
                  {"member", Op::count, {}, {}, "1"},
                  {"member", Op::del, key, {}, textOf(member)},
                  {"member", Op::version, {}, {}, "2"},
                  {"member", Op::enqueue, {}, member, "unsupported: member 130"},
                  {"error", Op::set, {}, text, "type: kiv_index"},
                  {"error", Op::set, key, {}, "type: error"},
                  {"error", Op::set, key, text, "null"},
                  {"error", Op::del, key, {}, "'no room'"},
                  {"error", Op::del, key, {}, "''"},
              });
}

TEST(Reflection, OwnedElementIsCreatedFromAnArgumentList) {
  auto const status = Hw::statusFactory("s");
  auto const key = handleOf(channel(1));
  std::string const element = "Entity('s/programmedMember/PortChannel1')";
  // The value of a set is the list of the constructor's arguments, here just the channel. An
  // index, a value that is no list, a missing or null argument and one too many are each refused,
  // and the get that follows proves that none of them left an element behind.
  expectSteps(
      handleOf(status),
      {
          {"programmedMember", Op::set, key, argumentList({key}), "bad index: programmedMember"},
          {"programmedMember", Op::set, {}, {}, "type: Kiv::GenericIf::List_"},
          {"programmedMember", Op::set, {}, key, "type: Kiv::GenericIf::List_"},
          {"programmedMember", Op::set, {}, argumentList({}), "type: lagIntfId"},
          {"programmedMember", Op::set, {}, argumentList({Handle()}), "type: lagIntfId"},
          {"programmedMember",
           Op::set,
           {},
           argumentList({key, key}),
           "unknown argument: programmedMember"},
          {"programmedMember", Op::get, key, {}, "null"},
          {"programmedMember", Op::set, {}, argumentList({key}), element},
          {"programmedMember", 5, {}, {}, "unsupported: programmedMember 5"},
      });
  expectSteps(handleOf(status, true), {{"programmedMember", Op::get, key, {}, "const " + element}});
  // The deleted element no longer has a parent, so its name shrinks from the path
  // 's/programmedMember/PortChannel1' to 'PortChannel1'.
  expectSteps(handleOf(status), {{"programmedMember", Op::del, key, {}, "Entity('PortChannel1')"}});
}

// Builds objects from a type object and a list of arguments, and expects the error to name the
// first argument that does not fit.
TEST(Reflection, TypeObjectBuildsFromJustTheConstructorsArguments) {
  auto const name = nameHandle("c");
  auto const id = handleOf(port(1));
  auto const yes = handleOf(true);
  auto const* const config = Hw::Input::Config::_fwkType();
  auto const* const value = Hw::PortProgType::_fwkType();
  // A value type can be built from no arguments at all, which gives its default, or from all of
  // them. Anything between is refused: with two of three given the error names distributing, and a
  // null in the second place counts as missing and names collecting. A surplus argument is
  // reported under the type's name.
  struct {
    Kiv::KivType const* type;
    Kiv::GenericIf::List arguments;
    std::string outcome;
  } const rows[] = {
      {config, {name}, "Entity('c')"},
      {config, {}, "type: name"},
      {config, {id}, "type: IntfId"},
      {config, {name, name}, "unknown argument: Config"},
      {Hw::EthLagGroup::_fwkType(), {name}, "type: EthLagGroup"},
      {value, {id, yes, yes}, textOf(handleOf(Hw::PortProgType(port(1), true, true)))},
      {value, {}, textOf(handleOf(Hw::PortProgType()))},
      {value, {id, Handle(), yes}, "type: collecting"},
      {value, {id, yes}, "type: distributing"},
      {value, {id, yes, yes, yes}, "unknown argument: PortProgType"},
  };
  for (auto const& row : rows) EXPECT_EQ(constructed(row.type, row.arguments), row.outcome);
  // The constructor function wants a list even for one argument, so the bare name is refused as
  // being no list.
  EXPECT_EQ(outcomeOf([&] { return Hw::Config::GenericIf_::genericIfListConstructor(name); }),
            "type: Kiv::GenericIf::List_");
}

TEST(Reflection, ValueHandleComparesAndNeverWritesAConstructorsField) {
  auto const value = handleOf(Hw::PortProgType(port(1), true, false));
  expectSteps(value,
              {
                  {"collecting", Op::get, {}, {}, "True"},
                  {"collecting", Op::set, {}, handleOf(false), "unsupported: collecting 128"},
              });
  // Equality goes by content, so a clone is equal and a value that differs in one field is not. An
  // operand that is null or of another type raises a type error and does not answer False.
  std::pair<Handle, char const*> const rows[] = {
      {value->clone(), "True"},
      {handleOf(Hw::PortProgType(port(1), true, true)), "False"},
      {nullptr, "type: kivOpArg"},
      {handleOf(1U), "type: U32"},
  };
  for (auto const& row : rows) {
    // The operand goes in the place of the index, not in that of the value, and id 0 makes the
    // comparison one of the whole value.
    EXPECT_EQ(outcomeOf([&] {
                return value->attributeOp({0, Op::equals}, row.first, {});
              }),
              row.second);
  }
}

TEST(Reflection, HandleOnNoEntityOrOnAForeignOneRaisesTheTypeException) {
  auto const status = Hw::statusFactory("status");
  Handle const rebound = handleOf(Hw::configFactory("config"));
  // The question whether the handle fits a type answers true for a base of its entity's type and
  // throws for an unrelated one, so a caller cannot count on getting false.
  EXPECT_TRUE(rebound->voidPtrIs(Kiv::Entity::_fwkType()));
  EXPECT_THROW(rebound->voidPtrIs(Hw::Input::Config::_fwkType()), Kiv::GenericIf::TypeException);
  // Binding to an entity of another type is accepted without an error here; the type exception
  // comes when the handle is used.
  rebound->notifierIs(status);
  auto const* const type = Hw::Config::_fwkType();
  // Three ways to a handle without a usable entity: made on null, made on an entity of another
  // type, and rebound to one later. All must fail alike, with the type that the handle was made
  // for in the message.
  for (Handle const& handle :
       {type->genericIf_(nullptr, false), type->genericIf_(status.ptr(), false), rebound}) {
    expectSteps(handle, {{"initialMember", Op::count, {}, {}, "type: Config"}});
    EXPECT_THROW(handle->attributeIteratorConst(260), Kiv::GenericIf::TypeException);
  }
  // None of the handles may have stayed behind as an observer of the foreign entity.
  EXPECT_EQ(status->notifieeCount(), 0U);
}

TEST(Reflection, IteratorKeepsItsEntityAliveAndGoesOnBehindADeletedElement) {
  auto input = Hw::Input::configFactory("in");
  for (char const* const name : {"a", "b", "c"}) input->lagGroupIs(name);
  std::vector<std::string> names;
  // The order of the collection is read from it, not assumed to be that of insertion. The checks
  // below only need names[1] to have names[2] behind it.
  for (auto const& group : input->lagGroupIterator()) names.push_back(group.key().str());
  Handle const handle = handleOf(input);
  auto const keyAt = [&](auto const& it) { return textOf(handle->attributeIterator_iterKey(it)); };
  auto const key = [&](std::size_t index) { return "const '" + names[index] + "'"; };

  EXPECT_THAT([&] { handle->attributeIteratorKeyConst(258, nullptr); },
              raises<Kiv::GenericIf::TypeException>("name"));
  // An absent key and an empty collection both give an iterator that is already at its end, whose
  // key is null; only a missing key is an error.
  EXPECT_EQ(keyAt(handle->attributeIteratorKeyConst(258, nameHandle("z"))), "null");
  EXPECT_EQ(keyAt(handle->attributeIteratorConst(259)), "null");
  auto const ended = handle->attributeIteratorConst(258);
  EXPECT_EQ(keyAt(ended), key(0));
  // This disposes of the iterator, not of the element it stands on: the count stays 3.
  handle->attributeIterator_iterDel(ended);
  EXPECT_EQ(input->lagGroupCount(), 3U);

  auto const it = handle->attributeIteratorKeyConst(258, nameHandle(names[1].c_str()));
  auto const clone = handle->attributeIterator_iterClone(it);
  // From here the element under the iterators is gone from the collection, and both the local
  // reference and the handle's have been given up, so only the iterators can keep the entity
  // alive. Stepping on must still reach names[2], and the clone, which did not move, still answers
  // the deleted key.
  input->lagGroupDel(names[1]);
  input = nullptr;
  handle->notifierIs(nullptr);
  handle->attributeIterator_iterInc(it);
  EXPECT_EQ(textOf(handle->attributeIterator_iterObj(it)),
            "Entity('in/lagGroup/" + names[2] + "')");
  EXPECT_EQ(keyAt(clone), key(1));
  // The first step leaves the last element and the second starts from the end, so stepping at the
  // end has to be harmless and stay there.
  for (int beyond = 0; beyond < 2; ++beyond) {
    handle->attributeIterator_iterInc(it);
    EXPECT_FALSE(handle->attributeIterator_nonNull(it));
    EXPECT_FALSE(handle->attributeIterator_iterObj(it));
  }
}

// Collects one entry for each report: the attribute's id followed by the key's text, as in
// "258'a'", or the id alone if no key came with it. The handle is read-only, and so must be the
// keys it passes on.
struct WatchingHandle : testing::Test {
  WatchingHandle() {
    handle->watcherIs([this](Kiv::AttributeId id, Ptr<Kiv::GenericIf const> const& key) {
      seen.push_back(Kiv::concatenate(std::to_string(id), key ? key->strRep() : ""));
      EXPECT_TRUE(!key || key->readOnly());
    });
  }
  // Empties the list as well, so each check covers only what was reported since the one before.
  std::vector<std::string> take() { return std::exchange(seen, {}); }

  Ptr<Hw::Input::Config> input = Hw::Input::configFactory("in");
  Ptr<Kiv::GenericIfEntity> handle = Kiv::make<Hw::Input::Config::GenericIf_>(input, true);
  std::vector<std::string> seen;
};

// Changes made while reporting is off are lost and not made up for later, so "paused" and "zombie"
// are missing from the result. After rebinding, the old entity's "left" is missing too, while "c"
// arrives from the new one.
TEST_F(WatchingHandle, ReportsEachKeyWhileItIsSwitchedOnAndBound) {
  input->lagGroupIs("a");
  handle->hasNotificationActiveIs(false);
  input->lagGroupIs("paused");
  handle->hasNotificationActiveIs(true);
  handle->kivDoZombieReactors(true);
  input->lagGroupIs("zombie");
  handle->kivDoZombieReactors(false);
  EXPECT_FALSE(handle->hasNotificationActive());
  input->phyIntfIs("b");

  auto const other = Hw::Input::configFactory("other");
  handle->notifierIs(other);
  input->lagGroupIs("left");
  other->lagGroupIs("c");
  EXPECT_THAT(take(), ElementsAre("258'a'", "259'b'", "258'c'"));
  // Dropping the handle must both take it off the entity's observers and give back its reference,
  // which leaves only the local one.
  handle = nullptr;
  EXPECT_EQ(other->notifieeCount(), 0U);
  EXPECT_EQ(other->references(), 1U);
}

TEST_F(WatchingHandle, OnAnActivityReportsOneKeyAsSuchAndMoreAsTheWhole) {
  auto const activity = Kiv::make<Kiv::ActivityConfig>();
  // With an activity set, reports wait until it runs, so nothing is seen before the call of run.
  handle->kivFwkActivityIs(activity);
  input->phyIntfIs("a");
  EXPECT_THAT(take(), IsEmpty());
  activity->run();
  EXPECT_THAT(take(), ElementsAre("259'a'"));

  // More than one notification makes the report drop its key, even if they all name the same one:
  // 259 arrives alone, while the single change of "c" keeps its key. The reports come by id and
  // not by time, 258 before 259.
  for (int count = 0; count < 257; ++count) input->phyIntfNotify("b");
  input->lagGroupIs("c");
  activity->run();
  EXPECT_THAT(take(), ElementsAre("258'c'", "259"));

  input->lagGroupIs("d");
  // Marks each attribute as changed as a whole. The waiting key "d" is swallowed by that, and 259
  // is reported although nothing happened to it since the last run.
  handle->pendingAttributeIdIs(Kiv::GenericIf::everyAttributeWhole);
  activity->run();
  EXPECT_THAT(take(), ElementsAre("258", "259"));
}

TEST_F(WatchingHandle, WatcherMayThrowOrDropTheHandleThatIsWriting) {
  Reports reports;
  // The exception must not travel out through the mutator that caused the report; it ends up in
  // the reports, and the mutator returns as usual.
  handle->watcherIs([](auto...) { throw std::runtime_error("no"); });
  input->lagGroupIs("a");
  EXPECT_THAT(reports.take(), ElementsAre("no"));

  Handle writer = handleOf(Hw::statusFactory("s"));
  // The watcher releases the last reference to the handle while that handle's own attributeOp is
  // still running. The call must nevertheless finish and answer the element it created.
  writer->watcherIs([&](auto...) { writer = nullptr; });
  EXPECT_TRUE(writer->attributeOp({258, Op::set}, {}, argumentList({handleOf(channel(1))})));
  EXPECT_FALSE(writer);
}

TEST_F(WatchingHandle, WeakOneLetsItsEntityDieAndThenHoldsNone) {
  handle->isWeakReferenceIs(true);
  // Run once with notifications on and once with them paused, because the handle has to notice the
  // death of its entity in both states.
  for (bool const paused : {false, true}) {
    input = Hw::Input::configFactory("next");
    handle->notifierIs(input);
    handle->hasNotificationActiveIs(!paused);
    // The one reference is the local one, so clearing it ends the entity although the handle is
    // bound to it. Afterwards the handle behaves like one made on null.
    EXPECT_EQ(input->references(), 1U);
    input = nullptr;
    EXPECT_FALSE(handle->hasNotificationActive());
    expectSteps(handle, {{"lagGroup", Op::count, {}, {}, "type: Config"}});
  }
}

}  // namespace
