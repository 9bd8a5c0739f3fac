// A few root entities, and random changes to them and to all that they come to hold.
//
// It names no type: whatever a definition can declare, it changes by its descriptor.
#pragma once

#include "Contents.h"
#include "RandomValues.h"

namespace Support {

class RandomModel {
 public:
  /// The last root is a `subject`. The others give its references something to refer to.
  RandomModel(Random& random, Kiv::KivType const& subject);

  std::vector<Kiv::Ptr<Kiv::Entity>> const& roots() const { return roots_; }
  /// Also knows the children that have been removed but are still referred to.
  Census& census() { return census_; }

  /// Each of these may happen to leave things as they are.
  void change();
  void change(Kiv::Entity& entity, Kiv::Attribute const& attribute);
  /// Leaves nothing but the roots, and what they were constructed with.
  void empty();

 private:
  void addRootsFor(Kiv::DataType const& type, std::set<Kiv::TypeDescriptor const*>& seen);
  void addRoot(Kiv::KivType const& type);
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
  /// The child that was removed last. It is held, so that it can be referred to only afterwards.
  Kiv::Ptr<Kiv::PtrInterface> removed_;
};

}  // namespace Support
