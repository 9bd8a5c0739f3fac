// The short roads of values of fixed form against the long road, through the accessors themselves.
//
// Two worlds take the same steps: in one the accessors take the short roads, in the other every
// value goes the long way. After each step both must have written the same records, reported the
// same, counted the same and be left with the same state. The seeded steps take LAG_SEED and
// LAG_SEEDS as the seeded replication test does.

#include <Kiv/attrlog/FixedForm.h>
#include <Kiv/attrlog/ForTests.h>
#include <Lag/HwRecirc.h>
#include <Lag/LacpConfig.h>
#include <support/RandomModel.h>

#include "Records.h"

namespace {

using namespace Kiv;
using namespace Records;
using namespace Support;
using NboAttrLog::Accessor;
using NboAttrLog::FixedRoad;

/// Accessors made in its scope take the short roads or not; those made after it take them.
class RoadsTaken {
 public:
  explicit RoadsTaken(bool taken) { NboAttrLog::fixedRoadsAreTaken(taken); }
  RoadsTaken(RoadsTaken const&) = delete;
  RoadsTaken& operator=(RoadsTaken const&) = delete;
  ~RoadsTaken() { NboAttrLog::fixedRoadsAreTaken(true); }
};

/// What a world shows of a step, besides its entities.
struct Trace {
  /// What the step raised, if it raised.
  std::string raised;
  Texts written;
  std::vector<std::string> reports;
  /// What each end has counted, and each of its entities.
  std::vector<std::string> counts;

  bool operator==(Trace const&) const = default;
};

std::ostream& operator<<(std::ostream& stream, Trace const& trace) {
  stream << "{";
  if (!trace.raised.empty()) stream << " raised: " << trace.raised << ";";
  for (std::string const& record : trace.written) stream << " wrote " << record << ";";
  for (std::string const& report : trace.reports) stream << " reported: " << report << ";";
  for (std::string const& count : trace.counts) stream << " " << count << ";";
  return stream << " }";
}

void addCounts(Demuxer const& end, Trace& trace) {
  trace.counts.push_back(format("%s: %llu unknown enumeration numbers, %llu ignored records, "
                                "%llu errors, %u accessors",
                                end.peerName() == "far" ? "the source" : "the replica",
                                end.unknownEnums(), end.ignoredRecords(), end.errors(),
                                end.reactorCount())
                             .c_str());
  for (Entity const* const entity : Link::entitiesOf(end)) {
    trace.counts.push_back(concatenate(entity->fullName(), ": ",
                                       std::to_string(entity->changeCount()), " changes, ",
                                       std::to_string(entity->readCount()), " reads"));
  }
}

/// The same world twice: the first takes the roads, the second does not.
template <class World>
class Worlds {
 public:
  template <class... Arguments>
  explicit Worlds(Arguments const&... arguments) {
    for (std::size_t const index : {0, 1}) {
      RoadsTaken const taken(index == 0);
      worlds_[index] = std::make_unique<World>(arguments...);
    }
  }

  World& operator[](std::size_t index) const { return *worlds_[index]; }

  /// Takes the step in each world, with its roads. Answers what each noted, and reported.
  std::array<Trace, 2> each(std::function<void(World&, Trace&)> const& step) {
    std::array<Trace, 2> traces;
    for (std::size_t const index : {0, 1}) {
      RoadsTaken const taken(index == 0);
      step(*worlds_[index], traces[index]);
      traces[index].reports = reports_.take();
    }
    return traces;
  }

 private:
  Reports reports_;
  std::array<std::unique_ptr<World>, 2> worlds_;
};

/// Compares entities of the world with the roads with those of the other.
Comparison betweenWorlds() { return Comparison({"the world with the roads", "the one without"}); }

/// The attributes of the type that have a road, whether or not accessors take it.
std::vector<Attribute const*> const& roadsOf(KivType const& type) {
  static std::map<KivType const*, std::vector<Attribute const*>> known;
  auto [at, isNew] = known.try_emplace(&type);
  if (!isNew) return at->second;
  for (Attribute const* const attribute : type.loggedAttributes()) {
    if (FixedRoad::of(*attribute)) at->second.push_back(attribute);
  }
  return at->second;
}

/// A record of the sync mode.
std::string mode(EntityId id, Kiv::U32 number) { return record(id, 135, u32(number)); }

// Seeded changes.

enum class Side { near, far };

Side other(Side side) { return side == Side::near ? Side::far : Side::near; }

/// A pass that the test has opened, as if the peer of `side` had.
struct OpenPass {
  Side side;
  EntityId id;
  /// 0 for all of the entity's collections.
  AttributeId attribute;
  /// The record that ends it.
  std::string closing;
};

/// Sources that change at random, and a connection to their replicas.
struct SeededWorld {
  SeededWorld(U64 seed, KivType const& subject)
      : random(seed), model(random, subject), replicas(model.roots().size()) {}

  Demuxer& end(Side side) { return side == Side::near ? link->near : link->far; }

  Random random;
  RandomModel model;
  /// Replicas that refer to each other would leak, unless a census empties them in the end.
  Census farCensus;
  /// Of the model's roots, in their order; null until it has arrived.
  std::vector<Ptr<Entity>> replicas;
  std::optional<Link> link;
};

/// One seed's steps in both worlds. It raises at the first difference between them.
class Scenario {
 public:
  Scenario(U64 seed, KivType const& subject) : driver_(~seed), worlds_(seed, subject) {}

  void run() {
    connect();
    for (int round = 0; round < 3; ++round) {
      // From a peer that keeps up to one that is stalled.
      std::size_t const slowness = driver_.pick(std::array{1, 2, 8, 1000});
      for (int count = 0; count < 30; ++count) step(slowness);
      if (driver_.oneIn(2)) settle();
    }
    settle();
    each("emptying the sources", [](SeededWorld& world, Trace&) { world.model.empty(); });
    settle();
  }

 private:
  static constexpr std::size_t everything = std::numeric_limits<std::size_t>::max();
  static constexpr std::size_t any = std::size_t{1} << 32;

  void step(std::size_t slowness) {
    each("a change", [](SeededWorld& world, Trace&) { world.model.change(); });
    if (driver_.oneIn(slowness)) {
      carry(Side::near, driver_.oneIn(2) ? driver_.below(8) : everything);
    }
    if (driver_.oneIn(4)) attach(driver_.below(any));
    if (driver_.oneIn(12)) resend(Side::near);
    if (driver_.oneIn(50)) resend(Side::far);
    if (driver_.oneIn(4)) changeHere(Side::far);
    if (driver_.oneIn(8)) changeHere(Side::near);
    if (driver_.oneIn(3)) carry(Side::far, everything);
    if (driver_.oneIn(8)) openPass(driver_.oneIn(4) ? Side::near : Side::far);
    if (driver_.oneIn(2)) changeInPass();
    if (driver_.oneIn(8)) closePass();
    if (driver_.oneIn(100)) connect();
  }

  /// Takes the step in both worlds, which must show the same of it. `record` is what it reads.
  void each(char const* what, std::function<void(SeededWorld&, Trace&)> const& step,
            NboAttrLog::Bytes record = {}) {
    std::array<Trace, 2> const traces = worlds_.each(step);
    ++steps_;
    if (traces[0] == traces[1]) return;
    std::ostringstream differences;
    differences << "step " << steps_ << ", " << what;
    if (!record.empty()) differences << " " << hexOf(record);
    differences << ": with the roads " << traces[0] << ", without them " << traces[1];
    need(false, differences.str());
  }

  /// Drops the connection with all that is on its way, and opens another to the same replicas.
  void connect() {
    // The passes end with the connection.
    open_.clear();
    std::size_t const capacity = driver_.pick(std::array<std::size_t, 4>{1, 40, 300, 65536});
    Flags const flags = driver_.oneIn(2) ? Flags::readOnlyCopy : 0;
    each("connecting", [&](SeededWorld& world, Trace&) {
      world.link.emplace(capacity);
      world.link->far.replicaFlagsIs(flags);
      for (Ptr<Entity> const& replica : world.replicas) {
        if (replica) world.link->far.replicaIs(replica, flags);
      }
    });
  }

  void attach(std::size_t which) {
    Flags const flags =
        driver_.pick(std::array{0U, 0U, Flags::forcedDeferral, Flags::announceOnce});
    each("attaching", [&](SeededWorld& world, Trace&) {
      auto const& roots = world.model.roots();
      Ptr<Entity> const& root = roots[which % roots.size()];
      if (!root->kivNboAttrLogSa(world.link->near.out())) world.link->near.attach(root, flags);
    });
  }

  /// Sends an entity's whole state again, or one of the sync modes that open and close passes.
  void resend(Side side) {
    std::size_t const which = driver_.below(any);
    std::size_t const how = driver_.below(3);
    each("resending", [&](SeededWorld& world, Trace&) {
      std::vector<Entity*> const entities = Link::entitiesOf(world.end(side));
      if (entities.empty()) return;
      Ptr<Accessor> const accessor =
          entities[which % entities.size()]->kivNboAttrLogSa(world.end(side).out());
      if (how == 0) return accessor->kivInstantiateSerialize();
      accessor->syncModeIs(how == 1 ? Accessor::syncModeResync : Accessor::syncModeSynced);
    });
  }

  /// Changes an attribute that has a road, at one end, with or without notice.
  void changeHere(Side side) {
    std::size_t const which = driver_.below(any);
    std::size_t const attribute = driver_.below(any);
    bool const silently = driver_.oneIn(2);
    each(silently ? "a silent change" : "a change here", [&](SeededWorld& world, Trace&) {
      std::vector<Entity*> const entities = Link::entitiesOf(world.end(side));
      if (entities.empty()) return;
      Entity& entity = *entities[which % entities.size()];
      std::vector<Attribute const*> const& roads = roadsOf(*entity.fwkType());
      if (roads.empty()) return;
      Attribute const& changed = *roads[attribute % roads.size()];
      silently ? world.model.putSilently(entity, changed) : world.model.change(entity, changed);
    });
  }

  /// The collections of the entity that have a road.
  static std::vector<Attribute const*> roadCollectionsOf(Entity const& entity) {
    std::vector<Attribute const*> collections = roadsOf(*entity.fwkType());
    std::erase_if(collections, [](Attribute const* road) { return !road->isCollection(); });
    return collections;
  }

  /// Plays a peer that opens a pass of its own around what the other end sends: the beginning of
  /// a collection's pass, or the mode of a resync, which begins them all. Their ends follow later.
  void openPass(Side side) {
    std::size_t const which = driver_.below(any);
    std::size_t const collection = driver_.below(any);
    bool const byMode = driver_.oneIn(3);
    OpenPass opened{side, NboAttrLog::nullEntityId, 0, ""};
    each("a pass opened", [&](SeededWorld& world, Trace&) {
      std::vector<Entity*> entities = Link::entitiesOf(world.end(side));
      std::erase_if(entities, [](Entity* entity) { return roadCollectionsOf(*entity).empty(); });
      if (entities.empty()) return;
      Entity const& entity = *entities[which % entities.size()];
      std::vector<Attribute const*> const collections = roadCollectionsOf(entity);
      opened.id = entity.kivNboAttrLogSa(world.end(side).out())->entityId();
      opened.attribute = byMode ? 0 : collections[collection % collections.size()]->id;
      std::string opening = mode(opened.id, Accessor::syncModeResync);
      opened.closing = mode(opened.id, Accessor::syncModeSynced);
      if (!byMode) {
        opening = marker(opened.id, opened.attribute, Accessor::transactionBegin);
        opened.closing = marker(opened.id, opened.attribute, Accessor::transactionEnd);
      }
      world.end(side).receive(bytesOf(opening));
    });
    if (opened.id) open_.push_back(opened);
  }

  /// The other end changes what one of the passes sweeps, which it does not know is open.
  void changeInPass() {
    if (open_.empty()) return;
    OpenPass const& pass = open_[driver_.below(open_.size())];
    std::size_t const collection = driver_.below(any);
    bool const removes = driver_.oneIn(2);
    each("a change in a pass", [&](SeededWorld& world, Trace&) {
      Accessor const* const accessor = world.end(other(pass.side)).reactor(pass.id);
      if (!accessor) return;
      Entity& entity = *accessor->kivNotifierEntity();
      std::vector<Attribute const*> const collections = roadCollectionsOf(entity);
      if (collections.empty()) return;
      Attribute const* const changed = pass.attribute
                                           ? entity.fwkType()->attribute(pass.attribute)
                                           : collections[collection % collections.size()];
      if (!changed) return;
      removes ? world.model.removeOne(entity, *changed) : world.model.change(entity, *changed);
    });
  }

  void closePass() {
    if (open_.empty()) return;
    auto const at = open_.begin() + static_cast<std::ptrdiff_t>(driver_.below(open_.size()));
    OpenPass const closed = *at;
    open_.erase(at);
    each("a pass closed", [&](SeededWorld& world, Trace&) {
      world.end(closed.side).receive(bytesOf(closed.closing));
    });
  }

  /// Puts back without notice, as the typed `new...` of a collection does, the element whose
  /// removal `record` is, if it is one of a collection with a road.
  static void putBack(SeededWorld& world, Side side, NboAttrLog::Bytes record) {
    NboAttrLog::In in(record);
    in.next<U32>();
    NboAttrLog::MsgHeader const header = in.nextHeader();
    Accessor const* const accessor = world.end(side).reactor(header.entityId);
    if (header.attributeId >= 0 || header.kind != NboAttrLog::RecordKind::value || !accessor) {
      return;
    }
    Entity& entity = *accessor->kivNotifierEntity();
    Attribute const* const attribute = entity.fwkType()->attribute(-header.attributeId);
    if (!attribute || !attribute->isCollection() ||
        !std::ranges::count(roadsOf(*entity.fwkType()), attribute)) {
      return;
    }
    Datum key(*attribute->key);
    attribute->key->read(in, key.data());
    world.model.putSilently(entity, *attribute, key.data());
  }

  /// Carries at most `count` whole records from one end to the other, one at a time, with what the
  /// driver says between them.
  void carry(Side from, std::size_t count, bool compares = true) {
    Side const to = other(from);
    std::vector<std::vector<U8>> records;
    each(from == Side::near ? "the source writing" : "the replica writing",
         [&](SeededWorld& world, Trace& trace) {
           Demuxer& writer = world.end(from);
           writer.flush();
           records.clear();
           for (NboAttrLog::Bytes pending; records.size() < count;) {
             pending = writer.out()->pending();
             if (pending.empty()) break;
             auto const length = NboAttrLog::In(pending).next<U32>();
             records.emplace_back(pending.begin(), pending.begin() + length);
             trace.written.push_back(hexOf(records.back()));
             writer.out()->consume(length);
           }
         });
    for (std::vector<U8> const& record : records) {
      bool const putsBack = !driver_.oneIn(4);
      // At times in two pieces, which the reader has to put together.
      std::size_t const cut = driver_.oneIn(4) ? driver_.below(record.size()) : 0;
      each(
          "reading",
          [&](SeededWorld& world, Trace&) {
            Demuxer& reader = world.end(to);
            U32 const before = reader.reactorCount();
            reader.receive(NboAttrLog::Bytes(record).first(cut));
            reader.receive(NboAttrLog::Bytes(record).subspan(cut));
            if (to == Side::far && reader.reactorCount() > before) {
              for (Entity const* const replica : Link::entitiesOf(reader)) {
                world.farCensus.add(*replica);
              }
            }
            if (putsBack) putBack(world, to, record);
          },
          record);
      if (driver_.oneIn(16)) changeHere(to);
    }
    if (compares) compare();
  }

  /// Lets everything arrive, both ways, and compares.
  void settle() {
    while (!open_.empty()) closePass();
    for (std::size_t index = 0; index < worlds_[0].model.roots().size(); ++index) attach(index);
    for (int count = 0; busy(); ++count) {
      need(count < 10'000, "the output never drains");
      carry(Side::near, everything, false);
      carry(Side::far, everything, false);
    }
    compare();
  }

  bool busy() {
    bool busy = false;
    each("looking for output", [&](SeededWorld& world, Trace& trace) {
      busy = world.link->near.hasOutput() || world.link->far.hasOutput();
      trace.counts.push_back(
          concatenate("the source has output: ", std::to_string(world.link->near.hasOutput()),
                      ", the replica: ", std::to_string(world.link->far.hasOutput())));
    });
    return busy;
  }

  /// Compares the sources, their replicas, and what each end has counted.
  void compare() {
    each("noting the replicas", [](SeededWorld& world, Trace&) {
      auto const& roots = world.model.roots();
      for (std::size_t index = 0; index < roots.size(); ++index) {
        Ptr<Accessor> const source = roots[index]->kivNboAttrLogSa(world.link->near.out());
        Accessor const* const replica =
            source ? world.link->far.reactor(source->entityId()) : nullptr;
        if (replica) world.replicas[index] = replica->kivNotifierEntity();
      }
    });
    Comparison sources = betweenWorlds();
    Comparison replicas = betweenWorlds();
    for (std::size_t index = 0; index < worlds_[0].replicas.size(); ++index) {
      Entity const* const root = worlds_[0].model.roots()[index].ptr();
      std::string const inSources = sources.difference(root, worlds_[1].model.roots()[index].ptr());
      std::string const inReplicas =
          replicas.difference(worlds_[0].replicas[index].ptr(), worlds_[1].replicas[index].ptr());
      if (inSources.empty() && inReplicas.empty()) continue;
      std::string const where =
          concatenate("step ", std::to_string(steps_), ", ", root->fwkType()->fullName());
      need(inSources.empty(), concatenate(where, ", the sources", inSources));
      need(false, concatenate(where, ", their replicas", inReplicas));
    }
    each("counting", [](SeededWorld& world, Trace& trace) {
      addCounts(world.link->near, trace);
      addCounts(world.link->far, trace);
    });
  }

  Random driver_;
  Worlds<SeededWorld> worlds_;
  std::vector<OpenPass> open_;
  int steps_ = 0;
};

TEST(Roads, SeededChangesComeOutTheSameWithAndWithoutThem) {
  std::vector<KivType const*> const types = loggedTypes();
  ASSERT_FALSE(types.empty());
  auto const [first, count] = Seeds(types.size());
  for (U64 seed = first; seed < first + count; ++seed) {
    KivType const& subject = *types[seed % types.size()];
    SCOPED_TRACE(concatenate("LAG_SEED=", std::to_string(seed), ", about ", subject.fullName()));
    ASSERT_NO_THROW(Scenario(seed, subject).run());
  }
}

// Spoilt records of every road.

/// A model of a subject, replicated whole: every attribute of the replica has been heard, so its
/// accessor takes the roads where it has them.
struct SubjectWorld {
  SubjectWorld(U64 seed, KivType const& subject, std::size_t capacity)
      : random(seed), model(random, subject), link(capacity) {
    for (Ptr<Entity> const& root : model.roots()) link.near.attach(root);
    link.drain();
    for (Entity const* const replica : Link::entitiesOf(link.far)) farCensus.add(*replica);
  }

  EntityId subjectId() const {
    return model.roots().back()->kivNboAttrLogSa(link.near.out())->entityId();
  }
  Entity& replica() const { return *link.far.reactor(subjectId())->kivNotifierEntity(); }

  Random random;
  RandomModel model;
  Census farCensus;
  Link link;
};

/// The key of an element that `owner` has, or else any.
Datum keyFor(Random& random, RandomValues& values, Attribute const& collection,
             Entity const& owner) {
  U32 const size = collection.storage->size(collection.field(ownerOf(owner)));
  if (size == 0 || random.oneIn(3)) return values.key(*collection.key);
  auto const at = collection.cursor(ownerOf(owner));
  for (std::size_t steps = random.below(size); steps > 0; --steps) at->advance();
  return Datum(*collection.key, at->key());
}

/// What follows the header of a record of `attribute`, or of a removal: right at first, and then
/// as a peer may spoil it.
std::vector<U8> payloadOf(Random& random, RandomValues& values, Attribute const& attribute,
                          std::optional<Datum> const& key, bool removal) {
  NboAttrLog::Out out;
  if (key && (removal || attribute.keyName.empty())) attribute.key->write(out, key->data());
  if (!removal) {
    Datum value = values.value(*attribute.value);
    if (key) keyInto(attribute, value.data(), key->data());
    attribute.value->write(out, value.data());
  }
  std::vector<U8> bytes(out.pending().begin(), out.pending().end());
  switch (random.below(6)) {
    case 0:
      for (std::size_t count = 1 + random.below(3); count > 0 && !bytes.empty(); --count) {
        bytes[random.below(bytes.size())] = static_cast<U8>(random.below(256));
      }
      break;
    case 1:
      bytes.resize(bytes.empty() ? 0 : random.below(bytes.size()));
      break;
    case 2:
      for (std::size_t count = 1 + random.below(3); count > 0; --count) {
        bytes.push_back(static_cast<U8>(random.below(256)));
      }
      break;
    default:
      break;
  }
  return bytes;
}

/// Plays, for each type's subject in turn, a peer that sends records of its roads, some spoilt,
/// in passes and out of them, between changes here.
void spoilEveryRoad(U64 seed) {
  Random random(seed);
  RandomValues values(random);
  std::size_t subjects = 0;
  std::vector<KivType const*> const types = loggedTypes();
  for (std::size_t index = 0; index < types.size(); ++index) {
    KivType const& subject = *types[index];
    std::vector<Attribute const*> const& roads = roadsOf(subject);
    if (roads.empty()) continue;
    ++subjects;
    std::size_t const capacity = random.oneIn(3) ? 1 : NboAttrLog::Out::defaultCapacity;
    Worlds<SubjectWorld> worlds(seed + index, subject, capacity);
    EntityId const id = worlds[0].subjectId();
    std::string closing;
    std::optional<Datum> removed;
    for (int count = 0; count < 80; ++count) {
      Attribute const& attribute = *random.pick(roads);
      std::optional<Datum> key;
      if (attribute.isCollection()) {
        key.emplace(keyFor(random, values, attribute, worlds[0].replica()));
      }
      std::string step;
      std::function<void(SubjectWorld&)> take;
      if (random.oneIn(10) && closing.empty()) {
        bool const byMode = !attribute.isCollection() || random.oneIn(3);
        step = byMode ? mode(id, Accessor::syncModeResync)
                      : marker(id, attribute.id, Accessor::transactionBegin);
        closing = byMode ? mode(id, Accessor::syncModeSynced)
                         : marker(id, attribute.id, Accessor::transactionEnd);
      } else if (random.oneIn(8) && !closing.empty()) {
        step = std::exchange(closing, "");
      } else if (random.oneIn(6)) {
        step = concatenate("a change here to ", attribute.name);
        take = [&attribute](SubjectWorld& world) {
          world.model.change(world.replica(), attribute);
        };
      } else if (random.oneIn(5) && attribute.isCollection()) {
        if (removed && random.oneIn(2)) key.emplace(*removed);
        step = concatenate("a silent change here to ", attribute.name);
        take = [&attribute, &key](SubjectWorld& world) {
          world.model.putSilently(world.replica(), attribute, key->data());
        };
      } else {
        bool const removal = attribute.isCollection() && random.oneIn(3);
        if (removal) removed.emplace(*key);
        step = record(id, removal ? -attribute.id : attribute.id,
                      hexOf(payloadOf(random, values, attribute, key, removal)));
      }
      if (!take) {
        take = [bytes = bytesOf(step)](SubjectWorld& world) { world.link.far.receive(bytes); };
      }
      SCOPED_TRACE(concatenate(subject.fullName(), ", step ", std::to_string(count), ": ", step));
      auto const traces = worlds.each([&take](SubjectWorld& world, Trace& trace) {
        take(world);
        trace.written = takeAll(world.link.far);
        addCounts(world.link.far, trace);
      });
      ASSERT_EQ(traces[0], traces[1]);
      ASSERT_EQ(betweenWorlds().difference(&worlds[0].replica(), &worlds[1].replica()), "");
    }
  }
  EXPECT_GT(subjects, 30U);
}

TEST(Roads, SpoiltRecordsOfEveryRoadComeOutTheSame) {
  auto const [first, count] = Seeds(1);
  for (U64 seed = first; seed < first + count; ++seed) {
    SCOPED_TRACE(concatenate("LAG_SEED=", std::to_string(seed)));
    spoilEveryRoad(seed);
    if (HasFatalFailure()) return;
  }
}

// Records that a test writes by hand.

constexpr EntityId configId = 3, hardwareId = 7, portId = 11, cliId = 15, channelId = 19,
                   membersId = 23;
constexpr U32 begin = 0, abandon = 1, end = 2, keep = 3;
std::string const badPort = "f000000010000000 ";

std::string member(std::string const& id, std::string const& flags = "01 01") {
  return record(membersId, 259, id + flags);
}
std::string memberGone(std::string const& id) { return record(membersId, -259, id); }
std::string mark(Kiv::U32 type) { return marker(membersId, 259, type); }

/// Replicas, in one world, of roots whose attributes take every kind of road. PortChannel1 has
/// the members Ethernet1 and Ethernet2; the hardware has a word for vxlan; the settings have a rate
/// limit for each port. The roads are taken only once the whole state has been heard, so it comes
/// from real sources. The test plays their peer from then on.
struct Replicas {
  explicit Replicas(std::size_t capacity) : link(capacity) {
    auto const sourceConfig = Hw::configFactory("c");
    auto const sourceMembers = sourceConfig->initialMemberIs(channel(1));
    sourceMembers->memberIs({port(1), true, true});
    sourceMembers->memberIs({port(2), true, true});
    auto const sourceHardware = Lag::Recirc::hwConfigFactory("hw");
    sourceHardware->compatibleFeaturesIs(Lag::Recirc::vxlan, 5);
    auto const sourceCli = Lacp::cliConfigFactory("cli");
    sourceCli->rateLimitIntfEnableIs(port(1), true);
    sourceCli->rateLimitIntfEnableIs(port(2), false);
    std::vector<Ptr<Entity>> const sources = {sourceConfig, sourceHardware,
                                              Lacp::lacpIntfConfigFactory(port(1)), sourceCli,
                                              Lacp::LacpPCConfig::LacpPCConfigIs(channel(1))};
    for (Ptr<Entity> const& source : sources) link.near.attach(source);
    link.drain();
    config = replica<Hw::Config>(configId);
    members = replica<Hw::InitialMember>(membersId);
    hardware = replica<Lag::Recirc::HwConfig>(hardwareId);
    lacpPort = replica<Lacp::LacpIntfConfig>(portId);
    cli = replica<Lacp::CliConfig>(cliId);
    lacpChannel = replica<Lacp::LacpPCConfig>(channelId);
  }

  template <class T>
  Ptr<T> replica(EntityId id) const {
    Accessor const* const accessor = link.far.reactor(id);
    auto* const entity = accessor ? dynamic_cast<T*>(accessor->kivNotifierEntity()) : nullptr;
    need(entity && accessor->flowIn() == nullptr, "a replica is not where it should be");
    return entity;
  }
  std::vector<Entity const*> roots() const {
    return {config.ptr(), hardware.ptr(), lacpPort.ptr(), cli.ptr(), lacpChannel.ptr()};
  }

  Link link;
  Demuxer& far = link.far;
  Ptr<Hw::Config> config;
  Ptr<Hw::InitialMember> members;
  Ptr<Lag::Recirc::HwConfig> hardware;
  Ptr<Lacp::LacpIntfConfig> lacpPort;
  Ptr<Lacp::CliConfig> cli;
  Ptr<Lacp::LacpPCConfig> lacpChannel;
  std::vector<Ptr<Reaction>> observers;
  U32 changes = 0;
};

/// One step of a row: records that the peer sends, or something that happens here.
struct Step {
  std::string shown;
  std::function<void(Replicas&)> take;
};

Step feed(std::string const& hex) {
  return {hex, [bytes = bytesOf(hex)](Replicas& replicas) { replicas.far.receive(bytes); }};
}

Step asked(std::string const& hex) {
  return {"asked " + hex, [hex](Replicas& replicas) { ask(replicas.far, hex); }};
}

Step here(std::string shown, std::function<void(Replicas&)> change) {
  return {"here: " + std::move(shown), std::move(change)};
}

/// An observer of one of the replicas that reacts to each of its changes.
template <class T>
Step observer(Ptr<T> Replicas::*entity, std::function<void(Replicas&)> react) {
  return here("an observer", [entity, react](Replicas& replicas) {
    replicas.observers.push_back(
        observe<Reaction>(replicas.*entity, [&replicas, react] { react(replicas); }));
  });
}

Step const writeHold = here("a write hold", [](Replicas& replicas) {
  replicas.far.attach(replicas.members, Flags::writeHold);
});
Step const holdLifted =
    here("the hold lifted", [](Replicas& replicas) { replicas.far.attach(replicas.members); });

/// A change here to each attribute that has a road, to another value each time.
Step const changeEach = here("a change to each", [](Replicas& replicas) {
  U32 const count = ++replicas.changes;
  replicas.members->memberIs({port(1), count % 2 == 0, true});
  replicas.hardware->compatibleFeaturesIs(Lag::Recirc::vxlan, count);
  replicas.lacpPort->modeIs(Lacp::LacpMode(count % 3));
  replicas.cli->rateLimitIntfEnableIs(port(2), count % 2 == 1);
  replicas.lacpChannel->allowedTagIs(Bridging::VlanIdOrNone(static_cast<U16>(count)));
});

struct Row {
  char const* name;
  std::vector<Step> steps;
};

/// Takes each row's steps in both worlds, behind an output with room and one without, and compares
/// after each step.
void expectTheSame(std::vector<Row> const& rows) {
  for (std::size_t const capacity : {NboAttrLog::Out::defaultCapacity, std::size_t{1}}) {
    for (Row const& row : rows) {
      SCOPED_TRACE(concatenate(row.name, ", with room for ", std::to_string(capacity)));
      Worlds<Replicas> worlds(capacity);
      for (std::size_t index = 0; index <= row.steps.size(); ++index) {
        Step const* const step = index > 0 ? &row.steps[index - 1] : nullptr;
        SCOPED_TRACE(step ? step->shown : "the replicas");
        auto const traces = worlds.each([step](Replicas& replicas, Trace& trace) {
          try {
            if (step) step->take(replicas);
          } catch (Exception const& error) {
            trace.raised = error.what();
          }
          trace.written = takeAll(replicas.far);
          addCounts(replicas.far, trace);
        });
        EXPECT_EQ(traces[0], traces[1]);
        Comparison comparison = betweenWorlds();
        std::vector<Entity const*> const ours = worlds[0].roots();
        std::vector<Entity const*> const theirs = worlds[1].roots();
        for (std::size_t root = 0; root < ours.size(); ++root) {
          EXPECT_EQ(comparison.difference(ours[root], theirs[root]), "") << ours[root]->fullName();
        }
      }
    }
  }
}

TEST(Roads, SpoiltRecordsAndTheChangesBetweenThemComeOutTheSame) {
  Texts const spoilt = {
      member(ethernet1, "00 01"),
      member(ethernet1, "01"),
      record(membersId, 259, ""),
      member(ethernet1, "01 01 ff"),
      member(ethernet2, "02 ff"),
      member(badPort),
      record(membersId, 259, ethernet1 + "01 01", 151),
      memberGone(ethernet1),
      memberGone(ethernet1 + "ff"),
      record(membersId, -259, "10000000"),
      memberGone(channel2),
      memberGone(badPort),
      record(hardwareId, 259, u32(1) + u64(7)),
      record(hardwareId, 259, u32(2) + u64(7)),
      record(hardwareId, 259, u32(1) + "0000"),
      record(hardwareId, 259, u32(1) + u64(7) + "00"),
      record(hardwareId, -259, u32(1)),
      record(hardwareId, -259, u32(0)),
      record(hardwareId, -259, "00"),
      record(portId, 261, u32(2)),
      record(portId, 261, u32(77)),
      record(portId, 261, u32(0xffffffff)),
      record(portId, 261, "0000"),
      record(portId, 261, u32(1) + "ff"),
      record(portId, 261, ""),
      record(portId, -261, ""),
      record(portId, 262, u32(5)),
      record(cliId, 261, ethernet2 + "01"),
      record(cliId, 261, ethernet2 + "07"),
      record(cliId, 261, ethernet2),
      record(cliId, 261, badPort + "01"),
      record(cliId, -261, ethernet1),
      record(cliId, -261, ethernet2 + "00"),
      record(channelId, 263, "0ffe"),
      record(channelId, 263, "0fff"),
      record(channelId, 263, "00"),
      record(channelId, 265, "020000000001"),
      record(channelId, 265, "0200"),
      record(channelId, 266, "0001 0002"),
      record(channelId, 267, "020000000001 0007 01"),
      record(channelId, 267, "020000000001 0007"),
      record(channelId, 267, "020000000001 0007 02 ff"),
  };
  std::vector<Row> rows;
  for (std::string const& records : spoilt) {
    rows.push_back({records.c_str(), {feed(records), changeEach, feed(records), feed(records)}});
  }
  expectTheSame(rows);
}

TEST(Roads, PassesWithChangesHereComeOutTheSame) {
  Step const putBack = here("Ethernet1 put back", [](Replicas& replicas) {
    replicas.members->newMember({port(1), true, true});
  });
  Step const set = here("Ethernet1 set", [](Replicas& replicas) {
    replicas.members->memberIs({port(1), false, false});
  });
  expectTheSame({
      {"a pass", {feed(mark(begin)), feed(member(ethernet2)), feed(mark(end))}},
      {"a removal in a pass, put back",
       {feed(mark(begin)), feed(memberGone(ethernet1)), putBack, feed(mark(end))}},
      {"a removal in a pass, set again",
       {feed(mark(begin)), feed(memberGone(ethernet1)), set, feed(mark(end))}},
      {"a removal in a resync, put back",
       {feed(mode(membersId, 2)), feed(memberGone(ethernet1)), putBack, feed(mode(membersId, 1))}},
      {"a removal in a pass, named again by the peer",
       {feed(mark(begin)), feed(memberGone(ethernet1)), feed(member(ethernet1)), feed(mark(end))}},
      {"a removal of what is absent, then put",
       {feed(mark(begin)), feed(memberGone(channel2)),
        here("PortChannel2 put",
             [](Replicas& replicas) {
               replicas.members->newMember({channel(2), true, true});
             }),
        feed(mark(end))}},
      {"a silent change in a pass", {feed(mark(begin)), putBack, feed(mark(end))}},
      {"a change in a pass", {feed(mark(begin)), set, feed(mark(end))}},
      {"a change in a pass to what the peer sent",
       {feed(mark(begin)), feed(member(ethernet1)), putBack, feed(mark(end))}},
      {"spoilt records in a pass",
       {feed(mark(begin)), feed(member(ethernet2, "01")), feed(member(badPort)),
        feed(memberGone(badPort)), feed(mark(end))}},
      {"a removal in a pass under a write hold, put back",
       {writeHold, feed(mark(begin)), feed(memberGone(ethernet1)), putBack, feed(mark(end)), set,
        holdLifted}},
      {"an abandoned pass, then an end without a beginning",
       {feed(mark(begin)), feed(memberGone(ethernet1)), putBack, feed(mark(abandon)),
        feed(mark(end))}},
      {"a pass that keeps an element",
       {feed(mark(begin)), feed(marker(membersId, 259, keep, ethernet1)), feed(mark(end))}},
      {"a removal here before a pass",
       {here("Ethernet2 removed", [](Replicas& replicas) { replicas.members->memberDel(port(2)); }),
        feed(mark(begin)), feed(memberGone(ethernet1)), putBack, feed(mark(end))}},
      {"a map's removal in a pass, put back",
       {feed(marker(hardwareId, 259, begin)), feed(record(hardwareId, -259, u32(1))),
        here("vxlan put back",
             [](Replicas& replicas) {
               replicas.hardware->newCompatibleFeatures(Lag::Recirc::vxlan, 5);
             }),
        feed(marker(hardwareId, 259, end))}},
      {"a map's removal in a resync, put back",
       {feed(mode(cliId, 2)), feed(record(cliId, -261, ethernet1)),
        here("Ethernet1 put back",
             [](Replicas& replicas) { replicas.cli->newRateLimitIntfEnable(port(1), true); }),
        feed(record(cliId, 261, ethernet2 + "01")), feed(mode(cliId, 1))}},
      {"sync modes", {feed(mode(membersId, 2)), feed(member(ethernet2)), feed(mode(membersId, 0))}},
  });
}

TEST(Roads, EchoesAndFollowUpsComeOutTheSame) {
  expectTheSame({
      {"a follow-up of the same key",
       {observer(&Replicas::members,
                 [](Replicas& replicas) {
                   replicas.members->memberIs({port(1), false, false});
                 }),
        feed(member(ethernet1, "01 00")), feed(member(ethernet2, "00 00")),
        feed(memberGone(ethernet1))}},
      {"a follow-up of another key",
       {observer(&Replicas::members,
                 [](Replicas& replicas) { replicas.members->memberDel(port(2)); }),
        feed(member(ethernet1, "00 00")), feed(member(ethernet2))}},
      {"a silent put-back by an observer of a removal in a pass",
       {observer(&Replicas::members,
                 [done = false](Replicas& replicas) mutable {
                   if (done || replicas.members->memberHas(port(1))) return;
                   replicas.members->newMember({port(1), true, true});
                   done = true;
                 }),
        feed(mark(begin)), feed(memberGone(ethernet1)), feed(mark(end))}},
      {"a follow-up of an enumeration",
       {observer(&Replicas::lacpPort,
                 [](Replicas& replicas) { replicas.lacpPort->modeIs(Lacp::lacpModePassive); }),
        feed(record(portId, 261, u32(2))), feed(record(portId, 261, u32(77))),
        feed(record(portId, 262, u32(0)))}},
      {"a follow-up in a map",
       {observer(&Replicas::cli,
                 [](Replicas& replicas) { replicas.cli->rateLimitIntfEnableIs(port(1), false); }),
        feed(record(cliId, 261, ethernet1 + "01")), feed(record(cliId, -261, ethernet2))}},
      {"a follow-up under a write hold",
       {observer(&Replicas::members,
                 [](Replicas& replicas) {
                   replicas.members->memberIs({port(2), false, true});
                 }),
        writeHold, feed(member(ethernet1, "00 00")), holdLifted}},
      {"a change to a read-only copy",
       {here("read-only",
             [](Replicas& replicas) {
               replicas.far.attach(replicas.members, Flags::readOnlyCopy);
               replicas.far.attach(replicas.lacpPort, Flags::readOnlyCopy);
             }),
        feed(member(ethernet1, "00 00")), changeEach}},
  });
}

TEST(Roads, AnswersComeOutTheSame) {
  expectTheSame({
      {"answers",
       {asked(member(ethernet1, "00 00")), asked(memberGone(ethernet2)), asked(member(badPort)),
        asked(record(hardwareId, 259, u32(1) + u64(9))), asked(record(hardwareId, -259, u32(1))),
        asked(record(hardwareId, 259, u32(3) + u64(9))), asked(record(portId, 261, u32(77))),
        asked(record(portId, 261, "00")), asked(record(cliId, 261, ethernet1 + "00")),
        asked(record(channelId, 263, "0fff")),
        asked(record(channelId, 267, "020000000001 0007 01")), changeEach,
        asked(record(portId, 261, u32(2)))}},
  });
}

}  // namespace
