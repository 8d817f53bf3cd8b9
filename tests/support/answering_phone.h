// AnsweringPhone: a fake phone on a ScriptedPeer that reads whole requests
// from the library (header, the AuthBlock while requests are signed, payload)
// and answers each by its command from a script. It records every request and
// whether its AuthBlock was the one the key gives.
//
// Requests count as signed from the start when ExpectSigned says so, and the
// key exchange the phone answers switches it: an answer to
// WQX_CMD_REQ_GET_DIGEST_KEY with cmd 14 and a 4-byte key turns signing on
// with that key, any other answer turns it off (no answer changes nothing).
//
// A command without a script gets no answer.
#pragma once

#include "tests/support/scripted_peer.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace wqxtest {

class AnsweringPhone {
public:
  using Bytes = std::vector<uint8_t>;

  struct Request {
    uint16_t cmd = 0;
    uint32_t len = 0;
    bool signedRequest = false; // it carried an AuthBlock
    bool blockValid = false;    // the AuthBlock matched the header and key
    Bytes wire;                 // every byte of it, as written
    Bytes payload;
  };

  // name: see ScriptedPeer.
  explicit AnsweringPhone(const std::string &folder, const std::string &name = "");

  const std::string &DevicePath() const { return peer_.DevicePath(); }
  ScriptedPeer &Peer() { return peer_; }

  // The answer to cmd, as messages sent one after another (one message is
  // one chunk the library reads). Replaces an earlier script of cmd.
  void Answer(uint16_t cmd, const std::vector<Bytes> &messages);
  void Answer(uint16_t cmd, const Bytes &message) { Answer(cmd, std::vector<Bytes>{message}); }
  // No answer to cmd.
  void Silence(uint16_t cmd);
  // The phone is unplugged when cmd arrives.
  void UnplugOn(uint16_t cmd);

  void ExpectSigned(bool on, uint32_t key = 0);
  bool SignedNow() const;

  std::vector<Request> Requests() const;
  std::vector<uint16_t> Commands() const;
  bool WaitRequests(size_t count, int timeoutMs = 5000);
  void ClearRequests();

  // Answers of the scripted phone: cmd and payload, len = the payload's size.
  static Bytes Packet(uint16_t cmd, const Bytes &payload = {});
  static Bytes U32(uint32_t value);
  // A device information record of solution version sv and buffer length.
  static Bytes DeviceInfo(uint16_t sv, uint32_t bufferLength);
  // The answers of a phone for Open: the key request gets an error answer
  // (no digest mode), reset, device information, buffer information.
  void AnswerOpen(uint16_t sv, uint32_t bufferLength = 4096, uint32_t rx = 2048, uint32_t tx = 1024);

private:
  struct Script {
    std::vector<Bytes> messages;
    bool unplug = false;
  };

  void OnBytes(ScriptedPeer &peer);
  bool TakeRequest(ScriptedPeer &peer, Request &request);
  void Respond(ScriptedPeer &peer, const Request &request);

  mutable std::mutex lock_;
  std::map<uint16_t, Script> scripts_; // guarded by lock_
  bool signed_ = false;                // guarded by lock_
  uint32_t key_ = 0;                   // guarded by lock_
  std::vector<Request> requests_;      // guarded by lock_
  ScriptedPeer peer_;                  // last: its thread starts after the rest exists
};

} // namespace wqxtest
