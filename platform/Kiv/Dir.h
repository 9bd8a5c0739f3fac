// A directory of root entities, by name. It is their parent and keeps them alive.
#pragma once

#include <Kiv/Entity.h>

#include <map>

namespace Kiv {

class Dir : public Entity {
 public:
  class Entry : public PtrInterface {
   public:
    /// An entry is `synchronised` once a peer has declared its entity complete.
    enum State : U32 { local = 0, synchronised = 3 };

    explicit Entry(Ptr<Entity> entity) : entity_(std::move(entity)) {}
    Ptr<Entity> const& entity() const { return entity_; }
    State state() const { return state_; }
    void stateIs(State state) { state_ = state; }

   private:
    Ptr<Entity> entity_;
    State state_ = local;
  };

  explicit Dir(Name name) : Entity(std::move(name)) {}
  ~Dir() override;

  static TypeDescriptor const kivDescriptor;
  static KivType* _fwkType() { return kivDescriptor.type(); }
  KivType* fwkType() const override { return _fwkType(); }

  /// The process's nameless top directory. A string form can name only what lies under it.
  static Ptr<Dir> root();

  /// Null if there is none.
  Ptr<Entry> entry(Name const& name) const;
  /// Enters a parentless entity under its name, which must be free.
  void entityIs(Ptr<Entity> const& entity);
  /// The entity of that name, which the type with the dotted name creates if there is none.
  Ptr<Entity> entityIs(String8 const& typeName, Name const& name);
  /// Answers the removed entity, or null.
  Ptr<Entity> entityDel(Name const& name);

  /// The entity with that full name, in this directory or owned from within it; else null.
  Ptr<Entity> descendant(String8 const& path);

 private:
  static Ptr<Entity> search(Entity& top, std::string_view path);

  std::map<Name, Ptr<Entry>> entries_;
};

}  // namespace Kiv
