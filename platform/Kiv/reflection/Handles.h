// The handles of values and of objects. Each type's `GenericIf_` is one of these.
#pragma once

#include <Kiv/Entity.h>
#include <Kiv/reflection/Builtin.h>
#include <Kiv/reflection/GenericIf.h>
#include <Kiv/reflection/KivType.h>

#include <map>

namespace Kiv {

/// Holds its own copy of a value: a write through it changes nothing else.
template <class T>
class ValueHandle final : public GenericIf {
 public:
  ValueHandle(T const& value, bool readOnly)
      : GenericIf(descriptorOf<T>(), readOnly), value_(value) {}
  static Ptr<ValueHandle> GenericIf_Is(T const& value, bool readOnly) {
    return new ValueHandle(value, readOnly);
  }
  static Ptr<GenericIf> genericIfListConstructor(Ptr<GenericIf const> const& arguments) {
    return descriptorOf<T>().type()->genericIf(arguments.ptr(), false);
  }

  T const& val() const { return value_; }
  /// Does not ask whether the handle is read-only.
  void valIs(T const& value) { value_ = value; }
  String8 strRep() const override { return descriptorOf<T>().data->print(&value_); }

 private:
  void* address() const override { return const_cast<T*>(&value_); }

  T value_;
};

/// Keeps an object alive. Using a handle that holds none raises the type exception.
class GenericIfPtrInterface : public GenericIf {
 public:
  PtrInterface* obj() const { return const_cast<PtrInterface*>(kivNotifier()); }
  void objIs(PtrInterface* object) { notifierIs(object); }
  /// An object of another type than the handle's counts as null.
  void notifierIs(Ptr<PtrInterface const> const& object) override;
  String8 strRep() const override;

 protected:
  GenericIfPtrInterface(TypeDescriptor const& type, PtrInterface const* object, bool readOnly);

 private:
  void* address() const override { return obj(); }
};

/// Also observes its entity, through an adapter, and passes each change to `onAttribute`.
///
/// With an activity the changes wait for it: one key of a collection is then reported with its
/// key, and two or more as one change of the whole attribute.
class GenericIfEntity : public GenericIfPtrInterface {
 public:
  ~GenericIfEntity() override;

  void notifierIs(Ptr<PtrInterface const> const& entity) override;
  /// A weak handle does not keep its entity alive. It is switched off and holds none once that
  /// dies.
  void isWeakReferenceIs(bool weak);
  void hasNotificationActiveIs(bool on) override;
  void kivDoZombieReactors(bool zombie) override;
  void handleNotification(ActivityConfig* activity) override;

 protected:
  GenericIfEntity(TypeDescriptor const& type, PtrInterface const* entity, bool readOnly);

 private:
  class Adapter;
  struct PendingKey {
    explicit PendingKey(DataType const& type) : key(type) {}
    Datum key;
    U8 count = 0;
  };

  void onChange(Attribute const& attribute, void const* key);
  /// Remembers the key, which the activity reports if no other of the attribute's has changed.
  void onKeyChangeForActivity(Attribute const& attribute, void const* key);
  void report(Attribute const& attribute, void const* key);
  void reportKey(Attribute const& attribute, void const* key);
  void reportPending(Attribute const& attribute, bool whole);

  Ptr<Adapter> adapter_;
  std::map<AttributeId, PendingKey> pending_;
  bool weak_ = false;
};

template <class T>
class ObjectHandle : public std::conditional_t<std::is_base_of_v<Entity, T>, GenericIfEntity,
                                               GenericIfPtrInterface> {
  using Base =
      std::conditional_t<std::is_base_of_v<Entity, T>, GenericIfEntity, GenericIfPtrInterface>;

 public:
  ObjectHandle(Ptr<T> const& object, bool readOnly)
      : Base(T::kivDescriptor, object.ptr(), readOnly) {}
  static Ptr<GenericIf> genericIfListConstructor(Ptr<GenericIf const> const& arguments) {
    return T::_fwkType()->genericIf(arguments.ptr(), false);
  }
};

/// A handle of a copy of a value, or of the object that a reference refers to (null for null).
template <class T>
Ptr<GenericIf> handleOf(T const& value, bool readOnly = false) {
  if constexpr (CountedReference<T>) {
    PtrInterface const* const object = value.ptr();
    return KivType::genericIf(const_cast<PtrInterface*>(object),
                              readOnly || std::is_const_v<typename T::Referent>);
  } else {
    return descriptorOf<T>().newHandle(&value, readOnly);
  }
}

/// A copy of what a handle holds. A handle of another type raises the type exception.
template <class T>
T valueOf(Ptr<GenericIf const> const& handle) {
  if constexpr (CountedReference<T>) {
    void* const object = handle ? handle->voidPtrIs(descriptorOf<T>().type()) : nullptr;
    return static_cast<typename T::Referent*>(static_cast<PtrInterface*>(object));
  } else {
    if (!handle) GenericIf::throwTypeException(descriptorOf<T>().name());
    return *static_cast<T const*>(handle->voidPtrIs(descriptorOf<T>().type()));
  }
}

/// The argument list of a reflective call or construction.
inline Ptr<GenericIf> argumentList(GenericIf::List elements) {
  return new GenericIf::List_(std::move(elements));
}

}  // namespace Kiv
