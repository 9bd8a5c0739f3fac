/*
 * Keeps the part of a shared-memory table that is the same for every record type: its counters,
 * its path and its publication. Binding starts with a short path; handleParent publishes the table
 * and then takes over the writer's path. CollectionControl reads the same Binding and offers path
 * and shared to reflection.
 */
#include <Grano/Counters.h>
#include <Kiv/reflection/Describe.h>
#include <KivDrelk/KivDrelkMap.h>

namespace KivDrelk {
namespace {

Kiv::U64* counterOf(Kiv::Site site, char const* operation) {
  // The key leaves out the entity, so collections of the same name in different entities ask for
  // the same counter.
  Grano::CounterKey const key(Kiv::concatenate(site.attribute->name, operation));
  return Grano::writer().counterIs({key, 0});
}

}  // namespace

Binding::Binding(Kiv::Site site, Drelk::DrelkMapBase& map)
    : writes_(counterOf(site, "Is")),
      deletions_(counterOf(site, "Del")),
      notifications_(counterOf(site, "Notify")),
      site_(site),
      map_(map),
      path_(shortPath(site)) {}

Kiv::String8 Binding::shortPath(Kiv::Site site) {
  return Kiv::concatenate(site.entity->name(), "/", site.attribute->name);
}

Kiv::Ptr<CollectionControl> Binding::control() const { return Kiv::make<CollectionControl>(*this); }

void Binding::handleParent(Kiv::Ptr<Kiv::Entity> const& parent) {
  if (!parent) {
    // hasHadParent_ stays set, so an orphan cannot be given a parent again.
    map_.writer().detach();
    path_ = shortPath(site_);
    return;
  }
  if (hasHadParent_) {
    throw Yarvo::InvalidInitializeException(
        Kiv::concatenate("Entity ", site_.entity->name(), " already initialized"));
  }
  // Comes before the two assignments, so that an exception leaves the path and the flag as they
  // were.
  map_.share(Kiv::concatenate(parent->fullName(), "/", shortPath(site_)));
  path_ = map_.writer().path();
  hasHadParent_ = true;
}

constinit Kiv::Attribute const CollectionControl::kivAttributes[] = {
    {.id = 130,
     .name = "path",
     .kind = Kiv::AttributeKind::computed,
     .owner = &kivDescriptor,
     .value = &Kiv::dataTypeOf<Kiv::String8>,
     .call = Kiv::callOf<&CollectionControl::path>},
    {.id = 131,
     .name = "shared",
     .kind = Kiv::AttributeKind::computed,
     .owner = &kivDescriptor,
     .value = &Kiv::dataTypeOf<bool>,
     .call = Kiv::callOf<&CollectionControl::shared>},
};

constinit Kiv::TypeDescriptor const CollectionControl::kivDescriptor =
    Kiv::describeObject<CollectionControl>("KivDrelk::CollectionControl", kivAttributes);

}  // namespace KivDrelk
