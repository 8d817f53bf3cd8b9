/*
 * Counts requests, steps and sent bytes, and decides from these counts when a configured fault
 * plays. A request also counts as a step named by its decimal code, so one check serves both kinds
 * of unplug. The byte limit works apart from that: Allowed caps a transfer, Sent adds what went
 * out, and UnplugDue then reports the limit once. Nothing here resets the counts, so they run on
 * across sessions that share the plan.
 */
#include "phone/fault_plan.h"

#include "protocol/device_errors.h"
#include "phone/packet_layout.h"
#include "phone/session_end.h"

#include <algorithm>

namespace wqx::phone {
namespace {

// The digits of the largest request code, 65535.
constexpr size_t kMaxCodeDigits = 5;

// An empty list stands for every code.
bool Listed(const std::vector<uint16_t> &codes, uint16_t cmd) {
  return codes.empty() || std::find(codes.begin(), codes.end(), cmd) != codes.end();
}

} // namespace

bool IsKnownStep(const std::string &name) {
  for (const char *known : {step::kSession, step::kListingRecords, step::kReadData, step::kWriteChunk,
                            step::kWriteDone, step::kPacketMode, step::kStop})
    if (name == known) return true;
  // The length check must precede std::stoul, which throws on a number too large for its type;
  // 99999 gets that far and fails the 65535 limit.
  return !name.empty() && name.size() <= kMaxCodeDigits && name.find_first_not_of("0123456789") == std::string::npos &&
         std::stoul(name) <= kMaxU16;
}

bool FaultPlan::Matches(const CommandFault &fault, uint16_t cmd, uint32_t occurrence) {
  return fault.cmd == cmd && (fault.occurrence == 0 || fault.occurrence == occurrence);
}

Reply FaultPlan::OnRequest(uint16_t cmd, uint32_t *code) {
  uint32_t occurrence = ++requests_[cmd];
  // Comes before the silent and error faults, so an unplug at this request wins over both.
  Reached(std::to_string(cmd));
  for (const CommandFault &fault : faults_.silentOn)
    if (Matches(fault, cmd, occurrence)) return Reply::Silent;
  for (const CommandFault &fault : faults_.errorOn) {
    if (!Matches(fault, cmd, occurrence)) continue;
    *code = fault.code != 0 ? fault.code : PHONE_ERR_INJECTED;
    return Reply::Error;
  }
  return Reply::Normal;
}

void FaultPlan::AtStep(const char *name) { Reached(name); }

void FaultPlan::Reached(const std::string &name) {
  uint32_t occurrence = ++steps_[name];
  if (unplugFired_ || name != faults_.unplugAtStep || occurrence != faults_.unplugAtOccurrence) return;
  unplugFired_ = true;
  throw UnplugNow{};
}

uint64_t FaultPlan::Allowed(uint64_t count) const {
  if (faults_.unplugAfterBytes == 0 || bytesFired_) return count;
  // With a limit of 100 and 90 sent, a count of 64 is cut to 10.
  uint64_t left = faults_.unplugAfterBytes > bytesSent_ ? faults_.unplugAfterBytes - bytesSent_ : 0;
  return std::min(count, left);
}

void FaultPlan::Sent(uint64_t count) { bytesSent_ += count; }

bool FaultPlan::UnplugDue() {
  if (faults_.unplugAfterBytes == 0 || bytesFired_ || bytesSent_ < faults_.unplugAfterBytes) return false;
  bytesFired_ = true;
  return true;
}

uint32_t FaultPlan::SplitFor(uint16_t cmd) const {
  return faults_.splitPiece != 0 && Listed(faults_.splitOnly, cmd) ? faults_.splitPiece : 0;
}

const std::vector<uint8_t> *FaultPlan::StrayFor(uint16_t cmd) const {
  return !faults_.strayBytes.empty() && Listed(faults_.strayOnly, cmd) ? &faults_.strayBytes : nullptr;
}

} // namespace wqx::phone
