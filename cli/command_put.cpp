// put: copies a file to the phone.
#include "cli/commands.h"

#include "cli/cli_failure.h"
#include "cli/interrupt.h"
#include "cli/local_file.h"
#include "cli/phone_session.h"
#include "cli/progress_bar.h"
#include "cli/remote_path.h"
#include "cli/transfer_watch.h"

namespace wqxcli {
namespace {

// The library's callbacks carry no context, so the one running write
// reaches its progress bar through this pointer.
ProgressBar *activeBar = nullptr;

void WQXEFS_CALL OnWrite(int32_t kind, int32_t written, int32_t total) {
  if (kind == 0) activeBar->Start(static_cast<uint32_t>(total));
  if (kind == 1) activeBar->Update(static_cast<uint32_t>(written));
}

void Put(const GlobalOptions &options, const std::string &local, const std::string &remote) {
  std::string target = RemoteTarget(remote, local);
  CheckRemotePath(target);
  std::vector<uint8_t> data = ReadWholeFile(local);
  PhoneSession session(DevicePath(options));
  ProgressBar bar(stderr);
  activeBar = &bar;
  WQXEFS_SetWriteFileEvent(OnWrite);
  bool written;
  {
    InterruptScope interrupts;
    TransferWatch watch(WQXEFS_WriteFileStop);
    written = WQXEFS_WriteFile(target.c_str(), data.data(), static_cast<uint32_t>(data.size()));
  }
  WQXEFS_SetWriteFileEvent(nullptr);
  activeBar = nullptr;
  if (!written && Interrupted()) {
    throw CliFailure("put " + target + ": stopped by the user", kExitInterrupted);
  }
  if (!written) FailWithLastError("cannot put " + target);
  bar.Finish(data.size());
}

} // namespace

void AddPutCommand(CLI::App &app, Commands &commands, const GlobalOptions &options) {
  auto paths = std::make_shared<std::pair<std::string, std::string>>();
  CLI::App *put = app.add_subcommand("put", "Copy a file to the phone");
  put->add_option("LOCAL", paths->first, "the file to send")->required();
  put->add_option("REMOTE", paths->second, "its path on the phone (ending with a separator: a folder)")->required();
  commands.push_back({put, [&options, paths] { Put(options, paths->first, paths->second); }});
}

} // namespace wqxcli
