// Walks over what entities and values hold, by their descriptors alone.
#pragma once

#include <Kiv/Entity.h>
#include <Kiv/reflection/KivType.h>

#include <map>
#include <memory>
#include <set>

namespace Support {

/// The entity types that have an attribute log, in the order of their names.
std::vector<Kiv::KivType const*> loggedTypes();

/// The fields of a value that a definition declares; none for any other type.
std::span<Kiv::Attribute const* const> fieldsOf(Kiv::DataType const& type);

/// Writes `key` into the field of `element` that the collection is keyed by, if it is keyed by one.
void keyInto(Kiv::Attribute const& collection, void* element, void const* key);

/// What descriptors take as the `owner` of the entity's attributes.
inline Kiv::PtrInterface* ownerOf(Kiv::Entity const& entity) {
  return const_cast<Kiv::Entity*>(&entity);
}

/// Keeps track of entities, and of all that they own or refer to now or later, while those live.
/// It keeps none of them alive.
class Census {
 public:
  using Changed = std::set<std::pair<Kiv::KivType const*, Kiv::Attribute const*>>;

  Census();
  /// Empties the entities, since those that refer to each other would never die.
  ~Census();

  void add(Kiv::Entity const& entity);
  /// In the order in which they were found.
  std::vector<Kiv::Entity*> living();
  /// The attributes whose observers have been notified.
  Changed const& changed() const { return changed_; }
  /// Removes every element, child and reference that can be removed.
  void emptyAll();

 private:
  class Watch;
  void addHeld(Kiv::Attribute const& attribute, void const* owner);

  std::vector<Kiv::Ptr<Watch>> watches_;
  /// An address may have been that of an entity that has died.
  std::map<Kiv::Entity const*, Kiv::Ptr<Watch>> byAddress_;
  Changed changed_;
};

/// Compares sources with their replicas, to any depth. References are compared by what they refer
/// to, and through all calls one entity must correspond to just one.
class Comparison {
 public:
  /// `sides` name the first entities and the second in what differs.
  explicit Comparison(std::pair<std::string, std::string> sides = {"the source", "the replica"})
      : sides_(std::move(sides)) {}

  /// The path of the first difference and what differs there; empty if nothing does.
  std::string difference(Kiv::Entity const* source, Kiv::Entity const* replica);
  /// The number of source entities that have been reached.
  std::size_t entityCount() const { return replicaOf_.size(); }

 private:
  std::string inAttribute(Kiv::Attribute const& attribute, void const* source, void const* replica);
  std::string inValue(Kiv::DataType const& type, void const* source, void const* replica);
  std::string mismatch(std::string_view source, std::string_view replica) const;

  std::pair<std::string, std::string> sides_;

  std::map<Kiv::Entity const*, Kiv::Entity const*> replicaOf_;
  std::set<Kiv::Entity const*> replicas_;
};

}  // namespace Support
