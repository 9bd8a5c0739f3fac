// What a call comes to, as one text, so that results and refusals can be rows of the same table.
#pragma once

#include "Support.h"

namespace Support {

using Handle = Kiv::Ptr<Kiv::GenericIf>;
using Op = Kiv::GenericIf::AttributeOp;

/// The string form, behind "const " if the handle is read-only; "null" without a handle.
inline std::string textOf(Handle const& handle) {
  return handle ? Kiv::concatenate(handle->readOnly() ? "const " : "", handle->strRep()) : "null";
}

/// The text of the handle that `call` answers, or the kind and the text of what it raises.
inline std::string outcomeOf(std::function<Handle()> const& call) {
  using Kiv::concatenate;
  using Kiv::GenericIf;
  try {
    return textOf(call());
  } catch (GenericIf::ConstException const& error) {
    return concatenate("constant: ", error.what());
  } catch (GenericIf::TypeException const& error) {
    return concatenate("type: ", error.what());
  } catch (GenericIf::BadIndexAttrException const& error) {
    return concatenate("bad index: ", error.what());
  } catch (GenericIf::UnknownAttrException const& error) {
    return concatenate("unknown attribute: ", error.what());
  } catch (GenericIf::UnknownArgException const& error) {
    return concatenate("unknown argument: ", error.what());
  } catch (GenericIf::OpNotSupportedException const& error) {
    return concatenate("unsupported: ", error.what(), " ", std::to_string(error.op));
  } catch (Kiv::RangeException const& error) {
    return concatenate("range: ", error.what());
  } catch (Kiv::ConversionException const& error) {
    return concatenate("conversion: ", error.what());
  }
}

inline std::string const refusedAsConstant = "constant: attempting to modify a const instance";

/// One reflective operation, and its outcome.
struct Step {
  char const* attribute;
  Kiv::U32 op;
  Handle index;
  Handle value;
  std::string outcome;
};

/// Runs the steps in order. One that is refused must leave the handle's entity as it was.
inline void expectSteps(Handle const& handle, std::vector<Step> const& steps) {
  auto const* const entity = dynamic_cast<Kiv::Entity const*>(handle->kivNotifier());
  for (Step const& step : steps) {
    SCOPED_TRACE(testing::Message() << "step " << &step - steps.data() << ": " << step.attribute);
    Kiv::U32 const changes = entity ? entity->changeCount() : 0;
    bool refused = true;
    auto const run = [&] {
      Op const op(handle->attributeId(step.attribute), step.op);
      Handle result = handle->attributeOp(op, step.index, step.value);
      refused = false;
      return result;
    };
    EXPECT_EQ(outcomeOf(run), step.outcome);
    EXPECT_FALSE(refused && entity && entity->changeCount() != changes);
  }
}

/// What the type makes of a text, and of an argument list.
inline std::string parsed(Kiv::KivType const* type, Kiv::String8 const& text) {
  return outcomeOf([&] { return type->genericIf(text, false); });
}
inline std::string constructed(Kiv::KivType const* type, Kiv::GenericIf::List const& arguments) {
  return outcomeOf([&] { return type->genericIf(Kiv::argumentList(arguments).ptr(), true); });
}

}  // namespace Support
