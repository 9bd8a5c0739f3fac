// The `DataType` table of each C++ type, put together from what the type can do.
#pragma once

#include <Kiv/Datum.h>
#include <Kiv/Enumeration.h>
#include <Kiv/HashMap.h>
#include <Kiv/StringForm.h>
#include <Kiv/attrlog/In.h>
#include <Kiv/attrlog/Out.h>
#include <Kiv/reflection/Builtin.h>

#include <new>

namespace Kiv {

/// The one number that a number, a bool or an enumeration is.
template <NboAttrLog::WireNumber T>
inline constexpr FixedWord numberWords[] = {{.size = sizeof(T), .isBool = std::is_same_v<T, bool>}};

template <class T>
class DataTypeBuilder {
  static_assert(sizeof(T) <= Datum::capacity, "too large for a Datum");
  static_assert(alignof(T) <= alignof(Datum), "too strictly aligned for a Datum");

  static T& at(void* value) { return *static_cast<T*>(value); }
  static T const& at(void const* value) { return *static_cast<T const*>(value); }

  static constexpr void addLifetime(DataType& type) {
    type.construct = [](void* storage) { new (storage) T(); };
    if constexpr (!std::is_trivially_destructible_v<T>) {
      type.destroy = [](void* value) { at(value).~T(); };
    }
    type.assign = [](void* value, void const* from) { at(value) = at(from); };
  }

  static constexpr void addComparisons(DataType& type) {
    type.equal = [](void const* a, void const* b) { return at(a) == at(b); };
    if constexpr (Hashable<T>) {
      type.hash = [](void const* key) { return keyHash(at(key)); };
      type.before = [](void const* a, void const* b) { return keyBefore(at(a), at(b)); };
    }
    if constexpr (std::is_enum_v<T>) {
      type.check = [](void const* value) { literalOf(descriptorOf<T>(), U32(at(value))); };
    } else if constexpr (requires(T const& value) { value.kivCheck(); }) {
      type.check = [](void const* value) { at(value).kivCheck(); };
    }
  }

  static constexpr void addForms(DataType& type) {
    if constexpr (requires(T const& value) { valueToStrep(value); }) {
      type.print = [](void const* value) { return valueToStrep(at(value)); };
      type.parse = [](TextIterator& it, TextIterator end, void* value) {
        at(value) = sequenceToValue(it, end, static_cast<T*>(nullptr));
      };
    }
    if constexpr (NboAttrLog::Loggable<T>) {
      type.write = [](NboAttrLog::Out& out, void const* value) { out.put(at(value)); };
      type.read = [](NboAttrLog::In& in, void* value) { at(value) = in.next<T>(); };
    }
    if constexpr (NboAttrLog::WireNumber<T>) {
      type.fixedWords = numberWords<T>;
    } else if constexpr (requires { T::kivFixedWords; }) {
      type.fixedWords = T::kivFixedWords;
    }
  }

  static constexpr void addReference(DataType& type) {
    using Referent = typename T::Referent;
    type.isConstReference = std::is_const_v<Referent>;
    type.referent = [](void const* reference) {
      return const_cast<PtrInterface*>(static_cast<PtrInterface const*>(at(reference).ptr()));
    };
    type.refer = [](void* reference, PtrInterface* object) {
      at(reference) = static_cast<Referent*>(object);
    };
  }

 public:
  static constexpr DataType build() {
    DataType type{.descriptor = &descriptorOf<T>(),
                  .fixedWireSize = std::is_unsigned_v<T> ? U8{sizeof(T)} : U8{0},
                  .isEnumeration = std::is_enum_v<T>};
    addLifetime(type);
    addComparisons(type);
    addForms(type);
    if constexpr (CountedReference<T>) addReference(type);
    return type;
  }
};

template <class T>
inline constexpr DataType dataTypeOf = DataTypeBuilder<T>::build();

}  // namespace Kiv
