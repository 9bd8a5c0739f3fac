// The type objects of the numbers, of strings, and of `void*`, which stands for "no result".
#pragma once

#include <Kiv/Descriptor.h>

namespace Kiv {

template <class T>
struct Builtin {
  static TypeDescriptor const kivDescriptor;
  static KivType* _fwkType() { return kivDescriptor.type(); }
};

template <>
TypeDescriptor const Builtin<bool>::kivDescriptor;
template <>
TypeDescriptor const Builtin<U8>::kivDescriptor;
template <>
TypeDescriptor const Builtin<U16>::kivDescriptor;
template <>
TypeDescriptor const Builtin<U32>::kivDescriptor;
template <>
TypeDescriptor const Builtin<U64>::kivDescriptor;
template <>
TypeDescriptor const Builtin<S16>::kivDescriptor;
template <>
TypeDescriptor const Builtin<S32>::kivDescriptor;
template <>
TypeDescriptor const Builtin<double>::kivDescriptor;
template <>
TypeDescriptor const Builtin<String8>::kivDescriptor;
template <>
TypeDescriptor const Builtin<void*>::kivDescriptor;

/// The descriptor of any type that an attribute can have; for a reference, that of its referent.
template <class T>
constexpr TypeDescriptor const& descriptorOf() {
  if constexpr (CountedReference<T>) {
    return T::Referent::kivDescriptor;
  } else if constexpr (std::is_enum_v<T>) {
    return kivDescriptorOf(T{});
  } else if constexpr (requires { T::kivDescriptor; }) {
    return T::kivDescriptor;
  } else {
    return Builtin<T>::kivDescriptor;
  }
}

}  // namespace Kiv
