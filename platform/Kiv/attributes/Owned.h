// The attributes that create their elements and own them.
//
// An owned entity has its owner as parent exactly while it is in the attribute.
#pragma once

#include <Kiv/attributes/Collection.h>

namespace Kiv {

/// The first constructor parameter of `object` whose kept value differs from the argument given
/// for it, or null if none does. A parameter that is not kept differs from nothing.
Parameter const* differentArgument(PtrInterface const& object, Arguments arguments);
/// Raises the name-in-use exception unless `object` was constructed from these arguments.
void needSameArguments(PtrInterface const& object, Arguments arguments);
/// Whether both are of one type and were constructed from the same arguments.
bool sameIdentity(PtrInterface const& a, PtrInterface const& b);

template <class T>
class OwnedSet
    : public Collection<OwnedSet<T>, HashTable<HashMapNode<typename T::KivKey, Ptr<T>>>> {
 public:
  using Owned = T;

  OwnedSet() = default;
  OwnedSet(OwnedSet const&) = delete;
  OwnedSet& operator=(OwnedSet const&) = delete;
  ~OwnedSet() {
    for (auto const& element : this->iterator()) disown(*element.value());
  }

  /// The element with these constructor arguments, created if its key is absent.
  /// Finding it counts a change too, but notifies nobody.
  template <class... Args>
  ValidPtr<T> is(Site site, Args const&... args) {
    auto const key = T::kivKeyFor(args...);
    if (Ptr<T> const present = this->get(key)) {
      takeActivity(*present, args...);
      void const* const arguments[] = {&args...};
      if constexpr (sizeof...(args) > 1) needSameArguments(*present, arguments);
      site.countChange();
      return present;
    }
    Ptr<T> const created = add(site, args...);
    site.changed(&key);
    return created;
  }

  /// Creates an element in place of any other under its key, without counting or notifying.
  template <class... Args>
  Ptr<T> add(Site site, Args const&... args) {
    auto const key = T::kivKeyFor(args...);
    Ptr<T> created = make<T>(args...);
    Ptr<T> const replaced = this->get(key);
    this->put(key, created);
    if constexpr (std::is_base_of_v<Entity, T>) {
      countLinking(*created);
      created->parentAttrIdIs(site.attribute->id);
      created->parentIs(site.entity);
    }
    if (replaced) disown(*replaced);
    return created;
  }

  template <class Node>
  static void finishRemoval(Site site, Node const& removed) {
    KeepAlive const entity(site.entity);
    disown(*removed.value());
    site.notify(&removed.key());
  }

 private:
  static void disown(T& element) {
    if constexpr (std::is_base_of_v<Entity, T>) {
      countLinking(element);
      element.parentIs(nullptr);
    }
  }

  static void countLinking(T& element) {
    if constexpr (requires { T::kivCountsLinking; }) Site{&element}.countChange();
  }

  /// A machine that is asked for again moves to the activity given, which is its first argument.
  template <class First, class... Rest>
  static void takeActivity(T& element, First const& first, Rest const&...) {
    if constexpr (requires { element.kivFwkActivityIs(first); }) element.kivFwkActivityIs(first);
  }
};

/// At most one entity, created from its key.
template <class T>
class OwnedChild {
 public:
  using Owned = T;
  using Value = Ptr<T>;

  OwnedChild() = default;
  OwnedChild(OwnedChild const&) = delete;
  OwnedChild& operator=(OwnedChild const&) = delete;
  ~OwnedChild() {
    if (child_) child_->parentIs(nullptr);
  }

  Ptr<T> const& get() const { return child_; }

  /// The child with that key. Replacing another counts two changes, and notifies once.
  ValidPtr<T> is(Site site, typename T::KivKey const& key) {
    if (child_ && child_->fwkKey() == key) {
      site.countChange();
      return child_;
    }
    KeepAlive const entity(site.entity);
    Ptr<T> const created = create(site, key);
    Ptr<T> const replaced = std::exchange(child_, created);
    if (replaced) {
      site.countChange();
      replaced->parentIs(nullptr);
    }
    site.changed(nullptr);
    return created;
  }

  /// A child that names its owner as parent but is not stored. The caller must not let it
  /// outlive the owner.
  static Ptr<T> create(Site site, typename T::KivKey const& key) {
    Ptr<T> created = make<T>(key);
    created->parentAttrIdIs(site.attribute->id);
    created->parentIs(site.entity);
    return created;
  }

  /// Answers the removed child, or null.
  Ptr<T> del(Site site) {
    Ptr<T> removed = std::exchange(child_, nullptr);
    if (!removed) return nullptr;
    KeepAlive const entity(site.entity);
    site.countChange();
    removed->parentIs(nullptr);
    site.notify(nullptr);
    return removed;
  }

 private:
  Ptr<T> child_;
};

}  // namespace Kiv
