/*
 * Requests are cut off the peer's stream and answered on the peer's thread: OnBytes has
 * TakeRequest record each whole request, and Respond plays the script kept for its command. Test
 * threads set scripts and read the record meanwhile, so both sides meet under lock_. It is held
 * for the shared fields only, not during calls into the peer, which has a lock of its own.
 */
#include "tests/support/answering_phone.h"

#include "protocol/digest.h"
#include "protocol/wire.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace wqxtest {

AnsweringPhone::AnsweringPhone(const std::string &folder, const std::string &name) : peer_(folder, name) {
  peer_.SetResponder([this](ScriptedPeer &peer) { OnBytes(peer); });
}

void AnsweringPhone::Answer(uint16_t cmd, const std::vector<Bytes> &messages) {
  std::lock_guard<std::mutex> hold(lock_);
  scripts_[cmd] = Script{messages, false};
}

void AnsweringPhone::Silence(uint16_t cmd) {
  std::lock_guard<std::mutex> hold(lock_);
  scripts_.erase(cmd);
}

void AnsweringPhone::UnplugOn(uint16_t cmd) {
  std::lock_guard<std::mutex> hold(lock_);
  scripts_[cmd] = Script{{}, true};
}

void AnsweringPhone::ExpectSigned(bool on, uint32_t key) {
  std::lock_guard<std::mutex> hold(lock_);
  signed_ = on;
  key_ = key;
}

bool AnsweringPhone::SignedNow() const {
  std::lock_guard<std::mutex> hold(lock_);
  return signed_;
}

std::vector<AnsweringPhone::Request> AnsweringPhone::Requests() const {
  std::lock_guard<std::mutex> hold(lock_);
  return requests_;
}

std::vector<uint16_t> AnsweringPhone::Commands() const {
  std::vector<uint16_t> commands;
  for (const Request &request : Requests()) commands.push_back(request.cmd);
  return commands;
}

// Polls a copy of the record every millisecond. The count covers all requests since the last
// ClearRequests, not just those that arrive during the call.
bool AnsweringPhone::WaitRequests(size_t count, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (Requests().size() < count) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void AnsweringPhone::ClearRequests() {
  std::lock_guard<std::mutex> hold(lock_);
  requests_.clear();
}

void AnsweringPhone::OnBytes(ScriptedPeer &peer) {
  // One arrival may hold several requests or part of one, so this runs until no whole request is
  // left. Respond must come before the next TakeRequest, because a key answer changes how the
  // following bytes are cut.
  Request request;
  while (TakeRequest(peer, request)) Respond(peer, request);
}

// Takes one whole request from the stream, when one has arrived.
bool AnsweringPhone::TakeRequest(ScriptedPeer &peer, Request &request) {
  Bytes stream = peer.Peek();
  if (stream.size() < wqx::kHeaderSize) return false;
  wqx::PacketHeader header = wqx::ReadHeader(stream.data());
  bool isSigned;
  uint32_t key;
  {
    std::lock_guard<std::mutex> hold(lock_);
    isSigned = signed_;
    key = key_;
  }
  size_t block = isSigned ? wqx::kAuthBlockSize : 0;
  size_t total = wqx::kHeaderSize + block + header.len;
  // An incomplete request stays in the stream until more bytes arrive. Unsigned with len 4 the
  // total is 6 + 0 + 4 = 10, so 9 bytes are left alone.
  if (stream.size() < total) return false;
  request = Request{};
  request.cmd = header.cmd;
  request.len = header.len;
  request.signedRequest = isSigned;
  request.wire = peer.Take(total);
  request.payload.assign(request.wire.begin() + wqx::kHeaderSize + block, request.wire.end());
  if (isSigned) {
    auto expected = wqx::BuildAuthBlock(request.wire.data(), key);
    request.blockValid = std::equal(expected.begin(), expected.end(), request.wire.begin());
  }
  std::lock_guard<std::mutex> hold(lock_);
  // Recorded before Respond runs, so a test that has seen the answer also finds the request.
  requests_.push_back(request);
  return true;
}

void AnsweringPhone::Respond(ScriptedPeer &peer, const Request &request) {
  Script script;
  {
    std::lock_guard<std::mutex> hold(lock_);
    auto found = scripts_.find(request.cmd);
    if (found == scripts_.end()) return;
    script = found->second;
    // Only the first message decides. A key answer made with Packet and U32 has 6 + 4 = 10 bytes
    // and len 4; AnswerOpen's error answer has the same size but another cmd, so signing goes off.
    // The switch precedes Send, so the phone expects signed requests before the host has the key.
    if (request.cmd == wqx::WQX_CMD_REQ_GET_DIGEST_KEY && !script.messages.empty()) {
      const Bytes &answer = script.messages.front();
      wqx::PacketHeader header = wqx::ReadHeader(answer.data());
      signed_ = header.cmd == wqx::WQX_CMD_RSP_GET_DIGEST_KEY && header.len == 4 && answer.size() >= 10;
      key_ = signed_ ? wqx::GetU32(answer.data() + wqx::kHeaderSize) : 0;
    }
  }
  if (script.unplug) {
    peer.Unplug();
    return;
  }
  for (const Bytes &message : script.messages) peer.Send(message);
}

AnsweringPhone::Bytes AnsweringPhone::Packet(uint16_t cmd, const Bytes &payload) {
  Bytes out(wqx::kHeaderSize);
  wqx::WriteHeader(out.data(), wqx::PacketHeader{cmd, static_cast<uint32_t>(payload.size())});
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

AnsweringPhone::Bytes AnsweringPhone::U32(uint32_t value) {
  Bytes out(4);
  wqx::PutU32(out.data(), value);
  return out;
}

AnsweringPhone::Bytes AnsweringPhone::DeviceInfo(uint16_t sv, uint32_t bufferLength) {
  Bytes info(wqx::kWQXConfigSize, 0);
  wqx::PutU32(info.data(), bufferLength);
  // Byte 4, between the two fields, and everything after byte 6 stay zero.
  wqx::PutU16(info.data() + 5, sv);
  return info;
}

// Each Answer replaces the script of its cmd, so a test's own answers to these commands must be
// set after this call.
void AnsweringPhone::AnswerOpen(uint16_t sv, uint32_t bufferLength, uint32_t rx, uint32_t tx) {
  Answer(wqx::WQX_CMD_REQ_GET_DIGEST_KEY, Packet(wqx::WQX_CMD_RSP_ERROR, U32(0x1000)));
  Answer(wqx::WQX_CMD_REQ_WQX_RESET, Packet(wqx::WQX_CMD_RSP_WQX_RESET));
  Answer(wqx::WQX_CMD_REQ_GET_WQX_INFO, Packet(wqx::WQX_CMD_REQ_GET_WQX_INFO + 1, DeviceInfo(sv, bufferLength)));
  Bytes buffers = U32(7);
  for (uint32_t v : {rx, tx}) {
    Bytes b = U32(v);
    buffers.insert(buffers.end(), b.begin(), b.end());
  }
  Answer(wqx::WQX_CMD_REQ_GET_BUFFER_INFO, Packet(wqx::WQX_CMD_REQ_GET_BUFFER_INFO + 1, buffers));
}

} // namespace wqxtest
