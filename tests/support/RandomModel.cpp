/*
 * Builds a few root entities around a subject type and then changes whatever they come to hold,
 * drawing its choices from one Random so that a run can be repeated. Construction gives the
 * subject's references something to refer to, and the census finds what changes may touch later. A
 * plan records one construction as arguments, keys and a draw count; another constructor replays
 * it and advances the generator by as much. A change picks an entity, then an attribute, then an
 * operation that suits the attribute's kind.
 */
#include "RandomModel.h"

#include <Kiv/LinkQueue.h>

#include <algorithm>
#include <optional>

namespace Support {

using namespace Kiv;

namespace {

bool ownsA(KivType const& owner, TypeDescriptor const& type) {
  return std::ranges::any_of(owner.loggedAttributes(), [&](Attribute const* attribute) {
    return attribute->ownsElements() && attribute->value->descriptor->isA(type);
  });
}

// Unlike the walk in Contents.cpp, this one also looks at the keys of collection fields, because a
// plan must not keep anything that refers into the model it was made from.
bool holdsReferences(DataType const& type) {
  return type.isReference() || std::ranges::any_of(fieldsOf(type), [](Attribute const* field) {
           return holdsReferences(*field->value) || (field->key && holdsReferences(*field->key));
         });
}

void assign(Entity& entity, Attribute const& attribute, void const* value) {
  if (!attribute.storage) return attribute.assign(ownerOf(entity), &value, nullptr);
  attribute.storage->store({&entity, &attribute}, attribute.field(ownerOf(entity)), nullptr, value);
}

}  // namespace

class RandomModel::Plan {
 public:
  struct Root {
    KivType const* type;
    /// Null where an argument refers to an earlier root.
    ArgumentPack arguments;
    /// For each argument that refers to an earlier root, which one, by its place in `made`.
    std::vector<std::pair<std::size_t, std::size_t>> references;
  };
  /// The roots in the order in which they were made.
  std::vector<Root> made;
  /// For each root in the order of `roots()`, where it is in `made`.
  std::vector<std::size_t> order;
  RandomValues::Keys keys;
  U64 draws = 0;
  /// While the plan is made, the roots in the order of `made`.
  std::vector<PtrInterface const*> entities;
};

RandomModel::RandomModel(Random& random, KivType const& subject)
    : RandomModel(random, subject, nullptr) {}

RandomModel::RandomModel(Random& random, KivType const& subject, Plan* planning)
    : random_(random),
      values_(random, [this](auto const& type) { return referent(type); }),
      planning_(planning) {
  std::set<TypeDescriptor const*> seen;
  addRootsFor(*subject.descriptor().data, seen);
  // The subject comes last, so it ends at the back of roots_, where change() looks for it.
  addRoot(subject);
  planning_ = nullptr;
}

RandomModel::RandomModel(Random& random, Plan const& plan)
    : random_(random), values_(random, [this](auto const& type) { return referent(type); }) {
  // The recorded draws are skipped and the key pools taken over, so later changes draw just what
  // they would after the first constructor.
  random_.skip(plan.draws);
  values_.keysAre(plan.keys);
  for (Plan::Root const& root : plan.made) {
    if (root.references.empty()) {
      construct(*root.type, root.arguments);
      continue;
    }
    std::span<Parameter const> const parameters = root.type->descriptor().parameters;
    ArgumentPack arguments(parameters);
    for (std::size_t index = 0; index < parameters.size(); ++index) {
      arguments[index].type().assign(arguments[index].data(), root.arguments.addresses()[index]);
    }
    for (auto const& [index, earlier] : root.references) {
      // While this loop runs, roots_ is in the order of made, which is what earlier indexes; the
      // reordering has to wait until all roots exist.
      arguments[index].type().refer(arguments[index].data(), roots_[earlier].ptr());
    }
    construct(*root.type, arguments);
  }
  std::vector<Ptr<Entity>> made;
  made.swap(roots_);
  // If the subject S was made first and then A, made is S, A while the roots ended as A, S, so
  // order is 1, 0.
  for (std::size_t const index : plan.order) roots_.push_back(made[index]);
}

std::shared_ptr<RandomModel::Plan const> RandomModel::plan(Random random, KivType const& subject) {
  auto plan = std::make_shared<Plan>();
  U64 const draws = random.draws();
  RandomModel const model(random, subject, plan.get());
  plan->draws = random.draws() - draws;
  plan->keys = RandomValues::Keys(model.values_.keys());
  for (auto const& [type, keys] : plan->keys) {
    if (holdsReferences(*type)) return nullptr;
  }
  std::vector<PtrInterface const*> const& made = plan->entities;
  for (Plan::Root& root : plan->made) {
    for (std::size_t index = 0; index < root.type->descriptor().parameters.size(); ++index) {
      Datum& argument = root.arguments[index];
      if (!argument.type().isReference()) {
        if (holdsReferences(argument.type())) return nullptr;
        continue;
      }
      if (!argument.referent()) continue;
      auto const at = std::ranges::find(made, argument.referent());
      // An entity that is not a root is not found, and at is then the end, which fails this test
      // too. For the root at place 2, only places 0 and 1 pass.
      if (at >= made.begin() + (&root - plan->made.data())) return nullptr;
      root.references.emplace_back(index, at - made.begin());
      // The reference is cleared so that the plan does not hold on to an entity of the model,
      // which ends with this function.
      argument.type().refer(argument.data(), nullptr);
    }
  }
  for (Ptr<Entity> const& root : model.roots_) {
    PtrInterface const* const entity = root.ptr();
    plan->order.push_back(std::ranges::find(made, entity) - made.begin());
  }
  plan->entities.clear();
  return plan;
}

/// Gives each reference within `type` a root to refer to, and one that can own such an entity.
void RandomModel::addRootsFor(DataType const& type, std::set<TypeDescriptor const*>& seen) {
  // Types are marked before the descent, so a type that leads back to itself ends the recursion.
  if (!seen.insert(type.descriptor).second) return;
  for (Attribute const* const attribute : type.descriptor->type()->storedAttributes()) {
    DataType const& held = *attribute->value;
    // Values and owned children are entered instead of being given a root, since references may
    // lie inside them.
    if (!held.isReference() || attribute->ownsElements()) {
      addRootsFor(held, seen);
      continue;
    }
    if (referent(*held.descriptor)) continue;
    std::vector<KivType const*> kinds;
    std::vector<KivType const*> owners;
    for (KivType const* const candidate : loggedTypes()) {
      if (candidate->descriptor().isA(*held.descriptor)) kinds.push_back(candidate);
      if (ownsA(*candidate, *held.descriptor)) owners.push_back(candidate);
    }
    if (!kinds.empty()) addRoot(*random_.pick(kinds));
    if (!owners.empty()) addRoot(*random_.pick(owners));
  }
}

void RandomModel::addRoot(KivType const& type) {
  // A peer tells roots apart by type and key.
  auto const sameType = [&type](Ptr<Entity> const& root) { return root->fwkType() == &type; };
  if (auto const at = std::ranges::find_if(roots_, sameType); at != roots_.end()) {
    // Asking for A with roots A, B, C gives B, C, A: the type asked for last is at the back, and
    // no arguments are drawn for it.
    std::rotate(at, at + 1, roots_.end());
    return;
  }
  ArgumentPack pack = arguments(type.descriptor());
  construct(type, pack);
  if (!planning_) return;
  // The lists made and entities grow together, so a place in one is the same place in the other.
  planning_->made.push_back({&type, std::move(pack), {}});
  planning_->entities.push_back(roots_.back().ptr());
}

void RandomModel::construct(KivType const& type, ArgumentPack const& arguments) {
  Datum root(*type.descriptor().data);
  type.descriptor().construct(arguments.addresses(), root.data());
  census_.add(*roots_.emplace_back(static_cast<Entity*>(root.referent())));
}

// The census lists entities in the order in which they were found and not by address, so the same
// draws pick the matching entity in a replay.
PtrInterface* RandomModel::referent(TypeDescriptor const& type) {
  std::vector<Entity*> fitting = census_.living();
  std::erase_if(fitting, [&type](Entity const* entity) { return !type.describes(entity); });
  return fitting.empty() ? nullptr : random_.pick(fitting);
}

ArgumentPack RandomModel::arguments(TypeDescriptor const& type) {
  ArgumentPack pack(type.parameters);
  for (std::size_t index = 0; index < type.parameters.size(); ++index) {
    pack[index].type().assign(pack[index].data(), values_.key(pack[index].type()).data());
  }
  return pack;
}

Datum RandomModel::element(Attribute const& attribute) {
  Datum value = values_.value(*attribute.value);
  for (Attribute const* const field : fieldsOf(value.type())) {
    if (field->name != attribute.keyName) continue;
    field->value->assign(field->field(value.data()), values_.key(*field->value).data());
  }
  if (attribute.inPieces && random_.oneIn(100)) {
    // Too long for one record, whatever the buffer.
    auto& text = *static_cast<String8*>(value.data());
    text = concatenate(text, std::string(33000, '.'), text);
  }
  return value;
}

void RandomModel::change() {
  // Now and then the child removed last is let go, so that it can die unless something else still
  // refers to it.
  if (random_.oneIn(16)) removed_ = nullptr;
  Ptr<Entity> const entity = random_.oneIn(4) ? roots_.back() : random_.pick(census_.living());
  auto const attributes = entity->fwkType()->loggedAttributes();
  if (attributes.empty()) return;
  // Plain values are the many, but it is among the others that changes get in each other's way.
  Attribute const* attribute = random_.pick(attributes);
  // With 8 of 10 attributes plain, the first pick and three more still end on a plain one in 0.8
  // to the fourth, about 41 of 100 cases.
  for (int again = 0; again < 3; ++again) {
    if (attribute->isCollection() || attribute->value->isReference()) break;
    attribute = random_.pick(attributes);
  }
  change(*entity, *attribute);
}

void RandomModel::change(Entity& entity, Attribute const& attribute) {
  Site const site{&entity, &attribute};
  if (attribute.kind == AttributeKind::queueMetadata) {
    // Just short of where the indexes wrap, with the queue emptied first.
    Attribute const& queue = *entity.fwkType()->attribute(attribute.id + 1);
    void* const field = queue.field(ownerOf(entity));
    while (queue.storage->size(field) > 0) removeOne({&entity, &queue}, field);
    // Gives 0 or one of 4294967293 to 4294967295. Both indexes get the same number, as fits a
    // queue without elements.
    auto const index = static_cast<U32>(0 - random_.below(4));
    QueueMetadata const indexes(index, index);
    return assign(entity, attribute, &indexes);
  }
  if (!attribute.isCollection() && !attribute.ownsElements()) {
    return assign(entity, attribute, element(attribute).data());
  }

  void* const field = attribute.field(ownerOf(entity));
  if (random_.oneIn(attribute.kind == AttributeKind::queue ? 8 : 3)) return removeOne(site, field);
  if (attribute.ownsElements()) return changeOwned(site, field);
  if (attribute.kind == AttributeKind::queue) return changeQueue(site, field);
  Datum const value = element(attribute);
  if (attribute.kind == AttributeKind::referenceSet && !value.referent()) return;
  attribute.storage->store(site, field, values_.key(*attribute.key).data(), value.data());
}

void RandomModel::putSilently(Entity& entity, Attribute const& attribute, void const* key) {
  // Keeps the drawn key alive for as long as key points into it.
  std::optional<Datum> drawn;
  if (attribute.isCollection() && !key) key = drawn.emplace(values_.key(*attribute.key)).data();
  Datum value = element(attribute);
  // The element's own key field was drawn separately and must agree with the key it is stored
  // under.
  if (key) keyInto(attribute, value.data(), key);
  // A Site without an entity leaves the storage nothing to count the change on or to notify for.
  attribute.storage->store({nullptr, &attribute}, attribute.field(ownerOf(entity)), key,
                           value.data());
}

void RandomModel::empty() {
  removed_ = nullptr;
  census_.emptyAll();
}

void RandomModel::changeOwned(Site site, void* field) {
  Attribute const& attribute = *site.attribute;
  ArgumentPack pack = arguments(*attribute.value->descriptor);
  Datum child(*attribute.value);
  // The first argument serves as the child's key. With four keys in a pool it is often taken, so
  // the old child is erased first and create makes a new one under the same key.
  if (attribute.isCollection()) attribute.storage->erase(site, field, pack[0].data(), child.data());
  attribute.storage->create(site, field, pack.addresses(), child.data());
}

void RandomModel::changeQueue(Site site, void* field) try {
  Attribute const& queue = *site.attribute;
  Datum value = element(queue);
  if (random_.oneIn(6)) return queue.storage->dequeue(site, field, value.data());
  if (!random_.oneIn(4)) return queue.storage->enqueue(site, field, value.data());
  // Over an element, into a hole, or a little beyond either end.
  QueueMetadata indexes;
  site.entity->fwkType()->attribute(queue.id - 1)->load(ownerOf(*site.entity), nullptr, &indexes);
  U32 const end = random_.oneIn(2) ? indexes.firstIndex : indexes.nextIndex;
  // Lands between 2 below and 2 above the chosen end: from 10, one of 8 to 12. The cast wraps, so
  // 2 below 0 is 4294967294.
  auto const index = static_cast<U32>(end + random_.below(5) - 2);
  queue.storage->store(site, field, &index, value.data());
} catch (RangeException const&) {
  // With elements at both ends of the indexes and no wrap between them, the queue is full.
}

void RandomModel::removeOne(Site site, void* field) {
  Attribute const& attribute = *site.attribute;
  std::optional<Datum> key;
  if (attribute.isCollection()) {
    U32 const size = attribute.storage->size(field);
    if (size == 0) return;
    auto const at = attribute.storage->cursor(field, nullptr);
    // Takes 0 to size - 1 steps, so the cursor stops on an element and not at the end.
    for (std::size_t steps = random_.below(size); steps > 0; --steps) at->advance();
    key.emplace(*attribute.key, at->key());
  }
  Datum removed(*attribute.value);
  attribute.storage->erase(site, field, key ? key->data() : nullptr, removed.data());
  // Half of the removed children are kept for later references to pick up; keeping a new one
  // releases the one before.
  if (attribute.ownsElements() && random_.oneIn(2)) removed_ = removed.referent();
}

}  // namespace Support
