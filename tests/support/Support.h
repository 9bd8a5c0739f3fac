// What most tests need.
#pragma once

#include <Kiv/Model.h>
#include <Quilm/IntfId.h>
#include <gmock/gmock.h>

namespace Support {

/// Raises `std::logic_error` unless `holds`: for a long run that stops at the first thing wrong.
inline void need(bool holds, std::string const& complaint) {
  if (!holds) throw std::logic_error(complaint);
}

inline Quilm::IntfId port(unsigned number) {
  return Quilm::IntfId(Kiv::format("Ethernet%u", number));
}

inline Quilm::IntfId channel(unsigned number) {
  return Quilm::IntfId(Kiv::format("PortChannel%u", number));
}

/// Matches a callable that raises an `Exception` with just that text.
template <class Exception>
auto raises(std::string const& text) {
  return testing::ThrowsMessage<Exception>(testing::StrEq(text));
}

/// A new observer, bound to `entity` and registered.
template <class Observer, class Entity, class... Args>
Kiv::Ptr<Observer> observe(Kiv::Ptr<Entity> const& entity, Args&&... args) {
  auto observer = Kiv::make<Observer>(std::forward<Args>(args)...);
  observer->notifierIs(entity);
  observer->isRegisteredNotifieeIs(true);
  return observer;
}

/// Writes down each notification of an entity of any type, as "name" or as "name[key]".
class Changes : public Kiv::Entity::NotifieeConst {
 public:
  /// Those since the last call.
  std::vector<std::string> take() { return std::exchange(seen_, {}); }

 private:
  void kivOnChange(Kiv::Attribute const& attribute, void const* key) override {
    seen_.push_back(key ? Kiv::concatenate(attribute.name, "[", attribute.key->print(key), "]")
                        : std::string(attribute.name));
  }

  std::vector<std::string> seen_;
};

/// Collects the texts of the exceptions that are reported during its life. The test fails if any
/// is left untaken.
class Reports {
 public:
  Reports() {
    Kiv::exceptionReporterIs([this](std::string_view, std::exception_ptr const& exception) {
      try {
        std::rethrow_exception(exception);
      } catch (std::exception const& error) {
        texts_.emplace_back(error.what());
      }
    });
  }
  Reports(Reports const&) = delete;
  Reports& operator=(Reports const&) = delete;
  ~Reports() {
    Kiv::exceptionReporterIs(nullptr);
    EXPECT_THAT(texts_, testing::IsEmpty()) << "exceptions were reported";
  }

  std::vector<std::string> take() { return std::exchange(texts_, {}); }

 private:
  std::vector<std::string> texts_;
};

}  // namespace Support
