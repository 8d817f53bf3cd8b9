// The one-request file commands: rm, mv, mkdir, rmdir.
#include "cli/commands.h"

#include "cli/phone_session.h"
#include "cli/remote_path.h"

namespace wqxcli {
namespace {

using PathOperation = WQXBOOL(WQXEFS_CALL *)(const char *);

// A command that takes one path and calls one export on it.
void AddPathCommand(CLI::App &app, Commands &commands, const GlobalOptions &options, const char *name,
                    const char *description, const char *failure, PathOperation operation) {
  auto path = std::make_shared<std::string>();
  CLI::App *sub = app.add_subcommand(name, description);
  sub->add_option("PATH", *path, "a path on the phone")->required();
  commands.push_back({sub, [&options, path, failure, operation] {
                        CheckRemotePath(*path);
                        PhoneSession session(DevicePath(options));
                        if (!operation(path->c_str())) FailWithLastError(failure + *path);
                      }});
}

void Move(const GlobalOptions &options, const std::string &from, const std::string &to) {
  CheckRemotePath(from);
  CheckRemotePath(to);
  PhoneSession session(DevicePath(options));
  // Renaming has no export; the interface reaches it.
  if (!session.Interface().RenameFile(from.c_str(), to.c_str())) {
    FailWithLastError("cannot move " + from + " to " + to);
  }
}

} // namespace

void AddFileCommands(CLI::App &app, Commands &commands, const GlobalOptions &options) {
  AddPathCommand(app, commands, options, "rm", "Remove a file on the phone", "cannot remove ", WQXEFS_RemoveFile);
  auto paths = std::make_shared<std::pair<std::string, std::string>>();
  CLI::App *mv = app.add_subcommand("mv", "Move or rename a file on the phone");
  mv->add_option("FROM", paths->first, "the file's present path")->required();
  mv->add_option("TO", paths->second, "its new path")->required();
  commands.push_back({mv, [&options, paths] { Move(options, paths->first, paths->second); }});
  AddPathCommand(app, commands, options, "mkdir", "Make a folder on the phone", "cannot make folder ", MakeDirectory);
  AddPathCommand(app, commands, options, "rmdir", "Remove a folder on the phone", "cannot remove folder ",
                 DeleteDirectory);
}

} // namespace wqxcli
