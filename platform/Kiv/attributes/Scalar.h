// The mutators of an attribute that holds one value or one reference.
#pragma once

#include <Kiv/Entity.h>

namespace Kiv {

/// Stores, counts and notifies, unless the value is equal. A NaN is equal to nothing.
template <class T>
void scalarIs(Site site, T& field, std::type_identity_t<T> const& value) {
  if (field == value) return;
  if constexpr (std::is_trivially_destructible_v<T>) {
    field = value;
    site.changed(nullptr);
  } else {
    // The old value may hold the last reference to something, and is let go of last.
    T const old = std::exchange(field, value);
    site.changed(nullptr);
  }
}

/// Adds, and answers the sum. It counts as a read and not as a change, though it notifies.
template <class T>
T counterInc(Site site, T& field, std::type_identity_t<T> step) {
  site.countRead();
  T const sum = field += step;
  if (step != 0) site.notify(nullptr);
  return sum;
}

template <class T>
T withBit(T bits, unsigned bit, bool on) {
  return static_cast<T>((bits & ~(T{1} << bit)) | T{on} << bit);
}

/// Raises the range exception with `text` unless the value lies within the bounds. A NaN does not.
template <class T>
void checkRange(T value, std::type_identity_t<T> min, std::type_identity_t<T> max,
                char const* text) {
  if (!(value >= min && value <= max)) throwRangeException(text);
}

}  // namespace Kiv
