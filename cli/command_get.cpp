// get: copies a file from the phone. The bytes go to a hidden file beside
// the target, which takes the target's name only once the whole file has
// arrived.
#include "cli/commands.h"

#include "cli/cli_failure.h"
#include "cli/interrupt.h"
#include "cli/local_file.h"
#include "cli/phone_session.h"
#include "cli/progress_bar.h"
#include "cli/remote_path.h"
#include "cli/transfer_watch.h"

#include <algorithm>

namespace wqxcli {
namespace {

// What the read callback writes to. The library's callbacks carry no
// context, so the one running read is reached through this pointer.
struct ReadSink {
  PartialFile *file;
  ProgressBar *bar;
  uint64_t size = 0;
  uint64_t written = 0;
};
ReadSink *activeSink = nullptr;

// A phone may send more than the size it announced; the file gets the
// announced size. A local write that fails stops the read.
void WQXEFS_CALL OnRead(int32_t kind, int32_t, int32_t fileSize, const uint8_t *data, int32_t length) {
  ReadSink &sink = *activeSink;
  if (kind == 0) {
    sink.size = static_cast<uint32_t>(fileSize);
    sink.bar->Start(sink.size);
  } else if (kind == 1 && length > 0) {
    auto take = std::min<uint64_t>(static_cast<uint64_t>(length), sink.size - sink.written);
    if (!sink.file->Write(data, take)) WQXEFS_ReadFileStop();
    sink.written += take;
    sink.bar->Update(sink.written);
  }
}

std::filesystem::path LocalTarget(const std::string &remote, const std::string &local) {
  std::string name = LastPart(remote);
  if (local.empty() || std::filesystem::is_directory(local)) {
    if (name.empty() || name == "." || name == "..") {
      throw CliFailure("name the local file: " + remote + " does not end with a file name", kExitUsage);
    }
    return std::filesystem::path(local.empty() ? "." : local) / name;
  }
  return local;
}

void Get(const GlobalOptions &options, const std::string &remote, const std::string &local) {
  CheckRemotePath(remote);
  std::filesystem::path target = LocalTarget(remote, local);
  PhoneSession session(DevicePath(options));
  PartialFile file(target);
  ProgressBar bar(stderr);
  ReadSink sink{&file, &bar};
  activeSink = &sink;
  WQXEFS_SetReadFileEvent(OnRead);
  bool read;
  {
    InterruptScope interrupts;
    TransferWatch watch(WQXEFS_ReadFileStop);
    read = WQXEFS_ReadFile(remote.c_str());
  }
  WQXEFS_SetReadFileEvent(nullptr);
  activeSink = nullptr;
  if (!file.Error().empty()) throw CliFailure(file.Error());
  if (!read && Interrupted()) throw CliFailure("get " + remote + ": stopped by the user; nothing written", kExitInterrupted);
  if (!read) FailWithLastError("cannot get " + remote);
  file.Commit();
  bar.Finish(sink.written);
}

} // namespace

void AddGetCommand(CLI::App &app, Commands &commands, const GlobalOptions &options) {
  auto paths = std::make_shared<std::pair<std::string, std::string>>();
  CLI::App *get = app.add_subcommand("get", "Copy a file from the phone");
  get->add_option("REMOTE", paths->first, "the file's path on the phone")->required();
  get->add_option("LOCAL", paths->second, "where to put it (default: its name, in the current folder)");
  commands.push_back({get, [&options, paths] { Get(options, paths->first, paths->second); }});
}

} // namespace wqxcli
