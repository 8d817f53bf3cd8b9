/*
 * Keeps one process-wide flag that a hold sets atomically and clears on destruction, and beside it
 * the id of the thread whose operation set the flag.
 */
#include "protocol/busy_guard.h"

#include "base/trace.h"
#include "base/trace_texts.h"
#include "platform/alert.h"

#include <thread>

namespace wqx {
namespace {

// The thread whose operation holds the guard; no thread's id while none does.
std::atomic<std::thread::id> g_operationThread{};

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
  if (hold_.Held()) g_operationThread.store(std::this_thread::get_id());
}

// This body runs before hold_ is destroyed, so the id is cleared while the flag is still set;
// afterwards it could wipe the id of a new operation.
TOperationHold::~TOperationHold() {
  if (hold_.Held()) g_operationThread.store(std::thread::id());
}

bool OperationRunsHere() { return g_operationThread.load() == std::this_thread::get_id(); }

void RefuseDuplicate(const char *label) {
  Trace(texts::kDuplicateRefused, label);
  ShowAlert(texts::kDuplicateRequestAlert);
}

} // namespace wqx
