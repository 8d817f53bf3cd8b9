// Feeds arbitrary received bytes to every answer validator, as the request
// engine would: the bytes wait in a receive buffer, each validator judges
// them with a context of its own. The sanitizers catch any read or write
// outside what arrived.
#include "protocol/validators.h"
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

void Judge(const TValidator &validator, const uint8_t *data, size_t size) {
  wqx::TByteBuffer buffer;
  buffer.Append(data, static_cast<uint32_t>(size));
  wqx::TReceivedBytes received = wqx::TReceivedBytesForTests::Of(buffer);
  wqx::PacketHeader rcvHdr;
  std::atomic<int32_t> lastError{0};
  wqx::TAnswer answer{received, rcvHdr, lastError};
  Verdict verdict = validator(answer);
  if (verdict != Verdict::Pending && verdict != Verdict::Accept && verdict != Verdict::Reject) std::abort();
  if (size < 6 && verdict != Verdict::Pending) std::abort();
  if (received.Length() > size) std::abort();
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
      TValidator(wqx::CompareReqGetDigestKey, c.digest),
  };
  for (const TValidator &validator : validators) Judge(validator, data, size);
  return 0;
}
