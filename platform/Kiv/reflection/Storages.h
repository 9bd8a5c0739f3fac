// The `Storage` of each kind of member: the typed operations, behind untyped addresses.
// There is one for each member type, however many attributes have that type.
#pragma once

#include <Kiv/attributes/Scalar.h>

#include <tuple>

namespace Kiv {

/// Calls `function` with the arguments, which have the types that the tuple `Types` lists.
template <class Types, class Function>
decltype(auto) applyArguments([[maybe_unused]] Arguments arguments, Function const& function) {
  // The index sequence pairs each untyped address with its type in the tuple. For a tuple of
  // String8 and U32, arguments[0] is read as a String8 and arguments[1] as a U32. Nothing is
  // converted or checked here, so the caller must pass at least that many addresses, each of an
  // object of exactly that type.
  return [&]<std::size_t... index>(std::index_sequence<index...>)->decltype(auto) {
    return function(*static_cast<std::tuple_element_t<index, Types> const*>(arguments[index])...);
  }
  (std::make_index_sequence<std::tuple_size_v<Types>>());
}

// The field itself is the value, so there is no key and both operations ignore that argument.
template <class T>
class ScalarStorage final : public Storage {
 public:
  void const* find(void const* field, void const*) const override { return field; }
  void store(Site site, void* field, void const*, void const* value) const override {
    scalarIs(site, *static_cast<T*>(field), *static_cast<T const*>(value));
  }
};

/// Finds or creates an element of `owned`, and assigns a reference to it to `element`.
template <class Member>
void createOwned(Member& owned, Site site, Arguments arguments, void* element) {
  *static_cast<typename Member::Value*>(element) =
      applyArguments<typename Member::Owned::KivParameters>(
          arguments, [&](auto const&... values) { return owned.is(site, values...); });
}

// Holds at most one owned element, so the key is ignored here as well.
template <class Member>
class ChildStorage final : public Storage {
 public:
  void const* find(void const* field, void const*) const override {
    // The address of the handle inside the field, not of the child. It is not null even when there
    // is no child, so the handle is what has to be tested.
    return &static_cast<Member const*>(field)->get();
  }
  void create(Site site, void* field, Arguments arguments, void* element) const override {
    createOwned(*static_cast<Member*>(field), site, arguments, element);
  }
  // The result is assigned, not constructed, so removed must point to a live Value. The same holds
  // for element in create.
  void erase(Site site, void* field, void const*, void* removed) const override {
    *static_cast<typename Member::Value*>(removed) = static_cast<Member*>(field)->del(site);
  }
  void clear(Site site, void* field) const override { static_cast<Member*>(field)->del(site); }
};

// Hides a member's own iterator behind the untyped Cursor.
template <class Iterator, class Key>
class IteratorCursor final : public Cursor {
 public:
  explicit IteratorCursor(Iterator at) : at_(std::move(at)) {}
  bool atEnd() const override { return !at_; }
  // The key is copied into the cursor, so the address stays the same and each call overwrites what
  // the previous one showed. Copy the key if it is needed after advancing.
  void const* key() const override { return &(key_ = at_.key()); }
  void const* value() const override { return &at_.value(); }
  void advance() override { ++at_; }
  // The copy starts at the same element and then moves independently.
  std::unique_ptr<Cursor> clone() const override { return std::make_unique<IteratorCursor>(at_); }

 private:
  Iterator at_;
  /// An element that holds its own key may have no address for it.
  mutable Key key_{};
};

// Adapts any keyed member. What the member can do is found out at compile time, and an operation
// it lacks goes to the version in Storage. The if constexpr branches are needed because every
// override is compiled for every member: a plain if would not compile for a member without enq or
// deq.
template <class Member>
class CollectionStorage final : public Storage {
  using Key = typename Member::Key;
  using Value = typename Member::Value;
  // A missing type or method makes these false instead of stopping the build.
  static constexpr bool owns = requires { typename Member::Owned; };
  static constexpr bool keyInValue = requires(Value const& value) { Member::keyOf(value); };
  static constexpr bool isQueue = requires(Member & member) { member.deq(Site()); };

  static Member& member(void* field) { return *static_cast<Member*>(field); }
  static Member const& member(void const* field) { return *static_cast<Member const*>(field); }
  // The key must not be null. Only cursor accepts a null key.
  static Key const& keyAt(void const* key) { return *static_cast<Key const*>(key); }
  static Value const& valueAt(void const* value) { return *static_cast<Value const*>(value); }

 public:
  void const* find(void const* field, void const* key) const override {
    return member(field).find(keyAt(key));
  }
  U32 size(void const* field) const override { return member(field).size(); }
  U32 version(void const* field) const override { return member(field).version(); }
  std::unique_ptr<Cursor> cursor(void const* field, void const* key) const override {
    // Without a key the walk starts at the beginning, otherwise where iteratorAt puts it.
    return std::make_unique<IteratorCursor<typename Member::Iterator, Key>>(
        key ? member(field).iteratorAt(keyAt(key)) : member(field).iterator());
  }
  void erase(Site site, void* field, void const* key, void* removed) const override {
    *static_cast<Value*>(removed) = member(field).del(site, keyAt(key));
  }

  // If the value holds its key, the key argument is ignored and may be null. Owning collections do
  // not take finished elements here; theirs come from create.
  void store(Site site, void* field, void const* key, void const* value) const override {
    if constexpr (owns) {
      Storage::store(site, field, key, value);
    } else if constexpr (keyInValue) {
      member(field).is(site, valueAt(value));
    } else {
      member(field).is(site, keyAt(key), valueAt(value));
    }
  }
  void keyOf(void const* value, void* key) const override {
    if constexpr (keyInValue) {
      *static_cast<Key*>(key) = Member::keyOf(valueAt(value));
    } else {
      Storage::keyOf(value, key);
    }
  }
  void create(Site site, void* field, Arguments arguments, void* element) const override {
    if constexpr (owns) {
      createOwned(member(field), site, arguments, element);
    } else {
      Storage::create(site, field, arguments, element);
    }
  }
  // Only an owning collection is emptied through this call.
  void clear(Site site, void* field) const override {
    if constexpr (owns) {
      member(field).delAll(site);
    } else {
      Storage::clear(site, field);
    }
  }
  void enqueue(Site site, void* field, void const* value) const override {
    if constexpr (isQueue) {
      member(field).enq(site, valueAt(value));
    } else {
      Storage::enqueue(site, field, value);
    }
  }
  void dequeue(Site site, void* field, void* removed) const override {
    if constexpr (isQueue) {
      *static_cast<Value*>(removed) = member(field).deq(site);
    } else {
      Storage::dequeue(site, field, removed);
    }
  }
};

template <class Member>
concept CollectionMember = requires {
  typename Member::Iterator;
};
template <class Member>
concept ChildMember = requires {
  typename Member::Owned;
};

// The collection test must come first: an owning collection has Owned too and would otherwise be
// taken for a single child. As an inline variable, it is one object per member type across the
// whole program.
template <class Member>
inline constexpr std::conditional_t<
    CollectionMember<Member>, CollectionStorage<Member>,
    std::conditional_t<ChildMember<Member>, ChildStorage<Member>, ScalarStorage<Member>>>
    storageOf{};

}  // namespace Kiv
