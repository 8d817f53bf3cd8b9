// devices: the device paths of the phones attached, one a line; with
// --watch a line each time a phone comes or goes, until Ctrl-C.
#include "cli/commands.h"

#include "cli/device_choice.h"
#include "cli/device_watch.h"
#include "cli/interrupt.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace wqxcli {
namespace {

constexpr std::chrono::milliseconds kSleepStep{20};

struct WatchArgs {
  bool watch = false;
  unsigned intervalMs = 500;
};

void PrintChanges(const std::vector<DeviceChange> &changes) {
  std::time_t now = std::time(nullptr);
  for (const DeviceChange &change : changes) std::printf("%s\n", ChangeLine(change, now).c_str());
  std::fflush(stdout);
}

// Sleeps in short steps, so that Ctrl-C ends the wait at once.
void Pause(std::chrono::milliseconds length) {
  auto end = std::chrono::steady_clock::now() + length;
  while (!Interrupted() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(kSleepStep);
}

// Discovery is polled: it looks at what the driver publishes and opens no
// phone, so watching disturbs no session.
void Watch(unsigned intervalMs) {
  InterruptScope interrupts;
  std::vector<std::string> known = AttachedPhones();
  std::vector<DeviceChange> present;
  for (const std::string &path : known) present.push_back({DeviceChange::kPresent, path});
  PrintChanges(present);
  for (;;) {
    Pause(std::chrono::milliseconds(intervalMs));
    if (Interrupted()) return;
    std::vector<std::string> now = AttachedPhones();
    PrintChanges(DeviceChanges(known, now));
    known = std::move(now);
  }
}

void List() {
  std::vector<std::string> found = AttachedPhones();
  if (found.empty()) std::fprintf(stderr, "no phone attached\n");
  for (const std::string &path : found) std::printf("%s\n", path.c_str());
}

} // namespace

std::string DevicePath(const GlobalOptions &options) {
  std::string given = options.device;
  if (given.empty()) {
    if (const char *named = std::getenv("WQXEFS_DEVICE")) given = named;
  }
  if (given.empty()) return ChooseDevice(AttachedPhones());
  if (IsDevicePath(given)) return given;
  return FindPhoneNamed(given, AttachedPhones());
}

void AddDevicesCommand(CLI::App &app, Commands &commands) {
  auto args = std::make_shared<WatchArgs>();
  CLI::App *sub = app.add_subcommand("devices", "List the device paths of the phones attached");
  sub->add_flag("-w,--watch", args->watch,
                "print a line with the time whenever a phone comes or goes (\"attached\", \"detached\"; at the start "
                "\"present\"), until Ctrl-C");
  sub->add_option("--interval-ms", args->intervalMs, "with --watch, look this often")->capture_default_str()->check(CLI::Range(10u, 3600000u));
  commands.push_back({sub, [args] { args->watch ? Watch(args->intervalMs) : List(); }});
}

} // namespace wqxcli
