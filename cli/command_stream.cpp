// stream: packet mode. Standard input goes to the phone as it comes; the
// phone's bytes go to standard output. At the end of the input the command
// waits until the phone has been quiet for a while, then returns the phone
// to its default mode.
#include "cli/commands.h"

#include "cli/cli_failure.h"
#include "cli/console.h"
#include "cli/interrupt.h"
#include "cli/phone_session.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace wqxcli {
namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned kPieceSize = 1 << 16;
constexpr std::chrono::milliseconds kQuietPoll{10};

// Written by the receive thread, read by the main thread.
std::atomic<Clock::rep> lastArrival{0};
std::atomic<bool> outputFailed{false};

void WQXEFS_CALL OnPhoneBytes(const uint8_t *data, int32_t length) {
  if (length > 0 && std::fwrite(data, 1, static_cast<size_t>(length), stdout) != static_cast<size_t>(length)) {
    outputFailed.store(true);
  }
  std::fflush(stdout);
  lastArrival.store(Clock::now().time_since_epoch().count());
}

// Sends standard input to the phone until its end or Ctrl-C.
void SendInput() {
  static uint8_t piece[kPieceSize];
  for (;;) {
    long got = ReadAvailable(stdin, piece, sizeof piece);
    if (Interrupted() || got == 0) return;
    if (got < 0) throw CliFailure("stream: cannot read standard input");
    if (!WriteStream(piece, static_cast<uint32_t>(got))) FailWithLastError("stream: cannot send to the phone");
  }
}

void AwaitQuiet(std::chrono::milliseconds quiet) {
  lastArrival.store(Clock::now().time_since_epoch().count());
  while (!Interrupted() && Clock::now() - Clock::time_point(Clock::duration(lastArrival.load())) < quiet) {
    std::this_thread::sleep_for(kQuietPoll);
  }
}

void Stream(const GlobalOptions &options, unsigned quietMs) {
  PhoneSession session(DevicePath(options));
  UseBinaryMode(stdin);
  UseBinaryMode(stdout);
  WQXEFS_SetRcvCallBack(OnPhoneBytes);
  InterruptScope interrupts;
  if (!ChangePacketMode()) {
    WQXEFS_SetRcvCallBack(nullptr);
    FailWithLastError("cannot switch the phone to packet mode");
  }
  SendInput();
  AwaitQuiet(std::chrono::milliseconds(quietMs));
  WQXEFS_SetRcvCallBack(nullptr);
  WQXEFS_SetDefaultMode();
  if (outputFailed.load()) throw CliFailure("stream: cannot write standard output");
  if (Interrupted()) throw CliFailure("stream: ended by the user", kExitInterrupted);
}

} // namespace

void AddStreamCommand(CLI::App &app, Commands &commands, const GlobalOptions &options) {
  auto quietMs = std::make_shared<unsigned>(500);
  CLI::App *stream =
      app.add_subcommand("stream", "Packet mode: standard input to the phone, the phone's bytes to standard output");
  stream->add_option("--quiet-ms", *quietMs, "at the end of the input, wait until the phone is quiet this long")
      ->capture_default_str();
  commands.push_back({stream, [&options, quietMs] { Stream(options, *quietMs); }});
}

} // namespace wqxcli
