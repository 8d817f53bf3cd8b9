// put: copies a file, standard input or (with -r) a folder tree to the
// phone. Sizes are checked against what the phone takes and has free before
// any of the data is read; a file is sent straight from its mapping.
#include "cli/commands.h"

#include "cli/byte_count_text.h"
#include "cli/cli_failure.h"
#include "cli/file_transfer.h"
#include "cli/interrupt.h"
#include "cli/local_file.h"
#include "cli/mapped_file.h"
#include "cli/name_text.h"
#include "cli/phone_session.h"
#include "cli/remote_folder.h"
#include "cli/remote_path.h"
#include "cli/tree_plan.h"

namespace wqxcli {
namespace {

namespace fs = std::filesystem;

struct PutArgs {
  std::string local;
  std::string remote;
  bool recursive = false;
};

void StopBeforeSending(const std::string &label) {
  if (Interrupted()) throw CliFailure(label + ": stopped by the user before anything was sent", kExitInterrupted);
}

void CheckFits(const std::string &target, uint64_t bytes, const std::string &folder) {
  // A folder that is missing or no folder shows here first.
  uint32_t free = FreeSpaceOf(folder, "cannot put " + target);
  if (bytes <= free) return;
  throw CliFailure("cannot put " + target + ": " + BytesText(bytes) + " do not fit in the " + BytesText(free) +
                   " free on the phone");
}

// Sends one file's bytes; a transfer that does not succeed ends the command.
void SendOne(FileTransfers &transfers, const std::string &label, const std::string &target, const uint8_t *data,
             uint32_t size, const SentNote &sent) {
  if (transfers.Send(target, data, size, sent)) return;
  if (Interrupted()) {
    throw CliFailure(label + ": stopped by the user " + transfers.StopText() + "; " + target + " was not written",
                     kExitInterrupted);
  }
  FailTransfer("cannot put " + target);
}

void PutStandardInput(const GlobalOptions &options, const std::string &remote) {
  CheckRemotePath(remote);
  std::vector<uint8_t> data = ReadStandardInput();
  PhoneSession session(DevicePath(options));
  std::string target = IntoFolder(remote, "");
  CheckFits(target, data.size(), ParentFolder(target));
  StopBeforeSending("put " + target);
  FileTransfers transfers({});
  SendOne(transfers, "put " + target, target, data.data(), static_cast<uint32_t>(data.size()), [](uint64_t) {});
  transfers.Finish();
}

void PutFile(const GlobalOptions &options, const std::string &local, const std::string &remote) {
  CheckRemotePath(remote);
  MappedFile file(local);
  CheckPhoneFileSize(local, file.Size());
  StopBeforeSending("put " + local);
  PhoneSession session(DevicePath(options));
  std::string target = IntoFolder(remote, LocalName(local));
  CheckRemotePath(target);
  CheckFits(target, file.Size(), ParentFolder(target));
  const uint8_t *data = file.Map();
  StopBeforeSending("put " + target);
  FileTransfers transfers({});
  SendOne(transfers, "put " + target, target, data, static_cast<uint32_t>(file.Size()),
          [&file](uint64_t sent) { file.Release(sent); });
  transfers.Finish();
}

// Makes the folders of the tree below `top`; those that exist already are
// kept when `top` existed before.
void MakeFolders(const std::string &top, bool topExisted, const TreePlan &plan) {
  if (!topExisted && !MakeDirectory(top.c_str())) FailWithLastError("cannot make folder " + top);
  for (const std::string &folder : plan.folders) {
    std::string path = JoinRemote(top, folder);
    if (topExisted && IsRemoteFolder(path)) continue;
    if (!MakeDirectory(path.c_str())) FailWithLastError("cannot make folder " + path);
  }
}

void CheckRecords(const std::string &top, const TreePlan &plan) {
  auto check = [&top](const std::string &path) {
    std::string full = JoinRemote(top, path);
    if (!FitsRecord(full)) throw CliFailure("cannot put " + full + ": the path is longer than the phone's 128 bytes");
  };
  for (const std::string &folder : plan.folders) check(folder);
  for (const TreePlan::File &file : plan.files) check(file.path);
}

// Like cp -r: into an existing folder the tree keeps its name, anywhere else
// it takes the target's.
void PutTree(const GlobalOptions &options, const std::string &local, const std::string &remote) {
  CheckRemotePath(remote);
  std::string label = "put -r " + local;
  TreePlan plan = PlanLocalTree(local);
  StopBeforeSending(label);
  PhoneSession session(DevicePath(options));
  std::string name = LocalName(local);
  std::string top = TrimSeparators(remote);
  bool topExisted = IsTopFolder(top) || IsRemoteFolder(top);
  if (topExisted && !name.empty()) {
    top = JoinRemote(top, name);
    topExisted = IsRemoteFolder(top);
  }
  CheckRemotePath(top);
  CheckRecords(top, plan);
  CheckFits(top, plan.bytes, topExisted ? top : ParentFolder(top));
  StopBeforeSending(label);
  MakeFolders(top, topExisted, plan);
  FileTransfers transfers(plan.Total());
  for (const TreePlan::File &entry : plan.files) {
    std::string target = JoinRemote(top, entry.path);
    if (Interrupted()) {
      throw CliFailure(label + ": stopped by the user " + transfers.StopText() + "; " + target + " and the rest were not written",
                       kExitInterrupted);
    }
    fs::path source = LocalPathOf(local, entry.path);
    MappedFile file(source);
    CheckPhoneFileSize(source.u8string(), file.Size());
    SendOne(transfers, label, target, file.Map(), static_cast<uint32_t>(file.Size()),
            [&file](uint64_t sent) { file.Release(sent); });
  }
  transfers.Finish();
}

// Ctrl-C is taken from the first moment: before the transfer it ends the
// command with a message, during it it stops the transfer.
void Put(const GlobalOptions &options, const PutArgs &args) {
  InterruptScope interrupts;
  if (args.local == "-") return PutStandardInput(options, args.remote);
  if (args.recursive && fs::is_directory(args.local)) return PutTree(options, args.local, args.remote);
  PutFile(options, args.local, args.remote);
}

} // namespace

void AddPutCommand(CLI::App &app, Commands &commands, const GlobalOptions &options) {
  auto args = std::make_shared<PutArgs>();
  CLI::App *put = app.add_subcommand("put", "Copy a file (or with -r a folder tree) to the phone");
  put->add_option("LOCAL", args->local, "the file to send, or - for standard input")->required();
  put->add_option("REMOTE", args->remote,
                  "its path on the phone; ending with a separator, or naming a folder: into that folder")
      ->required();
  put->add_flag("-r,--recursive", args->recursive, "copy a folder with everything below it");
  commands.push_back({put, [&options, args] { Put(options, *args); }});
}

} // namespace wqxcli
