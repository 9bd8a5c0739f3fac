// The exceptions of the shared-memory tables and of the counters.
#pragma once

#include <stdexcept>
#include <string>

namespace Yarvo {

class Exception : public std::runtime_error {
 public:
  explicit Exception(std::string const& msg, bool isBug = false)
      : std::runtime_error(msg), isBug_(isBug) {}

  std::string msg() const { return what(); }
  /// Whether the program is at fault, and not its surroundings.
  bool isBug() const { return isBug_; }

 private:
  bool isBug_;
};

/// An operation was used against its rules, or could not go on.
class AssertException : public Exception {
 public:
  explicit AssertException(std::string const& msg) : Exception(msg, true) {}
};

/// A table holds what no writer leaves behind, not even one that was killed.
class CorruptionDetectedException : public Exception {
 public:
  using Exception::Exception;
};

/// A table cannot be set up: its path is taken, or there is nothing to attach to.
class InvalidInitializeException : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace Yarvo
