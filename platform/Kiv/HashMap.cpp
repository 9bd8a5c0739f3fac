#include <Kiv/HashMap.h>

namespace Kiv {

void HashMapGeneric::clear() {
  // The map is empty before the first node dies, for whatever that death sets off.
  std::size_t const count = bucketCount();
  std::unique_ptr<HashNode*[]> const buckets = std::move(buckets_);
  size_ = 0;
  shift_ = 30;
  if (buckets) ++version_;
  for (std::size_t index = 0; index < count; ++index) {
    while (HashNode* const node = buckets[index]) {
      buckets[index] = std::exchange(node->next_, nullptr);
      node->referencesDec();
    }
  }
}

HashNode* HashMapGeneric::firstFrom(std::size_t index) const {
  for (std::size_t const count = bucketCount(); index < count; ++index) {
    if (buckets_[index]) return buckets_[index];
  }
  return nullptr;
}

void HashMapGeneric::grow() {
  std::size_t const count = bucketCount();
  auto grown = std::make_unique<HashNode*[]>(count ? 2 * count : 4);
  if (count) --shift_;
  // Each chain is in order, so it is cut once, where the next bit of the order changes.
  for (std::size_t index = 0; index < count; ++index) {
    HashNode** cut = &buckets_[index];
    while (*cut && (*cut)->order_ >> shift_ == 2 * index) cut = &(*cut)->next_;
    grown[2 * index + 1] = std::exchange(*cut, nullptr);
    grown[2 * index] = buckets_[index];
  }
  buckets_ = std::move(grown);
}

}  // namespace Kiv
