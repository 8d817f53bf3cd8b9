// The phone's agent for one host session: reads the host's requests, checks
// them, and answers each command as the phone does, including the streamed
// flows (listing, file read, file write) and packet mode.
#pragma once

#include "phone/fault_plan.h"
#include "phone/host_stream.h"
#include "phone/outbox.h"
#include "phone/phone_options.h"
#include "phone/phone_stats.h"
#include "phone/platform/served_folder.h"
#include "protocol/wire.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace wqx::phone {

// The largest payload of any request: two FileEntry records (a rename).
constexpr uint32_t kMaxRequestPayload = 2 * kFileEntrySize;

struct Request {
  PacketHeader header;
  std::array<uint8_t, kMaxRequestPayload> payload{};
  uint16_t Cmd() const { return header.cmd; }
};

// How the session ended.
enum class SessionOutcome { HostLeft, Unplug };

class PhoneAgent {
public:
  PhoneAgent(const PhoneOptions &options, ServedFolder &folder, FaultPlan &faults, PhoneStats &stats,
             PhoneSession &session);

  // Serves requests until the host goes or a fault unplugs the phone.
  SessionOutcome Run();

private:
  enum class Intake { Taken, Skipped, Bad };

  // Requests.
  Intake NextRequest(Request *request);
  bool ReadRequest(Request *request);
  bool CheckBlock(const PacketHeader &header, size_t *prefix);
  bool BlockFollows(const PacketHeader &header) const;
  bool BlockValid(const uint8_t *packet) const;
  void Dispatch(const Request &request);
  // Waits for the packet that continues a flow; another request is kept for
  // the command loop (pending_) and the flow ends. Null when the flow ends.
  const Request *AwaitFlowPacket(Request *request);

  // Answers.
  void Answer(uint16_t cmd, const uint8_t *payload = nullptr, uint32_t length = 0);
  void AnswerError(uint32_t code);
  void AnswerStatus(FolderStatus status, uint16_t okCmd);
  void AnswerStop();

  // Commands (phone_agent.cpp and the flow files).
  void AnswerDigestKey();
  void AnswerDeviceInfo();
  void AnswerBufferInfo();
  void AnswerAppInfo(const Request &request);
  void ServeFolderCommand(const Request &request);
  // The path of a FileEntry request record, or none after an error answer.
  std::optional<PathParts> TakePath(const uint8_t *record);
  // The same for a MAKE_DIR or DELETE_DIR record, whose name length is at 129.
  std::optional<PathParts> TakeFolderPath(const uint8_t *record);
  void ServeListing(const Request &request);
  void ServeRead(const Request &request);
  bool StreamReadSv1(ReadableFile &file);
  bool StreamReadSv2(ReadableFile &file);
  void EndStreamOn(const Request &next);
  void AwaitReadEnd();
  void ServeWrite(const Request &request);
  bool TakeChunk(PartialFile &file, uint32_t length);
  void ServePacketMode();
  bool IsDefaultModePacket(const uint8_t *data, size_t size) const;

  void Measure(Turnaround kind, std::chrono::steady_clock::time_point sent);
  void Log(const std::string &line) const;

  const PhoneOptions &options_;
  ServedFolder &folder_;
  FaultPlan &faults_;
  PhoneStats &stats_;
  HostStream in_;
  Outbox out_;
  bool digestOn_ = false;
  std::optional<Request> pending_; // a request met inside a flow, served next
  std::vector<uint8_t> answer_;     // the answer being sent
};

} // namespace wqx::phone
