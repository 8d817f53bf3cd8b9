// put: copies files, standard input or (with -r) folder trees to the phone.
// Several sources go into a folder, as cp SRC... DIR does. Sizes are checked
// against what the phone takes and has free before any of the data is read;
// a file is then read a chunk at a time as the write asks for it.
#include "cli/commands.h"

#include "cli/byte_count_text.h"
#include "cli/cli_failure.h"
#include "cli/file_transfer.h"
#include "cli/interrupt.h"
#include "cli/local_file.h"
#include "cli/name_text.h"
#include "cli/phone_session.h"
#include "cli/remote_folder.h"
#include "cli/remote_path.h"
#include "cli/source_file.h"
#include "cli/tree_plan.h"

#include <algorithm>
#include <map>
#include <optional>

namespace wqxcli {
namespace {

namespace fs = std::filesystem;

struct PutArgs {
  std::vector<std::string> paths; // LOCAL... REMOTE
  bool recursive = false;
  bool skipExisting = false;
};

struct FileCopy {
  fs::path local;
  std::string remote;
  uint64_t size = 0;
};

// What a put will do, gathered before the first byte moves.
struct PutPlan {
  struct Folder {
    std::string path;
    bool existed;
  };
  std::vector<Folder> folders; // to make, each before what it holds
  std::vector<FileCopy> files;
  uint64_t bytes = 0;
  uint32_t skipped = 0;
  // The folders the bytes go to, with how many: checked against the free
  // space.
  std::map<std::string, uint64_t> destinations;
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
// `unread` tells why the source failed.
void SendOne(FileTransfers &transfers, const std::string &label, const std::string &target, uint32_t size,
             const ChunkSource &source, const std::string &unread) {
  if (transfers.Send(target, size, source)) return;
  if (WQXEFS_GetLastError() == EFS_ERR_SOURCE_FAILED) {
    throw CliFailure("cannot put " + target + ": " + unread + "; the phone keeps nothing of it");
  }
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
  ChunkSource fromMemory = [&data](uint64_t offset, uint8_t *buffer, uint32_t length) {
    std::copy_n(data.data() + offset, length, buffer);
    return true;
  };
  SendOne(transfers, "put " + target, target, static_cast<uint32_t>(data.size()), fromMemory, "");
  transfers.Finish();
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
// it takes the target's. Folders that exist already are kept.
void AddTree(PutPlan &plan, const std::string &local, const TreePlan &tree, const std::string &remote) {
  std::string name = LocalName(local);
  std::string top = TrimSeparators(remote);
  bool topExisted = IsTopFolder(top) || IsRemoteFolder(top);
  if (topExisted && !name.empty()) {
    top = JoinRemote(top, name);
    topExisted = IsRemoteFolder(top);
  }
  CheckRemotePath(top);
  CheckRecords(top, tree);
  plan.destinations[topExisted ? top : ParentFolder(top)] += tree.bytes;
  if (!topExisted) plan.folders.push_back({top, false});
  for (const std::string &folder : tree.folders) {
    std::string path = JoinRemote(top, folder);
    plan.folders.push_back({path, topExisted && IsRemoteFolder(path)});
  }
  for (const TreePlan::File &file : tree.files) {
    plan.files.push_back({LocalPathOf(local, file.path), JoinRemote(top, file.path), file.size});
  }
  plan.bytes += tree.bytes;
}

void AddFile(PutPlan &plan, const std::string &local, const std::string &remote) {
  SourceFile file(local);
  CheckPhoneFileSize(local, file.Size());
  std::string target = IntoFolder(remote, LocalName(local));
  CheckRemotePath(target);
  plan.destinations[ParentFolder(target)] += file.Size();
  plan.files.push_back({local, target, file.Size()});
  plan.bytes += file.Size();
}

// A file is there already when the phone lists it with the local size. Only
// folders that existed before the put are asked.
void LeaveOutExisting(PutPlan &plan) {
  RemoteEntryCache phone;
  std::vector<std::string> made;
  for (const PutPlan::Folder &folder : plan.folders) {
    if (!folder.existed) made.push_back(folder.path);
  }
  std::vector<FileCopy> missing;
  for (FileCopy &copy : plan.files) {
    std::string folder = ParentFolder(copy.remote);
    bool inNewFolder = std::find(made.begin(), made.end(), folder) != made.end();
    std::optional<RemoteEntry> entry = inNewFolder ? std::nullopt : phone.Find(folder, LastPart(copy.remote));
    if (entry && !entry->folder && entry->size == copy.size) {
      ++plan.skipped;
      plan.bytes -= copy.size;
    } else {
      missing.push_back(std::move(copy));
    }
  }
  plan.files = std::move(missing);
}

void MakeFolders(const PutPlan &plan) {
  for (const PutPlan::Folder &folder : plan.folders) {
    if (!folder.existed && !MakeDirectory(folder.path.c_str())) FailWithLastError("cannot make folder " + folder.path);
  }
}

void SendFile(FileTransfers &transfers, const std::string &label, const FileCopy &copy, bool last) {
  if (Interrupted()) {
    throw CliFailure(label + ": stopped by the user " + transfers.StopText() + "; " + copy.remote +
                         (last ? " was not written" : " and the rest were not written"),
                     kExitInterrupted);
  }
  SourceFile file(copy.local);
  CheckPhoneFileSize(copy.local.u8string(), file.Size());
  ChunkSource fromFile = [&file](uint64_t offset, uint8_t *buffer, uint32_t length) {
    return file.ReadAt(offset, buffer, length);
  };
  SendOne(transfers, label, copy.remote, static_cast<uint32_t>(file.Size()), fromFile, file.Error());
}

// A lone file takes its bar from the size its write announces.
ProgressCounts TotalOf(const PutPlan &plan, bool lone) {
  if (lone) return {};
  return {plan.bytes, static_cast<uint32_t>(plan.files.size()), plan.skipped};
}

std::vector<std::string> SourcesOf(const PutArgs &args, std::string *remote) {
  if (args.paths.size() < 2) throw CliFailure("put: name the phone's path after the local one", kExitUsage);
  std::vector<std::string> sources(args.paths.begin(), args.paths.end() - 1);
  *remote = args.paths.back();
  CheckRemotePath(*remote);
  for (const std::string &local : sources) {
    if (local == "-" && sources.size() > 1) throw CliFailure("put: standard input (-) goes alone", kExitUsage);
  }
  return sources;
}

// Several sources go into a folder that must exist.
void CheckIntoFolder(const std::string &remote) {
  if (IsTopFolder(remote) || IsRemoteFolder(remote)) return;
  throw CliFailure("put: " + EscapedName(remote) + " is no folder on the phone; several sources go into a folder");
}

// Ctrl-C is taken from the first moment: before the transfer it ends the
// command with a message, during it it stops the transfer.
void Put(const GlobalOptions &options, const PutArgs &args) {
  InterruptScope interrupts;
  std::string remote;
  std::vector<std::string> sources = SourcesOf(args, &remote);
  if (sources.front() == "-") return PutStandardInput(options, remote);
  std::string label = (args.recursive ? "put -r " : "put ") + (sources.size() == 1 ? sources.front() : remote);
  // What cannot be read fails before the phone is opened.
  std::vector<std::optional<TreePlan>> trees;
  for (const std::string &local : sources) {
    bool tree = args.recursive && fs::is_directory(local);
    if (!tree) CheckPhoneFileSize(local, SourceFile(local).Size());
    trees.push_back(tree ? std::optional<TreePlan>(PlanLocalTree(local)) : std::nullopt);
  }
  StopBeforeSending(label);
  PhoneSession session(DevicePath(options));
  if (sources.size() > 1) CheckIntoFolder(remote);
  PutPlan plan;
  bool lone = sources.size() == 1 && !trees.front();
  for (size_t i = 0; i < sources.size(); ++i) {
    if (trees[i]) {
      AddTree(plan, sources[i], *trees[i], remote);
    } else {
      AddFile(plan, sources[i], remote);
    }
  }
  for (const auto &[folder, bytes] : plan.destinations) CheckFits(lone ? plan.files.front().remote : folder, bytes, folder);
  if (args.skipExisting) LeaveOutExisting(plan);
  StopBeforeSending(label);
  MakeFolders(plan);
  FileTransfers transfers(TotalOf(plan, lone && !args.skipExisting));
  for (size_t i = 0; i < plan.files.size(); ++i) SendFile(transfers, label, plan.files[i], i + 1 == plan.files.size());
  transfers.Finish();
  if (args.skipExisting) std::fprintf(stderr, "wqxefs: %s: %s\n", label.c_str(), transfers.SummaryText("sent").c_str());
}

} // namespace

void AddPutCommand(CLI::App &app, Commands &commands, const GlobalOptions &options) {
  auto args = std::make_shared<PutArgs>();
  CLI::App *put = app.add_subcommand("put", "Copy files (or with -r folder trees) to the phone");
  put->add_option("LOCAL... REMOTE", args->paths,
                  "the files to send (or - for standard input), then their path on the phone; ending with a "
                  "separator, or naming a folder: into that folder (where several files go)")
      ->required();
  put->add_flag("-r,--recursive", args->recursive, "copy folders with everything below them");
  put->add_flag("--skip-existing", args->skipExisting,
                "leave out files that the phone holds with the same size (to go on with an interrupted copy)");
  commands.push_back({put, [&options, args] { Put(options, *args); }});
}

} // namespace wqxcli
