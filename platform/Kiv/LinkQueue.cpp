// The attribute-log form of a queue's indexes: the first, then the next, each four bytes.

#include <Kiv/LinkQueue.h>
#include <Kiv/attrlog/In.h>
#include <Kiv/attrlog/Out.h>

namespace Kiv {

QueueMetadata::QueueMetadata(NboAttrLog::In* in, StreamBogon)
    : firstIndex(in->next<U32>()), nextIndex(in->next<U32>()) {}

void QueueMetadata::kivWrite(NboAttrLog::Out& out) const {
  out.put(firstIndex);
  out.put(nextIndex);
}

}  // namespace Kiv
