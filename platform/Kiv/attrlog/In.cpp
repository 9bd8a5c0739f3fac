/*
 * Holds the reader's error paths and its steps through argument lists and entity references.
 */
#include <Kiv/attrlog/Demuxer.h>
#include <Kiv/attrlog/In.h>

namespace Kiv {
namespace NboAttrLog {

void In::throwTruncated() { throw AttrLogRecordException("the record ends too early"); }

void In::skipTo(std::size_t position) {
  if (position < position_) throw AttrLogRecordException("an offset points backwards");
  // Going through nextBytes makes a position past the end raise the truncation exception; the
  // current position skips nothing.
  nextBytes(position - position_);
}

ArgumentPack In::nextArguments(std::span<Parameter const> parameters) {
  ArgumentPack arguments(parameters);
  for (std::size_t index = 0; index < parameters.size(); ++index) {
    nextChecked(*parameters[index].type, arguments[index].data());
  }
  return arguments;
}

Entity* In::nextEntity(TypeDescriptor const& type) {
  // The id is consumed before any return, so the next read starts behind it even when the
  // reference is null.
  auto const id = next<EntityId>();
  Accessor* const accessor = demuxer_ ? demuxer_->reactor(id) : nullptr;
  if (!accessor) return nullptr;
  if (!type.describes(accessor->kivNotifierEntity())) {
    throw AttrLogEntityException("Entity is the wrong type");
  }
  accessor->noteReference(false);
  return accessor->kivNotifierEntity();
}

}  // namespace NboAttrLog
}  // namespace Kiv
