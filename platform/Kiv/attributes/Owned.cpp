/*
 * Compares the constructor arguments that an object has kept with a second set, either passed in
 * by a caller or kept by another object. Both comparisons run through one loop over the type's
 * parameters, which stops at the first difference. `needSameArguments` turns that difference into
 * an exception that prints both values.
 */
#include <Kiv/Datum.h>
#include <Kiv/StringForm.h>
#include <Kiv/attributes/Owned.h>
#include <Kiv/reflection/KivType.h>

#include <optional>

namespace Kiv {

namespace {

/// What the object keeps of a constructor argument: in place where it is stored, and else loaded
/// into `loaded`.
void const* keptArgument(PtrInterface const& object, Parameter const& parameter,
                         std::optional<Datum>& loaded) {
  // The result points into the object or into `loaded`, so both must outlive its use.
  Attribute const& attribute = *parameter.attribute;
  if (void const* const stored = attribute.storage ? attribute.find(&object) : nullptr) {
    return stored;
  }
  attribute.load(&object, nullptr, loaded.emplace(*parameter.type).data());
  return loaded->data();
}

/// The first of the object's kept arguments that differs from `given(parameter, index, loaded)`.
template <class Given>
Parameter const* firstDifferent(PtrInterface const& object, Given const& given) {
  auto const parameters = object.fwkType()->descriptor().parameters;
  for (std::size_t index = 0; index < parameters.size(); ++index) {
    Parameter const& parameter = parameters[index];
    // The index still advances past a skipped parameter, which keeps the later arguments lined up
    // with their parameters.
    if (!parameter.attribute) continue;
    std::optional<Datum> loaded;
    // Separate from `loaded`, since with two objects both sides may have to be loaded at once.
    std::optional<Datum> loadedGiven;
    void const* const kept = keptArgument(object, parameter, loaded);
    if (!parameter.type->equal(given(parameter, index, loadedGiven), kept)) return &parameter;
  }
  return nullptr;
}

}  // namespace

Parameter const* differentArgument(PtrInterface const& object, Arguments arguments) {
  return firstDifferent(object, [arguments](Parameter const&, std::size_t index,
                                            std::optional<Datum>&) { return arguments[index]; });
}

void needSameArguments(PtrInterface const& object, Arguments arguments) {
  Parameter const* const different = differentArgument(object, arguments);
  if (!different) return;
  DataType const& type = *different->type;
  // `different` points into the descriptor's parameter array, so the subtraction gives its index:
  // the third parameter yields `arguments[2]`.
  void const* const given = arguments[different - object.fwkType()->descriptor().parameters.data()];
  auto const* const entity = dynamic_cast<Entity const*>(&object);
  std::optional<Datum> loaded;
  throwNameInUseException(concatenate(
      "Reinstantiating the ",
      entity ? concatenate("entity with name ", valueToStrep(entity->name())) : "pointer interface",
      " where constructor parameter attribute _", different->name, " has a different value of ",
      type.print(given), " than the current value of ",
      type.print(keptArgument(object, *different, loaded)), " not allowed"));
}

bool sameIdentity(PtrInterface const& a, PtrInterface const& b) {
  // The loop reads both objects through the parameters of `a`, which fit `b` only if the types
  // match.
  if (a.fwkType() != b.fwkType()) return false;
  return !firstDifferent(
      a, [&b](Parameter const& parameter, std::size_t, std::optional<Datum>& loaded) {
        return keptArgument(b, parameter, loaded);
      });
}

}  // namespace Kiv
