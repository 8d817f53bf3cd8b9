// The agent's command loop: taking in requests (header, AuthBlock, payload),
// the faults that decide about each, the answers, and the commands answered
// with one packet.
#include "phone/phone_agent.h"

#include "base/time_limits.h"
#include "protocol/device_errors.h"
#include "phone/folder_errors.h"
#include "phone/packet_layout.h"
#include "phone/phone_records.h"
#include "phone/session_end.h"
#include "protocol/digest.h"

#include <cstring>

namespace wqx::phone {
namespace {

// How long the rest of a request may take once its header is in. The host
// writes a request whole, so the rest is already there; a request that stays
// short is refused rather than joined with whatever the host sends next.

std::chrono::milliseconds RequestRestLimit() { return std::chrono::milliseconds(TimeLimit(limits::kRequestRest)); }

} // namespace

PhoneAgent::PhoneAgent(const PhoneOptions &options, ServedFolder &folder, FaultPlan &faults, PhoneStats &stats,
                       PhoneSession &session)
    : options_(options), folder_(folder), faults_(faults), stats_(stats), in_(session), out_(session, faults) {}

SessionOutcome PhoneAgent::Run() {
  try {
    faults_.AtStep(step::kSession);
    for (;;) {
      Request request;
      if (pending_) {
        request = *pending_;
        pending_.reset();
        Dispatch(request);
      } else if (NextRequest(&request) == Intake::Taken) {
        Dispatch(request);
      }
    }
  } catch (const SessionEnded &) {
    return SessionOutcome::HostLeft;
  } catch (const UnplugNow &) {
    Log("a fault unplugs the phone");
    return SessionOutcome::Unplug;
  }
}

PhoneAgent::Intake PhoneAgent::NextRequest(Request *request) {
  if (!ReadRequest(request)) return Intake::Bad;
  uint32_t code = 0;
  switch (faults_.OnRequest(request->Cmd(), &code)) {
  case Reply::Silent:
    Log("request " + std::to_string(request->Cmd()) + ": silent (fault)");
    return Intake::Skipped;
  case Reply::Error:
    Log("request " + std::to_string(request->Cmd()) + ": error answer (fault)");
    AnswerError(code);
    return Intake::Skipped;
  case Reply::Normal: break;
  }
  return Intake::Taken;
}

// A request is taken in whole before it is judged, so that a bad one never
// leaves its payload behind to be read as the next request: the bytes of a
// request with a bad block, an unknown code or a wrong length are dropped as
// far as they have arrived, and only an error answer goes back.
bool PhoneAgent::ReadRequest(Request *request) {
  in_.WaitForBytes();
  if (!in_.FillWithin(kHeaderSize, RequestRestLimit())) {
    Log("a piece of a header refused");
    in_.Drop(kHeaderSize);
    AnswerError(PHONE_ERR_MALFORMED);
    return false;
  }
  request->header = ReadHeader(in_.Data());
  ++stats_.requests;
  size_t prefix = kHeaderSize;
  if (!CheckBlock(request->header, &prefix)) return false;
  std::optional<uint32_t> expected = RequestPayloadLength(request->Cmd());
  if (!expected || request->header.len != *expected) {
    Log("request " + std::to_string(request->Cmd()) + " refused: " + (expected ? "bad length" : "unknown code"));
    in_.Consume(prefix);
    in_.Drop(request->header.len);
    AnswerError(expected ? PHONE_ERR_MALFORMED : PHONE_ERR_UNKNOWN_COMMAND);
    return false;
  }
  if (!in_.FillWithin(prefix + *expected, RequestRestLimit())) {
    Log("request " + std::to_string(request->Cmd()) + " refused: its payload did not come");
    in_.Consume(prefix);
    in_.Drop(*expected);
    AnswerError(PHONE_ERR_MALFORMED);
    return false;
  }
  std::memcpy(request->payload.data(), in_.Data() + prefix, *expected);
  in_.Consume(prefix + *expected);
  return true;
}

// In digest mode every request but the stop carries an AuthBlock. Before it,
// a key request may carry one made with the key of an earlier connection.
bool PhoneAgent::CheckBlock(const PacketHeader &header, size_t *prefix) {
  bool required = digestOn_ && header.cmd != WQX_CMD_REQ_STOP;
  bool offered = !digestOn_ && header.cmd == WQX_CMD_REQ_GET_DIGEST_KEY && BlockFollows(header);
  if (!required && !offered) return true;
  *prefix = kSignedPrefix;
  bool arrived = in_.FillWithin(kSignedPrefix, RequestRestLimit());
  if (arrived && options_.digestKey && BlockValid(in_.Data())) return true;
  Log("request " + std::to_string(header.cmd) + " refused: " + (arrived ? "bad AuthBlock" : "no AuthBlock"));
  // Without its block the request is shorter: what came after the header is its payload.
  in_.Consume(arrived ? kSignedPrefix : kHeaderSize);
  in_.Drop(header.len);
  AnswerError(options_.digestKey ? PHONE_ERR_BAD_DIGEST : PHONE_ERR_NO_DIGEST_KEY);
  return false;
}

// Whether the bytes behind a header that has arrived are an AuthBlock: its
// key and check-value bytes hold 4-bit groups, and its check value, which
// depends on the header alone, is the header's.
bool PhoneAgent::BlockFollows(const PacketHeader &header) const {
  if (header.len != 0 || in_.Available() < kSignedPrefix) return false;
  const uint8_t *packet = in_.Data();
  std::array<uint8_t, kSignedPrefix> expected = BuildAuthBlock(packet, 0);
  for (size_t i = kAuthKeyField; i < kSignedPrefix; ++i)
    if (packet[i] > kAuthGroupMax) return false;
  return std::memcmp(packet + kAuthCheckField, expected.data() + kAuthCheckField, kAuthCheckSize) == 0;
}

bool PhoneAgent::BlockValid(const uint8_t *packet) const {
  std::array<uint8_t, kSignedPrefix> expected = BuildAuthBlock(packet, *options_.digestKey);
  return std::memcmp(packet + kHeaderSize, expected.data() + kHeaderSize, kAuthBlockSize) == 0;
}

void PhoneAgent::Dispatch(const Request &request) {
  if (options_.onLog) Log("request " + std::to_string(request.Cmd()));
  switch (request.Cmd()) {
  case WQX_CMD_REQ_SET_DEFAULT_MODE: return; // already in default mode; never answered
  case WQX_CMD_REQ_WQX_RESET: return Answer(WQX_CMD_RSP_WQX_RESET);
  case WQX_CMD_REQ_GET_WQX_INFO: return AnswerDeviceInfo();
  case WQX_CMD_REQ_GET_APP_INFO: return AnswerAppInfo(request);
  case WQX_CMD_REQ_GET_DIGEST_KEY: return AnswerDigestKey();
  case WQX_CMD_REQ_GET_BUFFER_INFO: return AnswerBufferInfo();
  case WQX_CMD_REQ_CHANGE_PKT_MODE: return ServePacketMode();
  case WQX_CMD_REQ_FILE_READ: return ServeRead(request);
  case WQX_CMD_REQ_FILE_WRITE: return ServeWrite(request);
  case WQX_CMD_REQ_GET_FILE_LIST:
  case WQX_CMD_REQ_GET_UI_FILE_LIST: return ServeListing(request);
  case WQX_CMD_REQ_FILE_DELETE:
  case WQX_CMD_REQ_FILE_RENAME:
  case WQX_CMD_REQ_GET_FREE_MEM_SIZE:
  case WQX_CMD_REQ_MAKE_DIR:
  case WQX_CMD_REQ_DELETE_DIR: return ServeFolderCommand(request);
  case WQX_CMD_REQ_STOP: // nothing runs; the stop is confirmed all the same
    faults_.AtStep(step::kStop);
    return AnswerStop();
  case WQX_CMD_REQ_BATT_REVEL: {
    uint8_t level[4];
    PutU32(level, static_cast<uint32_t>(options_.batteryLevel));
    return Answer(AnswerCode(WQX_CMD_REQ_BATT_REVEL), level, sizeof level);
  }
  case WQX_REQ_USER_CMD: return Answer(AnswerCode(WQX_REQ_USER_CMD), request.payload.data(), kUserCmdSize);
  default:
    // TRANSFER_START, TRANSFER_END and RESUME outside their flow. The host
    // posts them without awaiting an answer, so none is sent: it would be
    // taken as the answer to the host's next request.
    Log("request " + std::to_string(request.Cmd()) + " ignored: no transfer runs");
    return;
  }
}

const Request *PhoneAgent::AwaitFlowPacket(Request *request) {
  for (;;) {
    switch (NextRequest(request)) {
    case Intake::Taken: return request;
    case Intake::Skipped: continue;
    case Intake::Bad: return nullptr;
    }
  }
}

void PhoneAgent::Answer(uint16_t cmd, const uint8_t *payload, uint32_t length) {
  answer_.resize(kHeaderSize + length);
  WriteHeader(answer_.data(), PacketHeader{cmd, length});
  if (length > 0) std::memcpy(answer_.data() + kHeaderSize, payload, length);
  out_.SendPacket(answer_.data(), answer_.size());
}

void PhoneAgent::AnswerError(uint32_t code) {
  uint8_t payload[4];
  PutU32(payload, code);
  Answer(WQX_CMD_RSP_ERROR, payload, sizeof payload);
}

void PhoneAgent::AnswerStatus(FolderStatus status, uint16_t okCmd) {
  if (status == FolderStatus::Ok) return Answer(okCmd);
  AnswerError(DeviceCodeFor(status));
}

void PhoneAgent::AnswerStop() { Answer(WQX_CMD_RSP_STOP); }

void PhoneAgent::AnswerDigestKey() {
  if (!options_.digestKey) return AnswerError(PHONE_ERR_NO_DIGEST_KEY);
  uint8_t key[4];
  PutU32(key, *options_.digestKey);
  Answer(WQX_CMD_RSP_GET_DIGEST_KEY, key, sizeof key);
  digestOn_ = true;
}

void PhoneAgent::AnswerDeviceInfo() {
  uint8_t config[kWQXConfigSize] = {};
  PutU32(config + kConfigBufferLengthField, options_.bufferLength);
  PutU16(config + kConfigSolutionVersionField, options_.solutionVersion);
  Answer(AnswerCode(WQX_CMD_REQ_GET_WQX_INFO), config, sizeof config);
}

// The first value is the buffer length; the host stores it and never reads it.
void PhoneAgent::AnswerBufferInfo() {
  uint8_t info[kBufferInfoSize];
  PutU32(info + kBufferInfoFirstField, options_.bufferLength);
  PutU32(info + kBufferInfoRxField, options_.rx);
  PutU32(info + kBufferInfoTxField, options_.tx);
  Answer(AnswerCode(WQX_CMD_REQ_GET_BUFFER_INFO), info, sizeof info);
}

void PhoneAgent::AnswerAppInfo(const Request &request) {
  std::optional<std::string> name = AppName(request.payload.data());
  if (!name) return AnswerError(PHONE_ERR_MALFORMED);
  auto found = options_.appTexts.find(*name);
  if (found == options_.appTexts.end()) return AnswerError(PHONE_ERR_NO_APPLICATION);
  const std::string &text = found->second;
  Answer(WQX_CMD_RSP_GET_APP_INFO, reinterpret_cast<const uint8_t *>(text.data()),
         static_cast<uint32_t>(text.size()));
}

void PhoneAgent::Measure(Turnaround kind, std::chrono::steady_clock::time_point sent) {
  auto took = std::chrono::duration_cast<std::chrono::nanoseconds>(in_.LastArrival() - sent);
  if (took.count() < 0) took = std::chrono::nanoseconds(0);
  uint64_t ns = static_cast<uint64_t>(took.count());
  ++stats_.turnarounds;
  stats_.turnaroundNsSum += ns;
  uint64_t longest = stats_.turnaroundNsMax.load();
  while (ns > longest && !stats_.turnaroundNsMax.compare_exchange_weak(longest, ns)) {
  }
  if (options_.onTurnaround) options_.onTurnaround(kind, took);
}

void PhoneAgent::Log(const std::string &line) const {
  if (options_.onLog) options_.onLog(line);
}

} // namespace wqx::phone
