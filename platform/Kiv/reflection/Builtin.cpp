#include <Kiv/LinkQueue.h>
#include <Kiv/reflection/Describe.h>

namespace Kiv {

template <>
constinit TypeDescriptor const Builtin<bool>::kivDescriptor = describeBuiltin<bool>("bool");
template <>
constinit TypeDescriptor const Builtin<U8>::kivDescriptor = describeBuiltin<U8>("U8");
template <>
constinit TypeDescriptor const Builtin<U16>::kivDescriptor = describeBuiltin<U16>("U16");
template <>
constinit TypeDescriptor const Builtin<U32>::kivDescriptor = describeBuiltin<U32>("U32");
template <>
constinit TypeDescriptor const Builtin<U64>::kivDescriptor = describeBuiltin<U64>("U64");
template <>
constinit TypeDescriptor const Builtin<S16>::kivDescriptor = describeBuiltin<S16>("S16");
template <>
constinit TypeDescriptor const Builtin<S32>::kivDescriptor = describeBuiltin<S32>("S32");
template <>
constinit TypeDescriptor const Builtin<double>::kivDescriptor = describeBuiltin<double>("double");
template <>
constinit TypeDescriptor const Builtin<String8>::kivDescriptor =
    describeBuiltin<String8>("Kiv::String8");
template <>
constinit TypeDescriptor const Builtin<void*>::kivDescriptor = {.fullName = "void*"};

constinit TypeDescriptor const Name::kivDescriptor = describeBuiltin<Name>("Kiv::Name");
constinit TypeDescriptor const QueueMetadata::kivDescriptor = {.fullName = "Kiv::QueueMetadata"};

KivType* Name::_fwkType() { return kivDescriptor.type(); }

}  // namespace Kiv
