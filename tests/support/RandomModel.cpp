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

void assign(Entity& entity, Attribute const& attribute, void const* value) {
  if (!attribute.storage) return attribute.assign(ownerOf(entity), &value, nullptr);
  attribute.storage->store({&entity, &attribute}, attribute.field(ownerOf(entity)), nullptr, value);
}

}  // namespace

RandomModel::RandomModel(Random& random, KivType const& subject)
    : random_(random), values_(random, [this](auto const& type) { return referent(type); }) {
  std::set<TypeDescriptor const*> seen;
  addRootsFor(*subject.descriptor().data, seen);
  addRoot(subject);
}

/// Gives each reference within `type` a root to refer to, and one that can own such an entity.
void RandomModel::addRootsFor(DataType const& type, std::set<TypeDescriptor const*>& seen) {
  if (!seen.insert(type.descriptor).second) return;
  for (Attribute const* const attribute : type.descriptor->type()->storedAttributes()) {
    DataType const& held = *attribute->value;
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
    std::rotate(at, at + 1, roots_.end());
    return;
  }
  Datum root(*type.descriptor().data);
  type.descriptor().construct(arguments(type.descriptor()).addresses(), root.data());
  census_.add(*roots_.emplace_back(static_cast<Entity*>(root.referent())));
}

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
  if (random_.oneIn(16)) removed_ = nullptr;
  Ptr<Entity> const entity = random_.oneIn(4) ? roots_.back() : random_.pick(census_.living());
  auto const attributes = entity->fwkType()->loggedAttributes();
  if (attributes.empty()) return;
  // Plain values are the many, but it is among the others that changes get in each other's way.
  Attribute const* attribute = random_.pick(attributes);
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

void RandomModel::empty() {
  removed_ = nullptr;
  census_.emptyAll();
}

void RandomModel::changeOwned(Site site, void* field) {
  Attribute const& attribute = *site.attribute;
  ArgumentPack pack = arguments(*attribute.value->descriptor);
  Datum child(*attribute.value);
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
    for (std::size_t steps = random_.below(size); steps > 0; --steps) at->advance();
    key.emplace(*attribute.key, at->key());
  }
  Datum removed(*attribute.value);
  attribute.storage->erase(site, field, key ? key->data() : nullptr, removed.data());
  if (attribute.ownsElements() && random_.oneIn(2)) removed_ = removed.referent();
}

}  // namespace Support
