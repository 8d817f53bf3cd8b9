// The faults a phone plays, and what it has counted towards them over its
// life: requests of each code, steps reached, bytes sent. Used on the
// phone's thread only.
#pragma once

#include "phone/phone_options.h"

#include <map>
#include <string>

namespace wqx::phone {

// Names of the steps where a fault can unplug the phone (see phone/README.md).
namespace step {
constexpr const char *kSession = "session";                // a host has connected both pipes
constexpr const char *kListingRecords = "listing-records"; // a listing's records are about to go out
constexpr const char *kReadData = "read-data";             // a read's next transfer or block is about to go out
constexpr const char *kWriteChunk = "write-chunk";         // a write's chunk has been taken in whole
constexpr const char *kWriteDone = "write-done";           // a write's last chunk is in; the file is not written yet
constexpr const char *kPacketMode = "packet-mode";         // packet mode has been entered
constexpr const char *kStop = "stop";                      // a stop has arrived and is not answered yet
} // namespace step

// Whether a step name is one of the above, or a request code in decimal.
bool IsKnownStep(const std::string &name);

enum class Reply { Normal, Silent, Error };

class FaultPlan {
public:
  explicit FaultPlan(const PhoneFaults &faults) : faults_(faults) {}

  // A request of this code has arrived: how the phone answers it. For an
  // error answer, *code is the device code. Throws UnplugNow when the phone
  // unplugs at this request.
  Reply OnRequest(uint16_t cmd, uint32_t *code);

  // A named step is reached. Throws UnplugNow when the phone unplugs here.
  void AtStep(const char *name);

  // Of count bytes about to go out, how many may go before the phone
  // unplugs (count when it stays). Call Sent with what went out.
  uint64_t Allowed(uint64_t count) const;
  void Sent(uint64_t count);
  // Whether the bytes sent have reached the unplug count; fires once.
  bool UnplugDue();

  // The piece size for a packet of this code (0: whole), and the stray
  // bytes that go before it (null: none).
  uint32_t SplitFor(uint16_t cmd) const;
  const std::vector<uint8_t> *StrayFor(uint16_t cmd) const;

private:
  static bool Matches(const CommandFault &fault, uint16_t cmd, uint32_t occurrence);
  void Reached(const std::string &name);

  const PhoneFaults &faults_;
  std::map<uint16_t, uint32_t> requests_;
  std::map<std::string, uint32_t> steps_;
  uint64_t bytesSent_ = 0;
  bool unplugFired_ = false;
  bool bytesFired_ = false;
};

} // namespace wqx::phone
