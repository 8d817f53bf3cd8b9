// Feeds arbitrary received bytes to every answer validator, as the request
// engine would: the bytes wait in a receive buffer, each validator judges
// them with a context of its own. The sanitizers catch any read or write
// outside what arrived; a validator that judges before a header has arrived,
// waits on a whole header, or judges another header than the one that
// arrived aborts.
#include "protocol/validators.h"
#include "protocol/wire.h"
#include "tests/support/received_bytes_for_tests.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

using wqx::TValidator;
using wqx::Verdict;

// What the validators store into.
struct TContexts {
  std::unique_ptr<char[]> appInfo;
  uint32_t freeSize = 0;
  uint16_t fileCount = 0;
  BufferInfo buffers{};
  WQXConfig config{};
  FileEntry readEntry{};
  int32_t batteryLevel = 0;
  wqx::TDigestState digest;
};

TContexts &Contexts() {
  static TContexts *contexts = new TContexts();
  return *contexts;
}

// A validator judges an answer only once its header has arrived, and judges
// the header that arrived: the first 6 bytes, or for the key answer, which
// keeps only its last 10 bytes, the first 6 of those.
void Judge(const TValidator &validator, bool lastTen, const uint8_t *data, size_t size) {
  wqx::TByteBuffer buffer;
  buffer.Append(data, static_cast<uint32_t>(size));
  wqx::TReceivedBytes received = wqx::TReceivedBytesForTests::Of(buffer);
  wqx::PacketHeader rcvHdr{0xFFFF, 0xFFFFFFFF};
  std::atomic<int32_t> lastError{0};
  wqx::TAnswer answer{received, rcvHdr, lastError};
  const Verdict verdict = validator(answer);
  if (size < wqx::kHeaderSize) {
    if (verdict != Verdict::Pending) std::abort();
    return;
  }
  if (verdict == Verdict::Pending) std::abort();
  const size_t at = lastTen && size > 10 ? size - 10 : 0;
  const wqx::PacketHeader arrived = wqx::ReadHeader(data + at);
  if (rcvHdr.cmd != arrived.cmd || rcvHdr.len != arrived.len) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  TContexts &c = Contexts();
  const TValidator validators[] = {
      wqx::CompareReqWQXReset,
      wqx::CompareReqFileDelete,
      wqx::CompareReqFileRename,
      TValidator(wqx::CompareReqGetAppInfo, c.appInfo),
      wqx::CompareReqWQXMakeDir,
      wqx::CompareReqWQXDeleteDir,
      wqx::CompareReqWQXChangePacketMode,
      TValidator(wqx::CompareReqGetFreeMemSize, c.freeSize),
      TValidator(wqx::CompareReqGetFileList, c.fileCount),
      TValidator(wqx::CompareReqGetBufferInfo, c.buffers),
      TValidator(wqx::CompareReqGetWQXInfo, c.config),
      TValidator(wqx::CompareReqFileRead, c.readEntry),
      TValidator(wqx::CompareReqBattLevel, c.batteryLevel),
      wqx::CompareReqWQXSendUserCmd,
      wqx::CompareReqFileWrite,
      wqx::CompareResume,
      wqx::CompareWriteDone,
      wqx::CompareWriteStop,
  };
  for (const TValidator &validator : validators) Judge(validator, false, data, size);
  Judge(TValidator(wqx::CompareReqGetDigestKey, c.digest), true, data, size);
  return 0;
}
