#include <Kiv/Datum.h>
#include <Kiv/StringForm.h>
#include <Kiv/attributes/Owned.h>
#include <Kiv/reflection/KivType.h>

namespace Kiv {

void needSameArguments(PtrInterface const& object, Arguments arguments) {
  for (Parameter const& parameter : object.fwkType()->descriptor().parameters) {
    void const* const given = *arguments++;
    if (!parameter.attribute) continue;
    DataType const& type = *parameter.type;
    Datum current(type);
    parameter.attribute->load(&object, nullptr, current.data());
    if (type.equal(given, current.data())) continue;

    auto const* const entity = dynamic_cast<Entity const*>(&object);
    throwNameInUseException(
        concatenate("Reinstantiating the ",
                    entity ? concatenate("entity with name ", valueToStrep(entity->name()))
                           : "pointer interface",
                    " where constructor parameter attribute _", parameter.name,
                    " has a different value of ", type.print(given), " than the current value of ",
                    type.print(current.data()), " not allowed"));
  }
}

}  // namespace Kiv
