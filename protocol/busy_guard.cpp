#include "protocol/busy_guard.h"

#include "platform/alert.h"
#include "base/trace.h"

namespace wqx {
namespace {

const char kDuplicateRequestText[] = "WQXFileManager DLL Error! Duplicate SendPacket called";

thread_local bool t_operationHolds = false;

} // namespace

std::atomic<bool> &BusyGuard() {
  static std::atomic<bool> guard{false};
  return guard;
}

TBusyHold::TBusyHold() {
  bool expected = false;
  held_ = BusyGuard().compare_exchange_strong(expected, true);
}

TBusyHold::~TBusyHold() {
  if (held_) BusyGuard().store(false);
}

TOperationHold::TOperationHold() {
  if (hold_.Held()) t_operationHolds = true;
}

TOperationHold::~TOperationHold() {
  if (hold_.Held()) t_operationHolds = false;
}

bool OperationRunsHere() { return t_operationHolds; }

void RefuseDuplicate(const char *label) {
  Trace("%s refused: another request awaits its answer", label);
  ShowAlert(kDuplicateRequestText);
}

} // namespace wqx
