// The request engine: every request is begun with SetCmd, its payload added
// with AppendData, and then posted (PostPacket) or sent and awaited
// (SendPacket), which waits on RxBuffer and calls the request's validator until
// it accepts or rejects what has arrived, the link closes, or the request's
// time limit runs out.
//
// TRequestEngine holds what requests need and nothing of their results: the
// link, the request being built, the digest state, the last error and the
// header examined last. What an answer carries goes to the context its
// validator is bound to, which the operation owns (the client, TUSBWQXEFS,
// keeps its results itself).
#pragma once

#include "wqxefs.h"
#include "base/time_limits.h"
#include "link/byte_buffer.h"
#include "link/event.h"
#include "link/usb_link.h"
#include "protocol/busy_guard.h"
#include "protocol/validators.h"
#include "protocol/wire.h"

#include <atomic>
#include <cstdint>

namespace wqx {

class TRequestEngine {
public:
  TRequestEngine();
  virtual ~TRequestEngine();
  TRequestEngine(const TRequestEngine &) = delete;
  TRequestEngine &operator=(const TRequestEngine &) = delete;

  // Begins a request: LastError 0, TxBuffer = a bare header of cmd.
  void SetCmd(uint16_t cmd);
  // Adds payload bytes and raises the header's len (nothing without SetCmd).
  void AppendData(const void *data, uint32_t count);
  // Signs and writes TxBuffer; awaits nothing.
  void PostPacket();
  // Signs and writes TxBuffer (nothing when it has no storage), then waits on
  // RxBuffer until the validator decides; true when it accepts. False with
  // LastError 2 when the link is or gets closed, 263 when the validator has
  // not decided within TimeLimit(request), and unchanged when the write
  // fails or the validator rejects (which may store a device code). Inside
  // an operation the operation holds the busy guard; outside one, a call
  // while another request waits shows the duplicate-request alert and fails.
  // clearFirst empties RxBuffer before anything is sent.
  bool SendPacket(const TNamedLimit &request, const TValidator &validator, bool clearFirst);
  // Inserts the AuthBlock after the header while DigestOn.
  void SignPacket();
  // The link's OnDLLRecv in packet mode: ComThread calls it with the
  // accumulation it has taken out of RxBuffer, holding no guard. Hands the
  // bytes to ActiveRcvCallBack of the process's registered client.
  static void DeliverRaw(const uint8_t *data, int32_t length);
  // The key exchange of Open.
  void RequestDigestKey();
  // What the library knows of the phone's packet mode: Default; Packet,
  // entered (ChangePacketMode, WriteStream) and not yet left; Leaving, left
  // by the host's SET_DEFAULT_MODE while bytes of its stream may still be on
  // their way. The next SendPacket first ends the mode (EndPacketMode).
  enum class TPhoneMode : uint8_t { Default, Packet, Leaving };
  TPhoneMode PhoneMode = TPhoneMode::Default;
  // Ends packet mode (protocol/packet_mode_end.cpp), inside a request that
  // holds the busy guard: true once the phone has
  // answered in its default mode and nothing of the stream can follow; false
  // with the request's last error (the mode is then ended again next time).
  // TxBuffer and ActiveRcvCallBack are as they were.
  bool EndPacketMode();
  // The device information the client holds, by which the end of packet
  // mode is known; null when it holds none.
  virtual const WQXConfig *DeviceInfo() { return nullptr; }
  // The waiting bytes as a validator judges them for this request.
  TAnswer AnswerIn(TReceivedBytes &received) { return TAnswer{received, rcvHdr, LastError}; }

  // Members (see the client's description). LastError is the host's last
  // error (an EFS_ERR_ or device code, WQXEFS_GetLastError); the link's
  // failure is Link.FailureKind and its system code Link.FailureSystemCode.
  std::atomic<int32_t> LastError{0};
  std::atomic<RcvCallBack> ActiveRcvCallBack{nullptr};
  TUSBLowThreadReal Link;
  bool DigestOn = false;
  uint32_t DigestKey = 0;
  TByteBuffer TxBuffer;
  PacketHeader rcvHdr;
  TEvent evtRecv;

private:
  // SendPacket's steps: the one write of the request, the wait for the
  // validator's decision, one look at RxBuffer.
  bool WriteRequest();
  bool SendHeld(const TNamedLimit &request, const TValidator &validator, bool clearFirst);
  bool Exchange(const TNamedLimit &request, const TValidator &validator, bool clearFirst);
  bool AwaitAnswer(const TValidator &validator, uint32_t limitMs);
  bool IsEcho(TReceivedBytes &received) const;
  Verdict Poll(const TValidator &validator);
  // Removes every waiting byte (inside ExamineRx). With a callback given
  // they move into polled_ by an exchange of storage, for delivery once the
  // guard is released, and their count is returned; without, 0.
  uint32_t TakeWaiting(TReceivedBytes &received, RcvCallBack callback);

  TRequestEngine *previousRegistered_ = nullptr;
  bool echoed_ = false; // the last poll found the request's own bytes as its answer
  bool ending_ = false; // inside EndPacketMode: an echo there is not looked for
  uint32_t lossesSeen_ = 0; // the link's RxLostBytes when the request went out
  // The bytes the last poll took for the receive callback. Its storage and
  // RxBuffer's change places at each such poll, so no byte is copied and,
  // once both have storage, nothing is allocated. Only the request that
  // holds the busy guard polls, one poll at a time.
  TByteBuffer polled_;
};

} // namespace wqx
