// A few root entities, and random changes to them and to all that they come to hold.
//
// It names no type: whatever a definition can declare, it changes by its descriptor.
#pragma once

#include "Contents.h"
#include "RandomValues.h"

namespace Support {

class RandomModel {
 public:
  /// The roots that the first constructor made, with the random numbers and keys that it used.
  class Plan;

  /// The last root is a `subject`. The others give its references something to refer to.
  RandomModel(Random& random, Kiv::KivType const& subject);
  /// The model that the first constructor makes with a `random` in the state that `plan` was
  /// made from, made again without looking for types or values; `random` is left as it would be.
  RandomModel(Random& random, Plan const& plan);

  /// What the first constructor does with `random` as it is now, for the second to do again. Null
  /// if a root's argument or a key refers to an entity that another model would not have: one
  /// other than an earlier root.
  static std::shared_ptr<Plan const> plan(Random random, Kiv::KivType const& subject);

  std::vector<Kiv::Ptr<Kiv::Entity>> const& roots() const { return roots_; }
  /// Also knows the children that have been removed but are still referred to.
  Census& census() { return census_; }

  /// Each of these may happen to leave things as they are.
  void change();
  void change(Kiv::Entity& entity, Kiv::Attribute const& attribute);
  /// Removes an element of a collection, if it has any.
  void removeOne(Kiv::Entity& entity, Kiv::Attribute const& collection) {
    removeOne({&entity, &collection}, collection.field(ownerOf(entity)));
  }
  /// Stores a value of a scalar, or of a collection of values under `key` (under one of the keys
  /// that changes pick among, if that is null), and counts and tells nothing: what the typed
  /// `new...` of a collection does.
  void putSilently(Kiv::Entity& entity, Kiv::Attribute const& attribute, void const* key = nullptr);
  /// Leaves nothing but the roots, and what they were constructed with.
  void empty();

 private:
  RandomModel(Random& random, Kiv::KivType const& subject, Plan* planning);
  void addRootsFor(Kiv::DataType const& type, std::set<Kiv::TypeDescriptor const*>& seen);
  void addRoot(Kiv::KivType const& type);
  void construct(Kiv::KivType const& type, Kiv::ArgumentPack const& arguments);
  Kiv::PtrInterface* referent(Kiv::TypeDescriptor const& type);
  Kiv::ArgumentPack arguments(Kiv::TypeDescriptor const& type);
  Kiv::Datum element(Kiv::Attribute const& attribute);
  void changeOwned(Kiv::Site site, void* field);
  void changeQueue(Kiv::Site site, void* field);
  void removeOne(Kiv::Site site, void* field);

  Random& random_;
  RandomValues values_;
  Census census_;
  std::vector<Kiv::Ptr<Kiv::Entity>> roots_;
  /// Where the first constructor notes what it does, or null.
  Plan* planning_ = nullptr;
  /// The child that was removed last. It is held, so that it can be referred to only afterwards.
  Kiv::Ptr<Kiv::PtrInterface> removed_;
};

}  // namespace Support
