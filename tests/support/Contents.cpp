/*
 * Walks entities and values through their attribute descriptors instead of concrete types. Census
 * puts a weak observer on an entity and follows references and value fields from it; a change
 * notification makes it look through the changed attribute again, so entities attached later are
 * found too. Comparison descends two graphs in step, from entity to attribute to value and back to
 * entity, and builds the path of the first difference as the calls return. Both record an entity
 * before looking inside it, which ends cycles.
 */
#include "Contents.h"

#include <Kiv/Datum.h>

#include <cstring>

namespace Support {

using namespace Kiv;

namespace {

Entity* entityIn(DataType const& type, void const* reference) {
  return static_cast<Entity*>(type.referent(reference));
}

std::string keysOf(Attribute const& collection, void const* owner) {
  std::string keys = "the keys {";
  for (auto at = collection.cursor(owner); !at->atEnd(); at->advance()) {
    keys += concatenate(" ", collection.key->print(at->key()));
  }
  return keys + " }";
}

bool holdsReferences(DataType const& type) {
  for (Attribute const* const field : fieldsOf(type)) {
    if (holdsReferences(*field->value)) return true;
  }
  return type.isReference();
}

// Empties a collection or a single child, and overwrites a scalar only if its value can hold a
// reference, so plain numbers and texts keep what they have. Attributes without storage are left
// alone.
void empty(Entity& entity, Attribute const& attribute) {
  if (!attribute.storage) return;
  Site const site{&entity, &attribute};
  void* const field = attribute.field(ownerOf(entity));
  Datum blank(*attribute.value);
  if (attribute.ownsElements()) {
    attribute.storage->clear(site, field);
  } else if (attribute.isCollection()) {
    while (attribute.storage->size(field) > 0) {
      // The first key is looked up afresh in each round, since the erase changes the collection
      // that the cursor walked.
      Datum const key(*attribute.key, attribute.cursor(ownerOf(entity))->key());
      attribute.storage->erase(site, field, key.data(), blank.data());
    }
  } else if (holdsReferences(*attribute.value)) {
    attribute.storage->store(site, field, nullptr, blank.data());
  }
}

}  // namespace

std::vector<KivType const*> loggedTypes() {
  std::vector<KivType const*> types;
  for (KivType const* const type : KivType::all()) {
    if (type->descriptor().isLogged) types.push_back(type);
  }
  return types;
}

std::span<Attribute const* const> fieldsOf(DataType const& type) {
  if (type.descriptor->kind != TypeKind::value) return {};
  return type.descriptor->type()->storedAttributes();
}

void keyInto(Attribute const& collection, void* element, void const* key) {
  for (Attribute const* const field : fieldsOf(*collection.value)) {
    if (field->name == collection.keyName) field->value->assign(field->field(element), key);
  }
}

class Census::Watch : public Entity::NotifieeConst {
 public:
  explicit Watch(Census& census) : census_(census) { isWeakReferenceIs(true); }
  using NotifieeConst::entity;

 private:
  void kivOnChange(Attribute const& attribute, void const*) override {
    // Unlike emplace, insert makes no node for a pair that is there already.
    census_.changed_.insert({entity()->fwkType(), &attribute});
    census_.addHeld(attribute, ownerOf(*entity()));
  }

  Census& census_;
};

Census::Census() = default;

Census::~Census() { emptyAll(); }

void Census::add(Entity const& entity) {
  Ptr<Watch>& watch = byAddress_[&entity];
  // A watch whose entity has died answers null here, so a new entity at the same address gets a
  // watch of its own.
  if (watch && watch->entity()) return;
  watch = watches_.emplace_back(make<Watch>(*this));
  watch->notifierIs(&entity);
  watch->isRegisteredNotifieeIs(true);
  for (Attribute const* const attribute : entity.fwkType()->storedAttributes()) {
    addHeld(*attribute, ownerOf(entity));
  }
}

// Adds what one attribute holds. Fields recurse with the value itself as owner, so a reference two
// structures deep is still found. Collection keys are not looked at.
void Census::addHeld(Attribute const& attribute, void const* owner) {
  DataType const& type = *attribute.value;
  if (!attribute.storage || !holdsReferences(type)) return;
  auto const addFrom = [&](void const* value) {
    if (type.isReference() && type.referent(value)) add(*entityIn(type, value));
    for (Attribute const* const field : fieldsOf(type)) addHeld(*field, value);
  };
  if (!attribute.isCollection()) return addFrom(attribute.find(owner));
  for (auto at = attribute.cursor(owner); !at->atEnd(); at->advance()) addFrom(at->value());
}

std::vector<Entity*> Census::living() {
  // Dead entities leave only this list; their entries in byAddress_ stay until add meets the
  // address again. The pointers returned keep nothing alive, so a caller that lets entities go
  // must hold them first, as emptyAll does.
  std::erase_if(watches_, [](Ptr<Watch> const& watch) { return !watch->entity(); });
  std::vector<Entity*> entities;
  entities.reserve(watches_.size());
  for (Ptr<Watch> const& watch : watches_) entities.push_back(const_cast<Entity*>(watch->entity()));
  return entities;
}

void Census::emptyAll() {
  std::vector<Entity*> const entities = living();
  // Emptying one entity can drop the last reference to another one further on in the list, so all
  // are held until the loop is done.
  for (Ptr<Entity> const& entity : std::vector<Ptr<Entity>>(entities.begin(), entities.end())) {
    for (Attribute const* const attribute : entity->fwkType()->loggedAttributes()) {
      empty(*entity, *attribute);
    }
  }
}

std::string Comparison::mismatch(std::string_view source, std::string_view replica) const {
  constexpr std::size_t shown = 200;
  return concatenate(": ", sides_.first, " has ", source.substr(0, shown), ", ", sides_.second, " ",
                     replica.substr(0, shown));
}

std::string Comparison::difference(Entity const* source, Entity const* replica) {
  auto const shown = [](Entity const* entity) {
    return entity ? concatenate(entity->fwkType()->fullName(), " ", entity->fullName()) : "null";
  };
  if (!source && !replica) return {};
  if (!source || !replica || source->fwkType() != replica->fwkType()) {
    return mismatch(shown(source), shown(replica));
  }
  // With A already paired with X, a later A with Y reports two replicas, and B with X reports two
  // sources. A with X again returns empty without a second descent.
  auto const [pair, isNew] = replicaOf_.emplace(source, replica);
  if (!isNew) return pair->second == replica ? "" : ": two replicas of " + shown(source);
  if (!replicas_.insert(replica).second) return ": two sources of " + shown(replica);

  for (Attribute const* const attribute : source->fwkType()->attributes()) {
    if (!attribute->storage && !attribute->isReplicated()) continue;
    std::string const found = inAttribute(*attribute, ownerOf(*source), ownerOf(*replica));
    // Each level puts its own step in front, giving for example "/a[2].b: the source has 5, the
    // replica has 6".
    if (!found.empty()) return concatenate("/", attribute->name, found);
  }
  return {};
}

std::string Comparison::inAttribute(Attribute const& attribute, void const* source,
                                    void const* replica) {
  DataType const& type = *attribute.value;
  if (!attribute.isCollection()) {
    Datum ours(type);
    Datum theirs(type);
    attribute.load(source, nullptr, ours.data());
    attribute.load(replica, nullptr, theirs.data());
    return inValue(type, ours.data(), theirs.data());
  }
  // Side by side, because the order is part of the state.
  auto const ours = attribute.cursor(source);
  auto const theirs = attribute.cursor(replica);
  for (; !ours->atEnd() || !theirs->atEnd(); ours->advance(), theirs->advance()) {
    // Keys 1, 2 against 2, 1 fail in the first round; 1, 2 against 1 fails in the second, where
    // just one cursor has ended. Past this test neither cursor is at its end, so both may be read
    // and advanced.
    if (ours->atEnd() || theirs->atEnd() || !attribute.key->equal(ours->key(), theirs->key())) {
      return mismatch(keysOf(attribute, source), keysOf(attribute, replica));
    }
    std::string const found = inValue(type, ours->value(), theirs->value());
    if (!found.empty()) return concatenate("[", attribute.key->print(ours->key()), "]", found);
  }
  return {};
}

std::string Comparison::inValue(DataType const& type, void const* source, void const* replica) {
  if (type.isReference()) return difference(entityIn(type, source), entityIn(type, replica));
  if (type.equal(source, replica)) return {};
  // A number that is not one is unequal even to itself, but a copy of it has the same bits.
  bool const isLeaf = fieldsOf(type).empty() && type.descriptor->size > 0;
  if (isLeaf && std::memcmp(source, replica, type.descriptor->size) == 0) return {};
  for (Attribute const* const field : fieldsOf(type)) {
    std::string const found = inAttribute(*field, source, replica);
    if (!found.empty()) return concatenate(".", field->name, found);
  }
  // A value can be unequal as a whole while each field matches, as when one of them is a
  // not-a-number with the same bits.
  if (!fieldsOf(type).empty()) return {};
  return type.print ? mismatch(type.print(source), type.print(replica)) : ": the values differ";
}

}  // namespace Support
