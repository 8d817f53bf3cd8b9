// Feeds arbitrary received bytes to every answer validator, as the request
// engine would: the bytes wait in RxBuffer and the validator judges them.
// The sanitizers catch any read or write outside what arrived.
#include "protocol/validators.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace {

using wqx::TRequestEngine;
using wqx::Validator;

const Validator kValidators[] = {
    wqx::CompareReqWQXReset,       wqx::CompareReqFileDelete,     wqx::CompareReqFileRename,
    wqx::CompareReqGetAppInfo,     wqx::CompareReqWQXMakeDir,     wqx::CompareReqWQXDeleteDir,
    wqx::CompareReqWQXChangePacketMode, wqx::CompareReqGetFreeMemSize, wqx::CompareReqGetFileList,
    wqx::CompareReqGetBufferInfo,  wqx::CompareReqGetWQXInfo,     wqx::CompareReqFileRead,
    wqx::CompareReqBattLevel,      wqx::CompareReqWQXSendUserCmd, wqx::CompareReqFileWrite,
    wqx::CompareResume,            wqx::CompareWriteDone,         wqx::CompareWriteStop,
    wqx::CompareReqGetDigestKey,
};

TRequestEngine &Client() {
  static TRequestEngine *client = new TRequestEngine();
  return *client;
}

void Judge(TRequestEngine &client, Validator validator, const uint8_t *data, size_t size) {
  std::lock_guard<std::recursive_mutex> hold(client.Link.RxGuard());
  client.Link.RxBuffer.Free();
  client.Link.RxBuffer.Append(data, static_cast<uint32_t>(size));
  int32_t verdict = validator(client);
  if (verdict < -1 || verdict > 1) std::abort();
  if (size < 6 && verdict != 0) std::abort();
  if (client.Link.RxBuffer.Length() > size) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  TRequestEngine &client = Client();
  for (Validator validator : kValidators) Judge(client, validator, data, size);
  return 0;
}
