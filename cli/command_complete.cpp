// complete-remote: a hidden helper of the shell's completion. It prints the
// entries of the phone that begin with a partly typed path, one a line
// (folders ending in "/"), and nothing at all when the phone cannot be
// reached: no message, and an end after a short time limit, so that a Tab
// never hangs the shell.
#include "cli/commands.h"

#include "cli/cli_failure.h"
#include "cli/phone_session.h"
#include "cli/remote_folder.h"
#include "cli/remote_path.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace wqxcli {
namespace {

constexpr std::chrono::milliseconds kCompletionLimit{1500};

// Ends the process quietly once the limit has passed.
class Deadline {
public:
  Deadline() : thread_([this] { Run(); }) {}
  ~Deadline() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      done_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  Deadline(const Deadline &) = delete;
  Deadline &operator=(const Deadline &) = delete;

private:
  void Run() {
    std::unique_lock<std::mutex> hold(mutex_);
    if (!wake_.wait_for(hold, kCompletionLimit, [this] { return done_; })) std::_Exit(kExitFailed);
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread thread_;
};

// "/a/b" completes in "/a/" the names beginning with "b".
void Complete(const GlobalOptions &options, const std::string &word) {
  size_t cut = word.size() - LastPart(word).size();
  std::string folderPart = word.substr(0, cut);
  std::string prefix = word.substr(cut);
  Deadline deadline;
  try {
    PhoneSession session(DevicePath(options));
    RemoteListing listing;
    if (!TryListRemoteFolder(folderPart.empty() ? "/" : folderPart, {}, &listing)) return;
    for (const RemoteEntry &entry : listing.entries) {
      if (entry.name.compare(0, prefix.size(), prefix) != 0 || IsPartialFileName(entry.name)) continue;
      std::printf("%s%s%s\n", folderPart.c_str(), entry.name.c_str(), entry.folder ? "/" : "");
    }
  } catch (const std::exception &) {
    // Completion offers nothing then.
  }
}

} // namespace

void AddCompleteCommand(CLI::App &app, Commands &commands, const GlobalOptions &options) {
  auto word = std::make_shared<std::string>();
  CLI::App *complete = app.add_subcommand("complete-remote", "List the phone's entries that begin with WORD");
  complete->group("");
  complete->add_option("WORD", *word, "a partly typed path on the phone");
  commands.push_back({complete, [&options, word] { Complete(options, *word); }});
}

} // namespace wqxcli
