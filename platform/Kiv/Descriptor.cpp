/*
 * Supplies the table-driven side of attributes and types: reading a value, visiting owned objects
 * and testing descent. A read goes through the attribute's `Storage` if it has one, otherwise
 * through its `call`. The `Storage` defaults here all throw, so a kind of storage overrides just
 * the operations it has.
 */
#include <Kiv/Descriptor.h>
#include <Kiv/reflection/KivType.h>

namespace Kiv {
namespace {

// Callers choose an operation by the attribute's kind, so this is a fault in the framework.
[[noreturn]] void unsupported() { throwInternalException("the attribute has no such operation"); }

}  // namespace

void Storage::store(Site, void*, void const*, void const*) const { unsupported(); }
void Storage::erase(Site, void*, void const*, void*) const { unsupported(); }
void Storage::clear(Site, void*) const { unsupported(); }
void Storage::create(Site, void*, Arguments, void*) const { unsupported(); }
void Storage::keyOf(void const*, void*) const { unsupported(); }
U32 Storage::size(void const*) const { unsupported(); }
U32 Storage::version(void const*) const { unsupported(); }
std::unique_ptr<Cursor> Storage::cursor(void const*, void const*) const { unsupported(); }
void Storage::enqueue(Site, void*, void const*) const { unsupported(); }
void Storage::dequeue(Site, void*, void*) const { unsupported(); }

void Attribute::load(void const* of, void const* at, void* result) const {
  if (!storage) {
    call(const_cast<void*>(of), nullptr, result);
  } else if (void const* const stored = find(of, at)) {
    value->assign(result, stored);
  }
}

void Attribute::forEachOwned(void const* of,
                             std::function<void(PtrInterface&)> const& visit) const {
  if (kind == AttributeKind::ownedChild) {
    // `child` holds a reference, so the object outlives a `visit` that makes its owner let go of
    // it.
    if (Ptr<PtrInterface> const child = value->referent(find(of))) visit(*child);
  } else if (kind == AttributeKind::ownedSet) {
    // The cursor stays valid even if `visit` removes the element it stands on.
    for (auto at = cursor(of); !at->atEnd(); at->advance()) visit(*value->referent(at->value()));
  }
}

bool TypeDescriptor::isA(TypeDescriptor const& other) const {
  for (TypeDescriptor const* level = this; level; level = level->base) {
    if (level == &other) return true;
  }
  // The chain of bases need not reach `PtrInterface`: `Entity`, for one, names no base. Objects,
  // machines and entities therefore match it here, while values and enumerations do not.
  return isCounted() && &other == &PtrInterface::kivDescriptor;
}

bool TypeDescriptor::describes(PtrInterface const* object) const {
  return object && object->fwkType()->descriptor().isA(*this);
}

}  // namespace Kiv
