// Whatever is changed and however the bytes travel, once they have the replica equals its source.
//
// Every entity type that has an attribute log takes part, by its descriptor. A seed decides one
// run, and consecutive seeds take the types in turn as their subject.
//
//   LAG_SEED=1234    runs that seed alone
//   LAG_SEEDS=10000  runs that many, from LAG_SEED or from 0

#include <support/Link.h>
#include <support/RandomModel.h>
#include <support/Support.h>

namespace {

using namespace Kiv;
using namespace Support;
using NboAttrLog::Accessor;
using Flags = NboAttrLog::Demuxer::Flags;

/// One seed's changes and mishaps. It raises an exception at the first thing that is wrong.
class Scenario {
 public:
  Scenario(U64 seed, KivType const& subject) : random_(seed), model_(random_, subject) {}

  /// Answers the attributes that were changed.
  Census::Changed run() {
    replicas_.resize(model_.roots().size());
    connect();
    for (int round = 0; round < 4; ++round) {
      // From a peer that keeps up to one that is stalled.
      std::size_t const slowness = random_.pick(std::array{1, 2, 8, 1000});
      for (int count = 0; count < 50; ++count) step(slowness);
      if (random_.oneIn(2)) settle();
    }
    changeEveryAttribute(*model_.roots().back());
    settle();
    Census::Changed const changed = model_.census().changed();

    model_.empty();
    std::size_t const left = settle();
    need(link_->near.reactorCount() == left, "accessors outlive the entities that were removed");
    return changed;
  }

 private:
  void step(std::size_t slowness) {
    model_.change();
    if (random_.oneIn(slowness)) carry(random_.oneIn(2) ? random_.below(100) : everything);
    if (random_.oneIn(4)) attach(random_.pick(model_.roots()));
    if (random_.oneIn(20)) resend(*random_.pick(model_.census().living()));
    if (random_.oneIn(100)) connect();
  }

  void changeEveryAttribute(Entity& entity) {
    for (Attribute const* const attribute : entity.fwkType()->loggedAttributes()) {
      for (int attempt = 0; attempt < 50; ++attempt) {
        if (model_.census().changed().contains({entity.fwkType(), attribute})) break;
        model_.change(entity, *attribute);
      }
    }
  }

  /// Drops the connection with all that is on its way, and opens another to the same replicas.
  void connect() {
    link_.emplace(random_.pick(std::array<std::size_t, 4>{1, 40, 300, 65536}));
    Flags const replicaFlags = random_.oneIn(2) ? Flags::readOnlyCopy : 0;
    link_->far.replicaFlagsIs(replicaFlags);
    for (Ptr<Entity> const& replica : replicas_) {
      if (replica) link_->far.replicaIs(replica, replicaFlags);
    }
  }

  void attach(Ptr<Entity> const& root) {
    if (root->kivNboAttrLogSa(link_->near.out())) return;
    link_->near.attach(
        root, random_.pick(std::array{0U, 0U, Flags::forcedDeferral, Flags::announceOnce}));
  }

  void resend(Entity const& entity) {
    Ptr<Accessor> const accessor = entity.kivNboAttrLogSa(link_->near.out());
    if (!accessor) return;
    if (random_.oneIn(3)) return accessor->kivInstantiateSerialize();
    accessor->syncModeIs(random_.oneIn(2) ? Accessor::syncModeResync : Accessor::syncModeSynced);
  }

  void carry(std::size_t limit) {
    link_->near.flush();
    NboAttrLog::Out& out = *link_->near.out();
    for (limit = std::min(limit, out.pending().size()); limit > 0;) {
      // No more than one record ends in a slice, so that no replica comes and goes unseen.
      std::size_t const slice = std::min(limit, NboAttrLog::MsgHeader::wireSize);
      U32 const before = link_->far.reactorCount();
      link_->far.receive(out.pending().first(slice));
      if (link_->far.reactorCount() > before) countReplicas();
      out.consume(slice);
      limit -= slice;
    }
    for (std::string const& text : reports_.take()) need(false, "reported: " + text);
    need(!link_->far.hasOutput(), "the replica sends something back");
    for (std::size_t index = 0; index < replicas_.size(); ++index) noteReplica(index);
  }

  /// Replicas that refer to each other would leak, unless a census empties them in the end.
  void countReplicas() {
    for (Entity const* const replica : Link::entitiesOf(link_->far)) far_.add(*replica);
  }

  void noteReplica(std::size_t index) {
    Ptr<Accessor> const source = model_.roots()[index]->kivNboAttrLogSa(link_->near.out());
    Accessor const* const replica = source ? link_->far.reactor(source->entityId()) : nullptr;
    if (!replica || replicas_[index] == replica->kivNotifierEntity()) return;
    // A root that is constructed with a reference is another root if that refers to another copy.
    need(!replicas_[index] || replicas_[index]->fwkType()->descriptor().parameters.size() > 1,
         "a fresh attachment has passed over the replica that was there");
    replicas_[index] = replica->kivNotifierEntity();
  }

  /// Lets everything arrive, and compares. Answers the number of entities that the roots lead to.
  std::size_t settle() {
    for (Ptr<Entity> const& root : model_.roots()) attach(root);
    for (int count = 0; link_->near.hasOutput(); ++count) {
      need(count < 100'000, "the output never drains");
      carry(everything);
    }
    Comparison comparison;
    for (std::size_t index = 0; index < replicas_.size(); ++index) {
      Entity const* const root = model_.roots()[index].ptr();
      std::string const found = comparison.difference(root, replicas_[index].ptr());
      need(found.empty(), concatenate(root->fwkType()->fullName(), found));
    }
    U32 const near = link_->near.reactorCount();
    U32 const far = link_->far.reactorCount();
    need(near == far, format("the source has %u accessors, the replica %u", near, far).str());
    need(link_->far.ignoredRecords() == 0, "the replica has ignored a record");
    return comparison.entityCount();
  }

  static constexpr std::size_t everything = std::numeric_limits<std::size_t>::max();

  Reports reports_;
  Random random_;
  RandomModel model_;
  Census far_;
  /// Of the model's roots, in their order; null until it has arrived.
  std::vector<Ptr<Entity>> replicas_;
  std::optional<Link> link_;
};

TEST(SeededReplication, EveryLoggedTypeEndsUpEqualToItsSource) {
  std::vector<KivType const*> const types = loggedTypes();
  ASSERT_FALSE(types.empty());
  auto const [first, count] = Seeds(2 * types.size());

  Census::Changed changed;
  for (U64 seed = first; seed < first + count; ++seed) {
    KivType const& subject = *types[seed % types.size()];
    SCOPED_TRACE(concatenate("LAG_SEED=", std::to_string(seed), ", about ", subject.fullName()));
    ASSERT_NO_THROW(changed.merge(Scenario(seed, subject).run()));
  }

  if (count < types.size()) return;
  for (KivType const* const type : types) {
    for (Attribute const* const attribute : type->loggedAttributes()) {
      EXPECT_TRUE(changed.contains({type, attribute}))
          << type->fullName() << "::" << attribute->name << " was never changed";
    }
  }
}

}  // namespace
