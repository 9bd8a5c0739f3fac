// Counted references. The count lies in the object, so a plain pointer converts to one at any time.
#pragma once

#include <Kiv/Exception.h>

#include <concepts>
#include <cstddef>
#include <utility>

namespace Kiv {

template <class T>
class Ptr {
 public:
  using Referent = T;

  Ptr() = default;
  Ptr(std::nullptr_t) {}
  Ptr(T* object) : object_(object) {
    if (object_) object_->referencesInc();
  }
  Ptr(Ptr const& other) : Ptr(other.object_) {}
  Ptr(Ptr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  template <class U>
  requires std::convertible_to<U*, T*> Ptr(Ptr<U> const& other) : Ptr(other.ptr()) {}
  ~Ptr() {
    if (object_) object_->referencesDec();
  }

  /// The old object is released last, so whatever its death sets off sees the new one in place.
  Ptr& operator=(Ptr other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }

  T* ptr() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }

  template <class U>
  bool operator==(Ptr<U> const& other) const {
    return object_ == other.ptr();
  }
  bool operator==(T const* other) const { return object_ == other; }

 private:
  T* object_ = nullptr;
};

/// A counted reference that was not null when it was made.
template <class T>
class ValidPtr : public Ptr<T> {
 public:
  ValidPtr(Ptr<T> object) : Ptr<T>(std::move(object)) {
    if (!*this) throwRangeException("null ValidPtr");
  }
  ValidPtr(T* object) : ValidPtr(Ptr<T>(object)) {}
};

template <class T>
concept CountedReference = requires {
  typename T::Referent;
};

/// A new counted object.
template <class T, class... Args>
Ptr<T> make(Args&&... args) {
  return Ptr<T>(new T(std::forward<Args>(args)...));
}

/// The same object as a `To`, or null if it is none.
template <class To, class From>
Ptr<To> dynamicCast(Ptr<From> const& object) {
  return dynamic_cast<To*>(object.ptr());
}

}  // namespace Kiv
