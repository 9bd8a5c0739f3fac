// The introspection service: it is told the schema of each unit that loads while it is enabled.
//
// A unit registers at load or never, so a process sets the target first and then loads the library.
#pragma once

#include <Kiv/reflection/KivType.h>

namespace Kiv {

/// Hears the description. One unit's may arrive in the middle of another's, with scopes of its own.
class IntrospectionTarget : public PtrInterface {
 public:
  bool enabled() const { return enabled_; }
  void enabledIs(bool enabled) { enabled_ = enabled; }

  /// These two open a scope, which `onScopeExit` closes.
  virtual void onNameSpace(std::string_view /*name*/) {}
  virtual void onType(KivType const& /*type*/, KivType const* /*base*/) {}
  /// An attribute or a literal of the innermost open type.
  virtual void onAttr(KivAttr const& /*entry*/) {}
  virtual void onScopeExit() {}

 private:
  bool enabled_ = true;
};

class IntrospectionReactor : public PtrInterface {
 public:
  /// The process's service. It exists from its first use on.
  static Ptr<IntrospectionReactor> global();

  Ptr<IntrospectionTarget> const& target() const { return target_; }
  void targetIs(Ptr<IntrospectionTarget> const& target) { target_ = target; }
  bool enabled() const { return target_ && target_->enabled(); }

 private:
  Ptr<IntrospectionTarget> target_;
};

}  // namespace Kiv
