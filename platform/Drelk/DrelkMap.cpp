#include <Drelk/DrelkMap.h>
#include <Kiv/Exception.h>

namespace Drelk {

DrelkMapBase::DrelkMapBase(std::string path, std::size_t recordSize)
    : recordSize_(recordSize),
      writer_(std::make_unique<DrelkWriter>(std::move(path), recordSize, Segment::Access::local)) {}

void DrelkMapBase::share(std::string path) {
  // The caller would be left with a pointer into the old table.
  writer_->needNoDirectWrite("share");
  writer_ = std::make_unique<DrelkWriter>(std::move(path), recordSize_, Segment::Access::write);
}

void DrelkMapBase::corruptionDetected(std::string const& msg) const {
  // A copy is called, because the handler may replace itself.
  if (handler_) return CorruptionHandler{handler_}(msg);
  try {
    throw Yarvo::CorruptionDetectedException(msg);
  } catch (...) {
    Kiv::reportCurrentException("DrelkMap");
  }
}

void DrelkMapBase::giveUp(char const* operation, Yarvo::Exception const& damage) const {
  corruptionDetected(damage.msg());
  throw Yarvo::AssertException(std::string("DrelkMap::") + operation + "() in no man's land");
}

}  // namespace Drelk
