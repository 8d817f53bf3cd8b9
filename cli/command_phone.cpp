// The commands about the phone itself: info, df, battery, appinfo, reset,
// usercmd.
#include "cli/commands.h"

#include "cli/byte_count_text.h"
#include "cli/cli_failure.h"
#include "cli/phone_session.h"
#include "cli/remote_folder.h"
#include "cli/remote_path.h"

#include <cstdio>
#include <cstring>

namespace wqxcli {
namespace {

// Opens no session itself: the caller must hold a PhoneSession while calling it, as ShowInfo and
// ShowBattery do.
int32_t BatteryLevel() {
  int32_t level = 0;
  if (!GetBatteryLevel(&level)) FailWithLastError("cannot read the battery level");
  return level;
}

void ShowInfo(const GlobalOptions &options) {
  PhoneSession session(DevicePath(options));
  // Asked again through the interface rather than taken from the record
  // that Open left, so that the answer is the phone's of this moment.
  const WQXConfig *config = session.Interface().GetWQXInfo();
  if (config == nullptr) FailWithLastError("cannot read the device information");
  // The record is copied because the pointer comes from the interface, and BatteryLevel makes
  // another request before the fields are printed.
  WQXConfig info = *config;
  int32_t level = BatteryLevel();
  // Anything from 2 up is described as SV2, so 3 reads as SV2 while 0 and 1 read as SV1; the
  // number itself is printed beside it.
  unsigned version = info.SolutionVersion;
  std::printf("Device:           %s\n", session.DevicePath().c_str());
  std::printf("Solution version: %u (%s)\n", version,
              version >= 2 ? "SV2: read data in marked blocks, chunk lengths from its buffer information"
                           : "SV1: plain read stream, chunks of the buffer length");
  std::printf("Buffer length:    %u bytes\n", static_cast<unsigned>(info.BufferLength));
  std::printf("Battery level:    %d\n", static_cast<int>(level));
}

void ShowBattery(const GlobalOptions &options) {
  PhoneSession session(DevicePath(options));
  std::printf("%d\n", static_cast<int>(BatteryLevel()));
}

void ShowFreeSpace(const GlobalOptions &options, const std::string &path) {
  CheckRemotePath(path);
  PhoneSession session(DevicePath(options));
  uint32_t free = FreeSpaceOf(path, "cannot read the free space of " + path);
  // The phone answers in 32 bits, and a larger free space reads as the
  // largest answer.
  if (free == UINT32_MAX) {
    std::printf("%s: at least %u bytes free (4.0 GiB; the phone tells no more)\n", path.c_str(), static_cast<unsigned>(free));
    return;
  }
  std::printf("%s: %u bytes free (%s)\n", path.c_str(), static_cast<unsigned>(free), BytesText(free).c_str());
}

void ShowAppInfo(const GlobalOptions &options, const std::string &name) {
  CheckApplicationName(name);
  PhoneSession session(DevicePath(options));
  const char *text = WQXEFS_GetAppInfo(name.c_str());
  // Only a null pointer counts as failure; an empty text prints as an empty line.
  if (text == nullptr) FailWithLastError("cannot read the information of application \"" + name + "\"");
  std::printf("%s\n", text);
}

void ResetAgent(const GlobalOptions &options) {
  PhoneSession session(DevicePath(options));
  if (!WQXEFS_Reset()) FailWithLastError("cannot reset the phone's agent");
  std::printf("the phone's agent was reset\n");
}

struct UserCmdArgs {
  uint32_t arg1 = 0;
  uint32_t arg2 = 0;
  std::string ext;
};

// The command is built in full before the phone is opened, so an extension that is too long ends
// as a usage error with nothing sent.
void SendUserCommand(const GlobalOptions &options, const UserCmdArgs &args) {
  // Zeroed first, so the bytes of ext after a short extension are zero and not leftovers from the
  // stack.
  UserCmd cmd{};
  // This bound is what keeps the memcpy below inside cmd.ext. An extension that fills the array
  // exactly is accepted.
  if (args.ext.size() > sizeof cmd.ext) {
    throw CliFailure("EXT too long (" + std::to_string(args.ext.size()) + " bytes, at most " +
                         std::to_string(sizeof cmd.ext) + ")",
                     kExitUsage);
  }
  cmd.arg1 = args.arg1;
  cmd.arg2 = args.arg2;
  // The length travels separately because no terminator is added: "abc" gives extlen 3, and a full
  // array has no room for one. Without EXT the length is 0 and nothing is copied.
  cmd.extlen = static_cast<uint32_t>(args.ext.size());
  std::memcpy(cmd.ext, args.ext.data(), args.ext.size());
  PhoneSession session(DevicePath(options));
  if (!SendUserCmd(&cmd)) FailWithLastError("the phone refused the user command");
  // The phone's answer says only that it took the command.
  std::printf("the phone accepted the user command (arg1 %u, arg2 %u, %u extension bytes)\n",
              static_cast<unsigned>(cmd.arg1), static_cast<unsigned>(cmd.arg2), static_cast<unsigned>(cmd.extlen));
}

} // namespace

// The lambda holds options by reference, so the caller's object must outlive the commands list and
// already be filled in when the command runs.
void AddInfoCommand(CLI::App &app, Commands &commands, const GlobalOptions &options) {
  CLI::App *info = app.add_subcommand("info", "Show the phone's device information and battery level");
  commands.push_back({info, [&options] { ShowInfo(options); }});
}

// Commands with arguments share ownership of their storage with their lambda, since parsing and
// running both happen after this function returns. Those without arguments capture only the
// reference to options.
void AddPhoneCommands(CLI::App &app, Commands &commands, const GlobalOptions &options) {
  auto freePath = std::make_shared<std::string>("/");
  CLI::App *df = app.add_subcommand("df", "Show the free space of the phone's file system that holds PATH");
  df->add_option("PATH", *freePath, "a path on the phone")->capture_default_str();
  commands.push_back({df, [&options, freePath] { ShowFreeSpace(options, *freePath); }});

  CLI::App *battery = app.add_subcommand("battery", "Show the phone's battery level");
  commands.push_back({battery, [&options] { ShowBattery(options); }});

  auto appName = std::make_shared<std::string>();
  CLI::App *appinfo = app.add_subcommand("appinfo", "Show the information text of an application on the phone");
  appinfo->add_option("NAME", *appName, "the application's name")->required();
  commands.push_back({appinfo, [&options, appName] { ShowAppInfo(options, *appName); }});

  CLI::App *reset = app.add_subcommand("reset", "Reset the phone's agent");
  commands.push_back({reset, [&options] { ResetAgent(options); }});

  auto userArgs = std::make_shared<UserCmdArgs>();
  CLI::App *usercmd = app.add_subcommand("usercmd", "Pass an application-defined command to the phone");
  // Positional arguments are matched in the order they are declared, so ARG1, ARG2 and EXT must
  // stay in this order, with the optional one last.
  usercmd->add_option("ARG1", userArgs->arg1, "first argument (32-bit, decimal or 0x hex)")->required();
  usercmd->add_option("ARG2", userArgs->arg2, "second argument (32-bit, decimal or 0x hex)")->required();
  usercmd->add_option("EXT", userArgs->ext, "extension bytes, a text of at most 32 bytes");
  commands.push_back({usercmd, [&options, userArgs] { SendUserCommand(options, *userArgs); }});
}

} // namespace wqxcli
