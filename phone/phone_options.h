// Everything that makes one emulated phone: the folder it serves, where it is
// published, what it reports about itself, and the faults it plays.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace wqx::phone {

// A fault on requests of one command code: on every one, or on the Nth only
// (counted over the phone's life, from 1).
struct CommandFault {
  uint16_t cmd = 0;
  uint32_t occurrence = 0; // 0: every request of that code
  uint32_t code = 0;       // error answers only: the device code; 0 means PHONE_ERR_INJECTED
};

struct PhoneFaults {
  // Unplug once this many bytes were sent since the phone started (0: never).
  // The transfer that reaches the count is cut there.
  uint64_t unplugAfterBytes = 0;
  // Unplug when a named step is reached (see phone/README.md), or a request
  // code in decimal ("32") arrives, for the Nth time. Empty: never.
  std::string unplugAtStep;
  uint32_t unplugAtOccurrence = 1;
  // After a fault's unplug: publish again after this many milliseconds; -1
  // stays unplugged until Phone::Plug.
  int32_t replugAfterMs = -1;
  // Requests that get no answer at all, and requests that get an error answer.
  std::vector<CommandFault> silentOn;
  std::vector<CommandFault> errorOn;
  // Packets sent in pieces of this many bytes, each its own transfer (0:
  // whole). Only the packets of the listed codes; empty: every packet.
  uint32_t splitPiece = 0;
  std::vector<uint16_t> splitOnly;
  // Bytes sent as a transfer of their own before packets of the listed codes
  // (empty list: before every packet). No bytes: none.
  std::vector<uint8_t> strayBytes;
  std::vector<uint16_t> strayOnly;
};

// The stop-and-wait turnarounds the phone measures: from sending a RESUME (a
// write) or a block (an SV2 read) to the next chunk or RESUME arriving.
enum class Turnaround { WriteChunk, ReadResume };

struct PhoneOptions {
  std::string root;                                 // the folder served as the phone's file system
  std::string name = "phone";                       // device name: the sockets are "name\10" and "name\11"
  std::string deviceFolder = "/tmp/wqxefs-devices"; // where the phone is published

  uint16_t solutionVersion = 2;  // below 2: SV1 (raw read stream); 2 or more: SV2
  uint32_t bufferLength = 65536; // WQXConfig buffer length: SV1 chunk length, packet-mode pieces
  uint32_t rx = 65536;           // BufferInfo Rx: SV2 write chunk length
  uint32_t tx = 65536;           // BufferInfo Tx: SV2 read block length
  std::optional<uint32_t> digestKey;     // none: the phone uses no digest mode
  int32_t batteryLevel = 100;
  std::optional<uint32_t> freeSize;      // none: the real free space of the served folder
  std::map<std::string, std::string> appTexts; // application name -> information text
  uint32_t listingPiece = 262144;        // bytes per transfer of a listing stream
  // A host's first pipe waits at most this long for its second (then that
  // half session is dropped); a send that finds no room this long (the host
  // does not read) ends the session. Milliseconds.
  int32_t pairingLimitMs = 2000;
  int32_t stallLimitMs = 5000;

  PhoneFaults faults;

  // Called on the phone's thread for each turnaround; keep it short.
  std::function<void(Turnaround, std::chrono::nanoseconds)> onTurnaround;
  // Called on the phone's thread with one line per event (sessions, requests).
  // "the host session ends" comes once the session's pipe ends are closed.
  std::function<void(const std::string &)> onLog;
};

// Limits of the lengths the phone takes.
constexpr uint32_t kMaxChunkLength = 16u << 20;
constexpr uint32_t kMaxAppTextLength = 65536;
constexpr uint32_t kMaxAppNameLength = 140;
constexpr int32_t kMaxHostLimitMs = 3600000;
constexpr size_t kMaxStrayBytes = 65536;

// Why the options cannot make a phone, or empty when they can.
std::string CheckOptions(const PhoneOptions &options);

} // namespace wqx::phone
