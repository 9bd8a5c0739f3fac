// What a descriptor is written with: each of these turns a typed member into an untyped entry.
#pragma once

#include <Kiv/reflection/DataTypes.h>
#include <Kiv/reflection/Handles.h>
#include <Kiv/reflection/Storages.h>

namespace Kiv {

template <class T>
T& ownerAs(void* owner) {
  if constexpr (std::is_base_of_v<PtrInterface, T>) {
    return *static_cast<T*>(static_cast<PtrInterface*>(owner));
  } else {
    return *static_cast<T*>(owner);
  }
}

/// The class and the parameters of a member; `Owner` is void for a static function.
template <class>
struct Signature;
template <class Result, class... Args>
struct Signature<Result (*)(Args...)> {
  using Owner = void;
  using Parameters = std::tuple<std::remove_cvref_t<Args>...>;
};
template <class Result, class T, class... Args>
struct Signature<Result (T::*)(Args...)> : Signature<Result (*)(Args...)> {
  using Owner = T;
};
template <class Result, class T, class... Args>
struct Signature<Result (T::*)(Args...) const> : Signature<Result (T::*)(Args...)> {};
template <class Field, class T>
struct Signature<Field T::*> {
  using Owner = T;
};

template <auto member>
void* fieldOf(void* owner) {
  return &(ownerAs<typename Signature<decltype(member)>::Owner>(owner).*member);
}

template <auto function>
void callOf([[maybe_unused]] void* owner, Arguments arguments, [[maybe_unused]] void* result) {
  using Owner = typename Signature<decltype(function)>::Owner;
  using Parameters = typename Signature<decltype(function)>::Parameters;
  auto const call = [&](auto const&... values) {
    if constexpr (std::is_void_v<Owner>) {
      return function(values...);
    } else {
      return (ownerAs<Owner>(owner).*function)(values...);
    }
  };
  using Result = decltype(applyArguments<Parameters>(arguments, call));
  if constexpr (std::is_void_v<Result>) {
    applyArguments<Parameters>(arguments, call);
  } else {
    *static_cast<Result*>(result) = applyArguments<Parameters>(arguments, call);
  }
}

template <auto handler>
void handlerOf(PtrInterface& observer, void const* key) {
  callOf<handler>(&observer, &key, nullptr);
}

template <class T>
void constructorOf(Arguments arguments, void* result) {
  applyArguments<typename T::KivParameters>(arguments, [result](auto const&... values) {
    if constexpr (std::is_base_of_v<PtrInterface, T>) {
      *static_cast<Ptr<T>*>(result) = make<T>(values...);
    } else {
      *static_cast<T*>(result) = T(values...);
    }
  });
}

template <class T>
GenericIf* newHandleOf(void const* owner, bool readOnly) {
  if constexpr (std::is_base_of_v<PtrInterface, T>) {
    return new ObjectHandle<T>(owner ? &ownerAs<T>(const_cast<void*>(owner)) : nullptr, readOnly);
  } else {
    return new ValueHandle<T>(owner ? *static_cast<T const*>(owner) : T(), readOnly);
  }
}

/// The descriptor of a hand-written value type whose fields reflection does not see.
template <class T>
constexpr TypeDescriptor describeBuiltin(std::string_view fullName) {
  return {
      .fullName = fullName, .size = sizeof(T), .data = &dataTypeOf<T>, .newHandle = newHandleOf<T>};
}

/// The descriptor of a hand-written counted object.
template <class T>
constexpr TypeDescriptor describeObject(std::string_view fullName,
                                        std::span<Attribute const> attributes = {}) {
  return {.fullName = fullName,
          .kind = TypeKind::object,
          .size = sizeof(T),
          .data = &dataTypeOf<Ptr<T>>,
          .attributes = attributes,
          .newHandle = newHandleOf<T>};
}

}  // namespace Kiv
