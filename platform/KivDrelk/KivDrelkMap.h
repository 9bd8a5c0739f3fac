// A shared-memory table as a collection of an entity, named by the entity's place in the tree.
//
// Until the entity has a parent, the table is its own: nobody can attach to it. The first parent
// publishes a new, empty table, and records written before go with the old writer. A second parent
// is refused. An orphan keeps its records, and is no longer published.
//
// Unlike other collections, it compares nothing: an equal record is written, counted and notified.
// The process's counters `<name>Is`, `<name>Del` and `<name>Notify` count attempts, not successes.
#pragma once

#include <Drelk/DrelkMap.h>
#include <Kiv/Entity.h>

namespace KivDrelk {

class CollectionControl;

/// The part that does not depend on the record type.
class Binding {
 public:
  Binding(Kiv::Site site, Drelk::DrelkMapBase& map);
  Binding(Binding const&) = delete;
  Binding& operator=(Binding const&) = delete;

  /// What readers attach by: the parent's full name if there is a parent, the entity's name, and
  /// the collection's.
  Kiv::String8 path() const { return path_; }
  Kiv::Ptr<CollectionControl> control() const;
  /// If the parent or the path is refused, with `Yarvo::InvalidInitializeException`, nothing
  /// changes.
  void handleParent(Kiv::Ptr<Kiv::Entity> const& parent);

 protected:
  ~Binding() = default;
  static Kiv::String8 shortPath(Kiv::Site site);

  Kiv::U64* const writes_;
  Kiv::U64* const deletions_;
  Kiv::U64* const notifications_;

 private:
  friend class CollectionControl;

  Kiv::Site site_;
  Drelk::DrelkMapBase& map_;
  Kiv::String8 path_;
  bool hasHadParent_ = false;
};

/// Tells a reflective client where a table is. It keeps the table's entity alive.
class CollectionControl : public Kiv::PtrInterface {
 public:
  explicit CollectionControl(Binding const& binding)
      : entity_(binding.site_.entity), binding_(binding) {}

  Kiv::String8 path() const { return binding_.path(); }
  /// Whether readers can attach.
  bool shared() const { return binding_.map_.writer().isShared(); }

  static Kiv::TypeDescriptor const kivDescriptor;
  static Kiv::Attribute const kivAttributes[2];
  static Kiv::KivType* _fwkType() { return kivDescriptor.type(); }
  Kiv::KivType* fwkType() const override { return _fwkType(); }

 private:
  Kiv::KeepAlive entity_;
  Binding const& binding_;
};

template <class R, auto key>
class KivDrelkMap : public Drelk::DrelkMap<R, key>, public Binding {
  using Map = Drelk::DrelkMap<R, key>;

 public:
  using typename Map::Iterator;
  using typename Map::Key;

  explicit KivDrelkMap(Kiv::Site site)
      : Map(std::string(shortPath(site).view())), Binding(site, *this) {}

  /// A table keeps no version.
  Kiv::U32 version() const { return 0; }
  R const* find(Key const& of) const { return this->safeLookup(of); }
  /// The default record if the key is absent.
  R get(Key const& of) const {
    R const* const found = find(of);
    return found ? *found : R();
  }

  /// Stores without counting or notifying.
  R const& add(R const& record) {
    this->safeWrite(record);
    return record;
  }
  void is(Kiv::Site site, R const& record) {
    ++*writes_;
    this->safeWrite(record);
    changed(site, this->keyOf(record));
  }
  /// Completes what `directWrite` opened.
  void commit(Kiv::Site site, R const* record) {
    ++*writes_;
    this->directCommit(record);
    changed(site, this->keyOf(*record));
  }

  /// Answers the removed record; for an absent key the default record.
  R del(Kiv::Site site, Key const& of) {
    ++*deletions_;
    R removed;
    if (this->safeRemove(of, removed)) changed(site, of);
    return removed;
  }
  R del(Kiv::Site site, Iterator const& at) {
    if (at) return del(site, at.key());
    ++*deletions_;
    return R();
  }
  void delAll(Kiv::Site site) {
    Kiv::KeepAlive const entity(site.entity);
    for (Iterator at = this->iterator(); at; ++at) del(site, at);
  }

  void notify(Kiv::Site site, Key of) {
    ++*notifications_;
    site.notify(&of);
  }

 private:
  void changed(Kiv::Site site, Key of) {
    site.countChange();
    notify(site, of);
  }
};

}  // namespace KivDrelk
