#include <Kiv/Datum.h>
#include <Kiv/StringForm.h>
#include <Kiv/attributes/Owned.h>
#include <Kiv/reflection/KivType.h>

namespace Kiv {

namespace {

Datum keptValue(PtrInterface const& object, Parameter const& parameter) {
  Datum kept(*parameter.type);
  if (parameter.attribute) parameter.attribute->load(&object, nullptr, kept.data());
  return kept;
}

}  // namespace

Parameter const* differentArgument(PtrInterface const& object, Arguments arguments) {
  for (Parameter const& parameter : object.fwkType()->descriptor().parameters) {
    void const* const given = *arguments++;
    if (parameter.attribute && !parameter.type->equal(given, keptValue(object, parameter).data())) {
      return &parameter;
    }
  }
  return nullptr;
}

void needSameArguments(PtrInterface const& object, Arguments arguments) {
  Parameter const* const different = differentArgument(object, arguments);
  if (!different) return;
  DataType const& type = *different->type;
  void const* const given = arguments[different - object.fwkType()->descriptor().parameters.data()];
  auto const* const entity = dynamic_cast<Entity const*>(&object);
  throwNameInUseException(concatenate(
      "Reinstantiating the ",
      entity ? concatenate("entity with name ", valueToStrep(entity->name())) : "pointer interface",
      " where constructor parameter attribute _", different->name, " has a different value of ",
      type.print(given), " than the current value of ",
      type.print(keptValue(object, *different).data()), " not allowed"));
}

bool sameIdentity(PtrInterface const& a, PtrInterface const& b) {
  if (a.fwkType() != b.fwkType()) return false;
  auto const parameters = b.fwkType()->descriptor().parameters;
  std::vector<Datum> kept;
  kept.reserve(parameters.size());
  std::vector<void const*> arguments;
  for (Parameter const& parameter : parameters) {
    arguments.push_back(kept.emplace_back(keptValue(b, parameter)).data());
  }
  return !differentArgument(a, arguments.data());
}

}  // namespace Kiv
