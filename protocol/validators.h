// The answer validators. Each judges the bytes waiting in the link's
// RxBuffer, as the request engine shows them under the link's guard, and
// returns a verdict: Accept takes them as the awaited answer (and stores what
// it carries in the validator's context), Reject refuses them, Pending leaves
// the decision to a later poll (fewer than 6 bytes). They never wait.
#pragma once

#include "wqxefs.h"
#include "link/received_bytes.h"
#include "protocol/wire.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace wqx {

enum class Verdict { Pending, Accept, Reject };

// What a validator judges: the waiting bytes, with the request's copy of the
// header examined last and the last error that an error answer sets.
struct TAnswer {
  TReceivedBytes &Received;
  PacketHeader &rcvHdr;
  std::atomic<int32_t> &LastError;
};

// The digest state the key exchange decides.
struct TDigestState {
  bool On = false;
  uint32_t Key = 0;
};

// A validator as the request engine calls it: a function of the answer,
// bound to the context it stores into when it has one. The context belongs
// to the operation and outlives the request. Two pointers; no allocation.
class TValidator {
public:
  // A validator that stores nothing.
  TValidator(Verdict (*judge)(TAnswer &)) : judge_(reinterpret_cast<Erased>(judge)), call_(&CallPlain) {}
  // A validator and its context.
  template <typename Context>
  TValidator(Verdict (*judge)(TAnswer &, Context &), Context &context)
      : judge_(reinterpret_cast<Erased>(judge)), context_(&context), call_(&CallWith<Context>) {}

  Verdict operator()(TAnswer &answer) const { return call_(*this, answer); }

private:
  using Erased = void (*)();
  static Verdict CallPlain(const TValidator &v, TAnswer &answer) {
    return reinterpret_cast<Verdict (*)(TAnswer &)>(v.judge_)(answer);
  }
  template <typename Context> static Verdict CallWith(const TValidator &v, TAnswer &answer) {
    return reinterpret_cast<Verdict (*)(TAnswer &, Context &)>(v.judge_)(answer, *static_cast<Context *>(v.context_));
  }

  Erased judge_;
  void *context_ = nullptr;
  Verdict (*call_)(const TValidator &, TAnswer &);
};

// Copies the first 6 waiting bytes into rcvHdr; false while fewer wait.
bool ParseRcvHdr(TAnswer &answer);
// Stores the u32 after the header as the request's LastError.
bool RaiseDeviceError(TAnswer &answer);

Verdict CompareReqWQXReset(TAnswer &answer);
Verdict CompareReqFileDelete(TAnswer &answer);
Verdict CompareReqFileRename(TAnswer &answer);
Verdict CompareReqGetAppInfo(TAnswer &answer, std::unique_ptr<char[]> &appInfo);
Verdict CompareReqWQXMakeDir(TAnswer &answer);
Verdict CompareReqWQXDeleteDir(TAnswer &answer);
Verdict CompareReqWQXChangePacketMode(TAnswer &answer);
Verdict CompareReqGetFreeMemSize(TAnswer &answer, uint32_t &freeSize);
Verdict CompareReqGetFileList(TAnswer &answer, uint16_t &fileCount);
Verdict CompareReqGetBufferInfo(TAnswer &answer, BufferInfo &buffers);
Verdict CompareReqGetWQXInfo(TAnswer &answer, WQXConfig &config);
Verdict CompareReqFileRead(TAnswer &answer, FileEntry &readEntry);
Verdict CompareReqBattLevel(TAnswer &answer, int32_t &batteryLevel);
Verdict CompareReqWQXSendUserCmd(TAnswer &answer);
Verdict CompareReqFileWrite(TAnswer &answer);
Verdict CompareResume(TAnswer &answer);
Verdict CompareWriteDone(TAnswer &answer);
Verdict CompareWriteStop(TAnswer &answer);
Verdict CompareReqGetDigestKey(TAnswer &answer, TDigestState &digest);

} // namespace wqx
