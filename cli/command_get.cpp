// get: copies a file (or with -r a folder tree) from the phone, or a file
// to standard output. Each file's bytes go to a hidden file beside its
// target, which takes the target's name only once the whole file has
// arrived.
#include "cli/commands.h"

#include "cli/cli_failure.h"
#include "cli/console.h"
#include "cli/file_transfer.h"
#include "cli/interrupt.h"
#include "cli/local_file.h"
#include "cli/name_text.h"
#include "cli/phone_session.h"
#include "cli/remote_folder.h"
#include "cli/remote_path.h"
#include "cli/tree_plan.h"

#include <cstdio>

namespace wqxcli {
namespace {

namespace fs = std::filesystem;

struct GetArgs {
  std::string remote;
  std::string local;
  bool recursive = false;
};

// The name the copy takes from the phone's path; empty for the top folder.
std::string RemoteName(const std::string &remote) {
  return IsTopFolder(remote) ? "" : LastPart(TrimSeparators(remote));
}

// Where the copy of the entry `name` goes: `local`, or inside it when it
// is a folder, or the current folder when it is not given.
fs::path LocalTarget(const std::string &remote, const std::string &name, const std::string &local) {
  if (local.empty() || fs::is_directory(local)) {
    if (name.empty() || name == "." || name == "..") {
      throw CliFailure("name the local copy: " + remote + " does not end with a name", kExitUsage);
    }
    return fs::path(local.empty() ? "." : local) / fs::u8path(name);
  }
  return local;
}

// Where a tree goes: into `local` when it is a folder (the tree keeps its
// name; the phone's top folder fills it), else to `local` itself, made new.
fs::path LocalTreeTarget(const std::string &remote, const std::string &local) {
  std::string name = RemoteName(remote);
  if (!local.empty() && (name.empty() || !fs::is_directory(local))) return local;
  return LocalTarget(remote, name, local);
}

// Reads one file into a partial file that becomes `target`; a read that
// does not succeed ends the command and leaves nothing.
void ReceiveOne(FileTransfers &transfers, const std::string &label, const std::string &remote, const fs::path &target) {
  PartialFile file(target);
  bool read = transfers.Receive(remote, [&file](const uint8_t *data, size_t length) { return file.Write(data, length); });
  if (!file.Error().empty()) throw CliFailure(file.Error());
  if (!read && Interrupted()) {
    throw CliFailure(label + ": stopped by the user " + transfers.StopText() + "; " + target.u8string() + " was not written",
                     kExitInterrupted);
  }
  if (!read) FailTransfer("cannot get " + EscapedName(remote));
  file.Commit();
}

// A path that ends with a separator names a folder, which only -r copies.
fs::path LocalFileTarget(const std::string &remote, const std::string &local) {
  return LocalTarget(remote, LastPart(remote), local);
}

void GetFile(const std::string &remote, const std::string &local) {
  fs::path target = LocalFileTarget(remote, local);
  FileTransfers transfers({});
  ReceiveOne(transfers, "get " + EscapedName(remote), remote, target);
  transfers.Finish();
}

// Standard output may be a terminal or a pipe: the bytes go out as they
// come, and a failed read leaves what came before.
void GetToStandardOutput(const std::string &remote) {
  UseBinaryMode(stdout);
  bool outputFailed = false;
  FileTransfers transfers({});
  bool read = transfers.Receive(remote, [&outputFailed](const uint8_t *data, size_t length) {
    outputFailed = outputFailed || std::fwrite(data, 1, length, stdout) != length;
    return !outputFailed;
  });
  outputFailed = std::fflush(stdout) != 0 || outputFailed;
  if (outputFailed) throw CliFailure("get " + EscapedName(remote) + ": cannot write standard output");
  if (!read && Interrupted()) {
    throw CliFailure("get " + EscapedName(remote) + ": stopped by the user " + transfers.StopText(), kExitInterrupted);
  }
  if (!read) FailTransfer("cannot get " + EscapedName(remote));
  transfers.Finish();
}

void GetTree(const std::string &remote, const std::string &local) {
  std::string label = "get -r " + EscapedName(remote);
  fs::path top = LocalTreeTarget(remote, local);
  TreePlan plan = PlanRemoteTree(remote, false);
  std::error_code failure;
  fs::create_directories(top, failure);
  for (const std::string &folder : plan.folders) {
    if (!failure) fs::create_directories(LocalPathOf(top, folder), failure);
  }
  if (failure) throw CliFailure("cannot make the folders below " + top.u8string() + ": " + failure.message());
  FileTransfers transfers(plan.Total());
  for (const TreePlan::File &file : plan.files) {
    fs::path target = LocalPathOf(top, file.path);
    if (Interrupted()) {
      throw CliFailure(label + ": stopped by the user " + transfers.StopText() + "; " + target.u8string() +
                           " and the rest were not written",
                       kExitInterrupted);
    }
    ReceiveOne(transfers, label, JoinRemote(remote, file.path), target);
  }
  transfers.Finish();
}

void Get(const GlobalOptions &options, const GetArgs &args) {
  InterruptScope interrupts;
  CheckRemotePath(args.remote);
  if (args.local == "-") {
    PhoneSession session(DevicePath(options));
    return GetToStandardOutput(args.remote);
  }
  // Usage errors come before the phone is opened.
  (void)(args.recursive ? LocalTreeTarget(args.remote, args.local) : LocalFileTarget(args.remote, args.local));
  PhoneSession session(DevicePath(options));
  if (Interrupted()) throw CliFailure("get " + EscapedName(args.remote) + ": stopped by the user; nothing written", kExitInterrupted);
  if (args.recursive && (IsTopFolder(args.remote) || IsRemoteFolder(args.remote))) return GetTree(args.remote, args.local);
  GetFile(args.remote, args.local);
}

} // namespace

void AddGetCommand(CLI::App &app, Commands &commands, const GlobalOptions &options) {
  auto args = std::make_shared<GetArgs>();
  CLI::App *get = app.add_subcommand("get", "Copy a file (or with -r a folder tree) from the phone");
  get->add_option("REMOTE", args->remote, "the file's path on the phone")->required();
  get->add_option("LOCAL", args->local,
                  "where to put it (a folder: into it; - : standard output; default: its name, in the current folder)");
  get->add_flag("-r,--recursive", args->recursive, "copy a folder with everything below it");
  commands.push_back({get, [&options, args] { Get(options, *args); }});
}

} // namespace wqxcli
