#include "cli/interrupt.h"

#include <signal.h>

namespace wqxcli {
namespace {

struct sigaction previousInt;
struct sigaction previousTerm;

void OnSignal(int) { NoteInterrupt(); }

} // namespace

// Installs the handler for SIGINT and SIGTERM without SA_RESTART, so that a
// blocking read of standard input returns and the reader sees the flag.
InterruptScope::InterruptScope() {
  ClearInterrupt();
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(SIGINT, &action, &previousInt);
  sigaction(SIGTERM, &action, &previousTerm);
}

// Puts the earlier handlers back.
InterruptScope::~InterruptScope() {
  sigaction(SIGINT, &previousInt, nullptr);
  sigaction(SIGTERM, &previousTerm, nullptr);
}

} // namespace wqxcli
