// mount: serves the phone's file system on a folder until Ctrl-C,
// fusermount3 -u or the phone's loss. One line says when it is ready.
#include "mount/command_mount.h"

#include "cli/cli_failure.h"
#include "cli/device_choice.h"
#include "mount/detached_start.h"
#include "mount/mount_session.h"
#include "mount/mounted_phone.h"
#include "wqxefs.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>

namespace wqxmount {
namespace {

// Threads that take FUSE's requests: reads of local copies and kept
// listings go on while others wait for the phone.
constexpr int kServingThreads = 8;

struct MountSettings {
  std::string folder;
  std::string cacheParent;
  bool daemon = false;
};

std::string Absolute(const std::string &path, const char *what) {
  std::error_code error;
  std::filesystem::path made = std::filesystem::canonical(path, error);
  if (error) throw wqxcli::CliFailure(std::string("cannot use ") + what + " " + path + ": " + error.message());
  if (!std::filesystem::is_directory(made)) {
    throw wqxcli::CliFailure(std::string("cannot use ") + what + " " + path + ": not a folder");
  }
  return made.string();
}

// The library's alerts would reach standard error, a daemon's nowhere: the
// mount reports its failures itself.
void WQXEFS_CALL DropAlert(void *, const char *) {}

int Mount(const std::string &device, const std::string &folder, const std::string &cacheParent,
          const ReadyNote &ready) {
  WQXEFSX_SetAlertHandler(DropAlert, nullptr);
  MountSession::Prepare();
  LocalFolder cache(cacheParent);
  PhoneWorker worker(device, [] { MountSession::LeaveTree(); });
  MountedPhone phone(worker, cache, std::time(nullptr));
  MountEnd end;
  {
    MountSession session(folder, wqxcli::PhoneName(device), &phone);
    ready("wqxefs: " + device + " mounted on " + folder + " (Ctrl-C or fusermount3 -u " + folder + " unmounts it)");
    // Ctrl-C cuts a transfer under way short: the phone keeps what it had.
    end = session.Serve(kServingThreads, [&phone] {
      WQXEFS_WriteFileStop();
      phone.StopFills();
    });
    // No one reads any more: a fill under way (of a file read in part and
    // closed) does not hold the unmount until its end.
    phone.StopFills();
  }
  if (end == MountEnd::Left && worker.Lost()) {
    throw wqxcli::CliFailure("the phone was lost (unplugged, or its agent stopped); " + folder + " is unmounted");
  }
  return wqxcli::kExitOk;
}

void RunMount(const MountSettings &settings, const wqxcli::GlobalOptions &options) {
  std::string device = wqxcli::DevicePath(options);
  std::string folder = Absolute(settings.folder, "the mount point");
  std::string cacheParent = settings.cacheParent.empty() ? "" : Absolute(settings.cacheParent, "the cache folder");
  if (settings.daemon) {
    StartDetached([&](const ReadyNote &ready) { return Mount(device, folder, cacheParent, ready); });
    return;
  }
  Mount(device, folder, cacheParent, [](const std::string &line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  });
}

} // namespace

void AddMountCommand(CLI::App &app, wqxcli::Commands &commands, const wqxcli::GlobalOptions &options) {
  auto settings = std::make_shared<MountSettings>();
  CLI::App *mount = app.add_subcommand(
      "mount", "Serve the phone's files on a folder until Ctrl-C, fusermount3 -u MOUNTPOINT or the phone's loss");
  mount->add_option("MOUNTPOINT", settings->folder, "an empty folder of this computer")->required();
  mount->add_flag("--daemon", settings->daemon, "run in the background once the mount is ready");
  mount->add_option("--cache-dir", settings->cacheParent,
                    "where the local copies of open files go (default: $TMPDIR, else /var/tmp)");
  commands.push_back({mount, [settings, &options] { RunMount(*settings, options); }});
}

} // namespace wqxmount
