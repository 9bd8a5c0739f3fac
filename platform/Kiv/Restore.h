// State that lasts for a scope, undone by a destructor so that an exception cannot leave it set.
#pragma once

#include <type_traits>
#include <utility>

namespace Kiv {

/// Gives a variable a value until the end of the scope, and then the one that it had before.
template <class T>
class Restore {
 public:
  Restore(T& variable, std::type_identity_t<T> value)
      : variable_(variable), before_(std::exchange(variable, std::move(value))) {}
  Restore(Restore const&) = delete;
  Restore& operator=(Restore const&) = delete;
  ~Restore() { variable_ = std::move(before_); }

 private:
  T& variable_;
  T before_;
};

}  // namespace Kiv
