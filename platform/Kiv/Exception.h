// The framework's exceptions, and where those go that have no caller to reach.
#pragma once

#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Kiv {

class Exception : public std::runtime_error {
 public:
  explicit Exception(std::string_view text) : std::runtime_error(std::string(text)) {}
};

/// A value outside its range, a malformed text, or a null where none is allowed.
class RangeException : public Exception {
 public:
  using Exception::Exception;
};

/// An operation that the object's state does not allow.
class InternalException : public Exception {
 public:
  using Exception::Exception;
};

/// An element was asked for again with other constructor arguments.
class NameInUseException : public Exception {
 public:
  using Exception::Exception;
};

/// A text names an object of another type than the one wanted.
class ConversionException : public Exception {
 public:
  using Exception::Exception;
};

[[noreturn]] void throwRangeException(std::string_view text);
[[noreturn]] void throwInternalException(std::string_view text);
[[noreturn]] void throwNameInUseException(std::string_view text);
[[noreturn]] void cannotConvert(std::string_view fromType, std::string_view toType);

/// Receives an exception that was caught so that other work could go on, such as an observer's.
using ExceptionReporter = std::function<void(std::string_view where, std::exception_ptr const&)>;

/// Replaces the process's reporter. With none, reports go to the standard error stream.
void exceptionReporterIs(ExceptionReporter reporter);

/// Reports the exception that is being handled, if there is one.
void reportCurrentException(std::string_view where);

}  // namespace Kiv
