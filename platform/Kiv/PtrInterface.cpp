#include <Kiv/PtrInterface.h>
#include <Kiv/reflection/Describe.h>

namespace Kiv {

bool VFPtrInterface::enableThreadSafePointers = false;

void VFPtrInterface::bitIs(U32 bit, bool on) const {
  if (on != ((word() & bit) != 0)) add(word_, on ? bit : 0 - bit);
}

void VFPtrInterface::destroy() const {
  // The count stays above zero throughout, so a passing reference cannot destroy a second time.
  referencesInc();
  const_cast<VFPtrInterface*>(this)->handleUnreferenced();
  if (stepCount(minusOne) != 0) return;
  referencesInc();
  delete this;
}

constinit TypeDescriptor const PtrInterface::kivDescriptor =
    describeObject<PtrInterface>("Kiv::PtrInterface");

KivType* PtrInterface::_fwkType() { return kivDescriptor.type(); }

}  // namespace Kiv
