/*
 * Holds entities by name and finds them by full name. Entering and removing keep the map's entry
 * and the entity's parent in step, and `parentIs` tells the observers. A search walks down through
 * entries and owned attributes, comparing full names on the way.
 */
#include <Kiv/Dir.h>
#include <Kiv/reflection/Describe.h>

namespace Kiv {

constinit TypeDescriptor const Dir::kivDescriptor = {
    .fullName = "Kiv::Dir",
    .kind = TypeKind::entity,
    .base = &Entity::kivDescriptor,
    .depth = 1,
    .size = sizeof(Dir),
    .data = &dataTypeOf<Ptr<Dir>>,
    .newHandle = newHandleOf<Dir>,
};

// The name is copied because `entityDel` erases the map node that holds the key.
Dir::~Dir() {
  while (!entries_.empty()) entityDel(Name(entries_.begin()->first));
}

Ptr<Dir> Dir::root() {
  static auto const* const instance = new Ptr<Dir>(make<Dir>(Name()));
  return *instance;
}

Ptr<Dir::Entry> Dir::entry(Name const& name) const {
  auto const found = entries_.find(name);
  return found == entries_.end() ? nullptr : found->second;
}

void Dir::entityIs(Ptr<Entity> const& entity) {
  if (!entity) throwRangeException("null entity in a directory not allowed");
  if (entity->parent() == this) return;
  Name const name = entity->name();
  if (entity->parent() || entries_.contains(name)) {
    throwNameInUseException(concatenate("entering ", valueToStrep(name), " again not allowed"));
  }
  // The entry goes in first, so observers told by `parentIs` already find the entity here. If the
  // parent is refused, the entry is taken out again.
  entries_.emplace(name, make<Entry>(entity));
  try {
    entity->parentIs(this);
  } catch (...) {
    entries_.erase(name);
    throw;
  }
}

Ptr<Entity> Dir::entityIs(String8 const& typeName, Name const& name) {
  KivType const* const type = KivType::find(typeName);
  if (!type) throwRangeException(concatenate("no such type: ", typeName));
  Ptr<Entry> const present = entry(name);
  // The type must match exactly; an entity of a derived type is not returned.
  if (present && present->entity()->fwkType() == type) return present->entity();
  Ptr<Entity> entity = type->newEntity(name, this);
  entityIs(entity);
  return entity;
}

Ptr<Entity> Dir::entityDel(Name const& name) {
  Ptr<Entry> const removed = entry(name);
  if (!removed) return nullptr;
  entries_.erase(name);
  // `removed` keeps the entity alive past the erasure, and observers told here find the name
  // already free.
  removed->entity()->parentIs(nullptr);
  return removed->entity();
}

Ptr<Entity> Dir::descendant(String8 const& path) { return search(*this, path); }

// Names and keys may hold slashes, so a path cannot be split: it is matched by prefix.
Ptr<Entity> Dir::search(Entity& top, std::string_view path) {
  String8 const own = top.fullName();
  if (path == own.view()) return &top;
  // The path is longer than `own` by now, so the index is in range. With `own` as "/a", "/a/b"
  // goes on and "/ab" is refused.
  if (!path.starts_with(own.view()) || path[own.size()] != '/') return nullptr;

  Ptr<Entity> found;
  auto const visit = [&](PtrInterface& child) {
    if (!found) found = search(static_cast<Entity&>(child), path);
  };
  if (auto const* const dir = dynamic_cast<Dir*>(&top)) {
    for (auto const& [name, entry] : dir->entries_) visit(*entry->entity());
  }
  for (Attribute const* const attribute : top.fwkType()->attributes()) {
    attribute->forEachOwned(static_cast<PtrInterface*>(&top), visit);
  }
  return found;
}

}  // namespace Kiv
