#include "protocol/request_engine.h"

#include "base/deadline.h"
#include "base/host_call.h"
#include "base/trace.h"
#include "base/trace_texts.h"
#include "protocol/digest.h"

#include <cstring>
#include <optional>

namespace wqx {
namespace {

std::atomic<TRequestEngine *> g_registered{nullptr};

constexpr uint32_t kKeptTxStorage = 4096;

} // namespace

TRequestEngine::TRequestEngine() { previousRegistered_ = g_registered.exchange(this); }

TRequestEngine::~TRequestEngine() {
  TRequestEngine *self = this;
  g_registered.compare_exchange_strong(self, previousRegistered_);
}

// TxBuffer keeps its storage from one request to the next (up to a few
// requests' worth), so that a request that follows an accepted answer in
// the middle of a flow (a go-ahead, an end) needs no memory: a failure there
// would leave the phone waiting in its flow.
void TRequestEngine::SetCmd(uint16_t cmd) {
  LastError = 0;
  TxBuffer.Empty(kKeptTxStorage);
  uint8_t header[kHeaderSize];
  WriteHeader(header, PacketHeader{cmd, 0});
  TxBuffer.Append(header, kHeaderSize);
}

void TRequestEngine::AppendData(const void *data, uint32_t count) {
  if (TxBuffer.Data() == nullptr || count == 0) return;
  uint8_t *len = TxBuffer.Data() + 2;
  PutU32(len, GetU32(len) + count);
  TxBuffer.Append(data, count);
}

void TRequestEngine::SignPacket() {
  if (!DigestOn || TxBuffer.Length() < kHeaderSize) return;
  std::array<uint8_t, kHeaderSize + kAuthBlockSize> signedHeader = BuildAuthBlock(TxBuffer.Data(), DigestKey);
  TxBuffer.Insert(kHeaderSize, signedHeader.data() + kHeaderSize, kAuthBlockSize);
}

void TRequestEngine::PostPacket() {
  ActiveRcvCallBack = nullptr;
  Link.OnDLLRecv = nullptr;
  SignPacket();
  if (TxBuffer.Length() == 0) return;
  int32_t written = Link.Write(TxBuffer.Data(), TxBuffer.Length());
  Trace(texts::kPacketSendResult, static_cast<int>(written));
}

bool TRequestEngine::SendPacket(const TNamedLimit &request, const TValidator &validator, bool clearFirst) {
  // Inside an operation the guard is already held for the whole of it.
  std::optional<TBusyHold> busy;
  if (!OperationRunsHere()) {
    busy.emplace();
    if (!busy->Held()) {
      RefuseDuplicate(request.name);
      return false;
    }
  }
  return SendHeld(request, validator, clearFirst);
}

// SendPacket once the request may go out (the busy guard held).
bool TRequestEngine::SendHeld(const TNamedLimit &request, const TValidator &validator, bool clearFirst) {
  const char *label = request.name;
  if (PhoneMode != TPhoneMode::Default && !ending_ && !EndPacketMode()) return false;
  Link.OnDLLRecv = nullptr;
  Trace(texts::kRequestLabel, label);
  if (TxBuffer.Length() > 0) SignPacket();
  bool accepted = Exchange(request, validator, clearFirst);
  if (echoed_) {
    // The phone is in packet mode, which the library did not know of (the
    // host's SET_DEFAULT_MODE was refused, another session left it so): the
    // mode is ended, and the request goes out once more.
    echoed_ = false;
    Trace(texts::kRequestEchoed, label);
    PhoneMode = TPhoneMode::Packet;
    accepted = EndPacketMode() && Exchange(request, validator, true);
    echoed_ = false;
  }
  Trace(texts::kRequestResult, label, accepted ? 1 : 0, static_cast<int>(LastError));
  return accepted;
}

// The request's one write and the wait for its answer.
bool TRequestEngine::Exchange(const TNamedLimit &request, const TValidator &validator, bool clearFirst) {
  lossesSeen_ = Link.RxLostBytes.load();
  if (clearFirst) Link.ClearRx();
  Link.OnRecvEvent = &evtRecv;
  if (!Link.IsOpen()) {
    LastError = EFS_ERR_DISCONNECTED;
    return false;
  }
  if (!WriteRequest()) return false;
  return AwaitAnswer(validator, TimeLimit(request));
}

// One write of header, AuthBlock and payload together; an empty TxBuffer
// sends nothing (the write flow awaits answers that way).
bool TRequestEngine::WriteRequest() {
  if (TxBuffer.Data() == nullptr) return true;
  int32_t written = Link.Write(TxBuffer.Data(), TxBuffer.Length());
  if (written < 1) {
    Trace(texts::kSendLengthBelowOne);
    return false;
  }
  return true;
}

// The wait: until the validator decides, the link closes or the time limit
// passes. It looks once, then waits on evtRecv (whose wait spins briefly
// before it sleeps), which the receive thread sets after every chunk (it is
// the link's OnRecvEvent meanwhile) and Close sets once the link is closed,
// and looks again at each wake. It
// holds no lock while it blocks. evtRecv is set after the bytes are in
// RxBuffer, so a chunk that came between a poll and the wait ends the wait
// at once; a signal left from an earlier chunk only costs one more look.
bool TRequestEngine::AwaitAnswer(const TValidator &validator, uint32_t limitMs) {
  const TDeadline deadline(limitMs);
  for (;;) {
    if (!Link.IsOpen()) {
      LastError = EFS_ERR_DISCONNECTED;
      return false;
    }
    if (Link.RxLostBytes.load() != lossesSeen_) {
      // A chunk the receive thread had no memory for may have been the answer.
      LastError = EFS_ERR_NOT_ENOUGH_MEMORY;
      return false;
    }
    Verdict verdict = Poll(validator);
    if (verdict != Verdict::Pending) return verdict == Verdict::Accept;
    uint32_t left = deadline.MsLeft();
    if (left == 0) {
      LastError = EFS_ERR_TIMEOUT;
      Trace(texts::kNoAnswerWithin, limitMs);
      return false;
    }
    evtRecv.Wait(left);
  }
}

// One look at RxBuffer: the length test, the validator (which parses the
// bytes in place, through the view) and the removal of every waiting byte
// happen under the link's guard. The application's receive callback is
// called after the guard is released: the callback may call back into the
// library, and WQXEFS_Close from there stops ComThread and waits for it,
// while ComThread may itself be waiting for this guard to append a chunk.
// The bytes are removed before the call, so bytes that arrive meanwhile stay
// for the next poll and none is delivered twice.
Verdict TRequestEngine::Poll(const TValidator &validator) {
  RcvCallBack callback = nullptr;
  uint32_t taken = 0;
  Verdict verdict = Link.ExamineRx([&](TReceivedBytes &received) {
    if (received.Length() == 0) return Verdict::Pending;
    if (IsEcho(received)) {
      // The request's own bytes are not its answer.
      received.Clear();
      echoed_ = true;
      return Verdict::Reject;
    }
    TAnswer answer = AnswerIn(received);
    Verdict judged = validator(answer);
    callback = ActiveRcvCallBack.load();
    taken = TakeWaiting(received, callback);
    return judged;
  });
  if (taken > 0) {
    // The request's outcome is its own: a call the callback makes (refused
    // while this request waits) must not change the error it ends with.
    int32_t requestError = LastError;
    CallHost(callback, polled_.Data(), static_cast<int32_t>(taken));
    LastError = requestError;
  }
  return verdict;
}

// Whether the waiting bytes begin with the request as it was written: a
// phone in packet mode sends it back. No answer of the phone starts with its
// request, whose command is a request's.
bool TRequestEngine::IsEcho(TReceivedBytes &received) const {
  const uint32_t n = TxBuffer.Length();
  return !ending_ && n >= kHeaderSize && received.Length() >= n && std::memcmp(received.Data(), TxBuffer.Data(), n) == 0;
}

uint32_t TRequestEngine::TakeWaiting(TReceivedBytes &received, RcvCallBack callback) {
  const uint32_t count = received.Length();
  if (callback == nullptr || count == 0) {
    received.RemoveFront(count);
    return 0;
  }
  received.TakeAll(polled_);
  return count;
}

// ComThread calls this in packet mode, holding no guard, with the bytes it
// has taken out of RxBuffer: they are handed over in place, or dropped
// unseen without a callback. The callback may block or call into the
// library; nothing of the link waits for it. An exception it ends with has
// no call to fail: it is traced, and the link goes on receiving.
void TRequestEngine::DeliverRaw(const uint8_t *data, int32_t length) {
  TRequestEngine *client = g_registered.load();
  if (client == nullptr || length <= 0) return;
  RcvCallBack callback = client->ActiveRcvCallBack.load();
  if (callback == nullptr) return;
  try {
    callback(data, length);
  } catch (...) {
    Trace(texts::kRawCallbackThrew);
  }
}

void TRequestEngine::RequestDigestKey() {
  ActiveRcvCallBack = nullptr;
  SetCmd(WQX_CMD_REQ_GET_DIGEST_KEY);
  TDigestState digest{DigestOn, DigestKey};
  bool ok = SendPacket(limits::kDigestKey, TValidator(CompareReqGetDigestKey, digest), true);
  DigestOn = digest.On;
  DigestKey = digest.Key;
  Trace(texts::kDigestKeyResult, ok ? texts::kDigestKeySuccess : texts::kDigestKeyFailure);
}

} // namespace wqx
