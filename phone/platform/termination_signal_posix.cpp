/*
 * Blocks SIGINT and SIGTERM in the calling thread, so that they stay pending until sigwait takes
 * one as a plain return value, with no signal handler involved.
 */
#include "phone/platform/termination_signal.h"

#include <pthread.h>
#include <signal.h>

namespace wqx {
namespace {

sigset_t TerminationSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

} // namespace

void HoldTerminationSignals() {
  sigset_t set = TerminationSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int WaitForTerminationSignal() {
  sigset_t set = TerminationSet();
  int number = 0;
  while (sigwait(&set, &number) != 0) {
  }
  return number;
}

} // namespace wqx
