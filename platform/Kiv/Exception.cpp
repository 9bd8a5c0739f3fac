#include <Kiv/Exception.h>

#include <cstdio>

namespace Kiv {
namespace {

// Never destroyed: an entity that dies at exit may still report.
ExceptionReporter& reporter() {
  static auto* const instance = new ExceptionReporter;
  return *instance;
}

std::string textOf(std::exception_ptr const& exception) {
  try {
    std::rethrow_exception(exception);
  } catch (std::exception const& known) {
    return known.what();
  } catch (...) {
    return "unknown exception";
  }
}

}  // namespace

void throwRangeException(std::string_view text) { throw RangeException(text); }

void throwInternalException(std::string_view text) { throw InternalException(text); }

void throwNameInUseException(std::string_view text) { throw NameInUseException(text); }

void cannotConvert(std::string_view fromType, std::string_view toType) {
  throw ConversionException("cannot convert " + std::string(fromType) + " to " +
                            std::string(toType));
}

void exceptionReporterIs(ExceptionReporter newReporter) { reporter() = std::move(newReporter); }

void reportCurrentException(std::string_view where) {
  std::exception_ptr const exception = std::current_exception();
  if (!exception) return;
  // A copy, because the reporter may replace itself.
  if (ExceptionReporter const report = reporter()) {
    report(where, exception);
  } else {
    std::fprintf(stderr, "%s: %s\n", std::string(where).c_str(), textOf(exception).c_str());
  }
}

}  // namespace Kiv
