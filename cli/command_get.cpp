// get: copies files (or with -r folder trees) from the phone, or a file to
// standard output. Several sources go into a folder, as cp SRC... DIR does.
// Each file's bytes go to its local target as cp treats it (see
// PartialFile): a file appears under its name only once it has arrived
// whole.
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
  std::vector<std::string> paths; // REMOTE... [LOCAL|-]
  bool recursive = false;
  bool skipExisting = false;
};

// One file to fetch; `size` is 0 when it is not known before the read.
struct FileCopy {
  std::string remote;
  fs::path local;
  uint64_t size = 0;
};

// What a get will do, gathered before the first byte moves.
struct GetPlan {
  std::vector<fs::path> folders; // to make, each before what it holds
  std::vector<FileCopy> files;
  bool sizesKnown = true;
  uint32_t skipped = 0;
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

// A path that ends with a separator names a folder, which only -r copies.
fs::path LocalFileTarget(const std::string &remote, const std::string &local) {
  return LocalTarget(remote, LastPart(remote), local);
}

[[noreturn]] void FailFolderWithoutTree(const std::string &remote) {
  throw CliFailure("cannot get " + EscapedName(remote) + ": it is a folder (get -r copies a folder with everything below it)");
}

// A read the phone refused may have been of a folder; one it did not answer
// is not asked about again.
[[noreturn]] void FailRead(const std::string &remote) {
  int32_t code = WQXEFS_GetLastError();
  if (!PhoneDidNotAnswer(code) && IsRemoteFolder(remote)) FailFolderWithoutTree(remote);
  FailTransfer("cannot get " + EscapedName(remote), code);
}

void AddTree(GetPlan &plan, const std::string &remote, const std::string &local) {
  fs::path top = LocalTreeTarget(remote, local);
  TreePlan tree = PlanRemoteTree(remote, false);
  plan.folders.push_back(top);
  for (const std::string &folder : tree.folders) plan.folders.push_back(LocalPathOf(top, folder));
  for (const TreePlan::File &file : tree.files) {
    plan.files.push_back({JoinRemote(remote, file.path), LocalPathOf(top, file.path), file.size});
  }
}

// One source: a tree with -r, else a file. Its size is asked for only when
// it is needed (a skip, or a bar over several files).
void AddSource(GetPlan &plan, const GetArgs &args, const std::string &remote, const std::string &local, bool several) {
  bool folder = IsTopFolder(remote) || (args.recursive && IsRemoteFolder(remote));
  if (folder && !args.recursive) FailFolderWithoutTree(remote);
  if (folder) return AddTree(plan, remote, local);
  FileCopy copy{remote, LocalFileTarget(remote, local), 0};
  if (args.skipExisting || several) {
    std::optional<RemoteEntry> entry = FindRemoteEntry(remote);
    if (entry && entry->folder) FailFolderWithoutTree(remote);
    if (entry) copy.size = entry->size;
    plan.sizesKnown = plan.sizesKnown && entry.has_value();
  } else {
    plan.sizesKnown = false;
  }
  plan.files.push_back(copy);
}

// A file is there already when its local target is a regular file of the
// phone's size.
bool AlreadyThere(const FileCopy &copy, bool sizeKnown) {
  std::error_code failure;
  fs::path written = WriteTargetOf(copy.local);
  return sizeKnown && fs::is_regular_file(written, failure) && fs::file_size(written, failure) == copy.size && !failure;
}

void LeaveOutExisting(GetPlan &plan) {
  std::vector<FileCopy> missing;
  for (FileCopy &copy : plan.files) {
    if (AlreadyThere(copy, plan.sizesKnown)) {
      ++plan.skipped;
    } else {
      missing.push_back(std::move(copy));
    }
  }
  plan.files = std::move(missing);
}

void MakeFolders(const GetPlan &plan) {
  std::error_code failure;
  for (const fs::path &folder : plan.folders) {
    fs::create_directories(folder, failure);
    if (failure) throw CliFailure("cannot make folder " + folder.u8string() + ": " + failure.message());
  }
}

// Reads one file into its local target; a read that does not succeed ends
// the command.
void ReceiveOne(FileTransfers &transfers, const std::string &label, const FileCopy &copy, bool last) {
  if (Interrupted()) {
    throw CliFailure(label + ": stopped by the user " + transfers.StopText() + "; " + copy.local.u8string() +
                         (last ? " was not written" : " and the rest were not written"),
                     kExitInterrupted);
  }
  PartialFile file(copy.local);
  bool read = transfers.Receive(copy.remote, [&file](const uint8_t *data, size_t length) { return file.Write(data, length); });
  if (!file.Error().empty()) throw CliFailure(file.Error());
  if (!read && Interrupted()) {
    throw CliFailure(label + ": stopped by the user " + transfers.StopText() + "; " + copy.local.u8string() +
                         " was not written",
                     kExitInterrupted);
  }
  if (!read) FailRead(copy.remote);
  file.Commit();
}

// A lone file of unknown size gets its bar from the size the read
// announces; anything else has its total drawn from the start.
ProgressCounts TotalOf(const GetPlan &plan) {
  if (plan.files.size() == 1 && plan.skipped == 0 && !plan.sizesKnown) return {};
  ProgressCounts total{0, static_cast<uint32_t>(plan.files.size()), plan.skipped};
  for (const FileCopy &copy : plan.files) total.bytes += copy.size;
  return total;
}

void RunPlan(const GetPlan &plan, const std::string &label, bool summary) {
  MakeFolders(plan);
  FileTransfers transfers(TotalOf(plan));
  for (size_t i = 0; i < plan.files.size(); ++i) ReceiveOne(transfers, label, plan.files[i], i + 1 == plan.files.size());
  transfers.Finish();
  if (summary) std::fprintf(stderr, "wqxefs: %s: %s\n", label.c_str(), transfers.SummaryText("received").c_str());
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
  if (!read) FailRead(remote);
  transfers.Finish();
}

// The sources and the local target; several sources need a folder.
std::vector<std::string> SourcesOf(const GetArgs &args, std::string *local) {
  std::vector<std::string> sources = args.paths;
  if (sources.size() >= 2) {
    *local = sources.back();
    sources.pop_back();
  }
  if (sources.size() > 1 && !fs::is_directory(*local)) {
    throw CliFailure("get: " + *local + " is not a folder; several sources go into a folder", kExitUsage);
  }
  for (const std::string &remote : sources) CheckRemotePath(remote);
  return sources;
}

std::string LabelOf(const GetArgs &args, const std::vector<std::string> &sources) {
  std::string label = args.recursive ? "get -r" : "get";
  return sources.size() == 1 ? label + " " + EscapedName(sources.front()) : label;
}

void Get(const GlobalOptions &options, const GetArgs &args) {
  InterruptScope interrupts;
  std::string local;
  std::vector<std::string> sources = SourcesOf(args, &local);
  if (local == "-" && sources.size() == 1) {
    PhoneSession session(DevicePath(options));
    return GetToStandardOutput(sources.front());
  }
  // Usage errors come before the phone is opened.
  for (const std::string &remote : sources) {
    (void)(args.recursive ? LocalTreeTarget(remote, local) : LocalFileTarget(remote, local));
  }
  std::string label = LabelOf(args, sources);
  PhoneSession session(DevicePath(options));
  if (Interrupted()) throw CliFailure(label + ": stopped by the user; nothing written", kExitInterrupted);
  GetPlan plan;
  for (const std::string &remote : sources) AddSource(plan, args, remote, local, sources.size() > 1);
  if (args.skipExisting) LeaveOutExisting(plan);
  RunPlan(plan, label, args.skipExisting);
}

} // namespace

void AddGetCommand(CLI::App &app, Commands &commands, const GlobalOptions &options) {
  auto args = std::make_shared<GetArgs>();
  CLI::App *get = app.add_subcommand("get", "Copy files (or with -r folder trees) from the phone");
  get->add_option("REMOTE... [LOCAL]", args->paths,
                  "the files on the phone, then where to put them (a folder: into it; - : standard output; "
                  "default: their names, in the current folder; several files go into a folder)")
      ->required();
  get->add_flag("-r,--recursive", args->recursive, "copy folders with everything below them");
  get->add_flag("--skip-existing", args->skipExisting,
                "leave out files whose local copy exists with the same size (to go on with an interrupted copy)");
  commands.push_back({get, [&options, args] { Get(options, *args); }});
}

} // namespace wqxcli
