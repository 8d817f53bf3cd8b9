// The file commands: rm (-r for a tree), mv, mkdir (-p with its parents),
// rmdir.
#include "cli/commands.h"

#include "cli/cli_failure.h"
#include "cli/name_text.h"
#include "cli/phone_session.h"
#include "cli/remote_folder.h"
#include "cli/remote_path.h"
#include "cli/tree_plan.h"

#include <algorithm>

namespace wqxcli {
namespace {

// What the one-path commands parse into; rmdir registers no flag, so tree stays false for it.
struct PathArgs {
  std::string path;
  bool tree = false; // rm -r, mkdir -p
};

void Remove(const std::string &path) {
  if (WQXEFS_RemoveFile(path.c_str())) return;
  int32_t code = WQXEFS_GetLastError();
  if (!PhoneDidNotAnswer(code) && IsRemoteFolder(path)) {
    throw CliFailure("cannot remove " + EscapedName(path) +
                     ": it is a folder (rm -r removes a folder with everything below it, rmdir an empty one)");
  }
  FailWithError("cannot remove " + EscapedName(path), code);
}

void RemoveFolder(const std::string &path) {
  if (!DeleteDirectory(path.c_str())) FailWithLastError("cannot remove folder " + EscapedName(path));
}

// rm -r asks nothing; the one thing it never does is empty the whole phone.
void RemoveTree(const std::string &path) {
  // With -r, a path that is not a folder is removed as plain rm would do it.
  if (!IsRemoteFolder(path)) return Remove(path);
  // The plan is complete before anything is removed, so the listing does not run over a tree that
  // is changing.
  TreePlan plan = PlanRemoteTree(path, true);
  for (const TreePlan::File &file : plan.files) Remove(JoinRemote(path, file.path));
  // Files went first, because a folder must be empty to be removed. Walking the folders backwards
  // relies on the plan naming a parent before its children: a, a/b is removed as a/b, then a. The
  // root of the tree comes last.
  std::for_each(plan.folders.rbegin(), plan.folders.rend(),
                [&path](const std::string &folder) { RemoveFolder(JoinRemote(path, folder)); });
  RemoveFolder(path);
}

void RunRemove(const GlobalOptions &options, const PathArgs &args) {
  CheckRemotePath(args.path);
  // Stands before the session is opened, so a refusal never touches the phone.
  if (args.tree && IsTopFolder(args.path)) {
    throw CliFailure("rm -r " + args.path + ": refusing to remove the phone's top folder");
  }
  // The removal functions take no handle, so the session has to stay open until they are done.
  PhoneSession session(DevicePath(options));
  args.tree ? RemoveTree(args.path) : Remove(args.path);
}

void MakeFolder(const std::string &path) {
  if (!MakeDirectory(path.c_str())) FailWithLastError("cannot make folder " + EscapedName(path));
}

void RunMakeFolder(const GlobalOptions &options, const PathArgs &args) {
  CheckRemotePath(args.path);
  PhoneSession session(DevicePath(options));
  if (!args.tree) return MakeFolder(args.path);
  // The prefixes must come shortest first, since a folder can only be made inside one that exists.
  for (const std::string &prefix : PathPrefixes(args.path)) {
    // Skipping the folders already there is what makes a repeated mkdir -p succeed; without -p,
    // the request goes to the phone regardless.
    if (!IsTopFolder(prefix) && !IsRemoteFolder(prefix)) MakeFolder(prefix);
  }
}

void RunRemoveFolder(const GlobalOptions &options, const PathArgs &args) {
  CheckRemotePath(args.path);
  PhoneSession session(DevicePath(options));
  RemoveFolder(args.path);
}

// As mv does: a target that ends with a separator or names a folder
// receives the entry under its own name.
void Move(const GlobalOptions &options, const std::string &from, const std::string &to) {
  CheckRemotePath(from);
  CheckRemotePath(to);
  PhoneSession session(DevicePath(options));
  std::string target = IntoFolder(to, IsTopFolder(from) ? "" : LastPart(TrimSeparators(from)));
  CheckRemotePath(target);
  if (IsBelow(target, from)) {
    throw CliFailure("cannot move " + EscapedName(from) + " to " + EscapedName(target) + ": a folder cannot go into itself");
  }
  // Renaming has no export; the interface reaches it.
  if (!session.Interface().RenameFile(from.c_str(), target.c_str())) {
    FailWithLastError("cannot move " + EscapedName(from) + " to " + EscapedName(target));
  }
}

using PathRun = void (*)(const GlobalOptions &, const PathArgs &);

// A command that takes one path, and a flag when `flag` is given.
void AddPathCommand(CLI::App &app, Commands &commands, const GlobalOptions &options, const char *name,
                    const char *description, const char *flag, const char *flagText, PathRun run) {
  // The parser writes into args later, when the command line is read, and the lambda runs later
  // still. Its shared pointer keeps the storage alive after this function returns.
  auto args = std::make_shared<PathArgs>();
  CLI::App *sub = app.add_subcommand(name, description);
  sub->add_option("PATH", args->path, "a path on the phone")->required();
  if (flag != nullptr) sub->add_flag(flag, args->tree, flagText);
  // The options are held by reference, so the command sees the values as parsed, not as they are
  // now; the caller's object must outlive the commands.
  commands.push_back({sub, [&options, args, run] { run(options, *args); }});
}

} // namespace

void AddFileCommands(CLI::App &app, Commands &commands, const GlobalOptions &options) {
  AddPathCommand(app, commands, options, "rm", "Remove a file (or with -r a folder tree) on the phone", "-r,--recursive",
                 "remove a folder with everything below it, without asking (never the top folder)", RunRemove);
  // mv takes two paths, which PathArgs has no room for, so it is wired by hand with the same
  // shared ownership.
  auto paths = std::make_shared<std::pair<std::string, std::string>>();
  CLI::App *mv = app.add_subcommand("mv", "Move or rename a file or folder on the phone");
  mv->add_option("FROM", paths->first, "the entry's present path")->required();
  mv->add_option("TO", paths->second, "its new path; ending with a separator, or naming a folder: into that folder")
      ->required();
  commands.push_back({mv, [&options, paths] { Move(options, paths->first, paths->second); }});
  AddPathCommand(app, commands, options, "mkdir", "Make a folder on the phone", "-p,--parents",
                 "make the missing folders on the way too; a folder that exists is no error", RunMakeFolder);
  AddPathCommand(app, commands, options, "rmdir", "Remove an empty folder on the phone", nullptr, nullptr,
                 RunRemoveFolder);
}

} // namespace wqxcli
