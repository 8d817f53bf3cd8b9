// The view of received bytes for a buffer a test (or the fuzz target) owns:
// nothing else touches that buffer, so no guard is needed.
#pragma once

#include "link/received_bytes.h"

namespace wqx {

class TReceivedBytesForTests {
public:
  static TReceivedBytes Of(TByteBuffer &buffer) { return TReceivedBytes(buffer); }
};

} // namespace wqx
