// The progress of a transfer on a terminal: files done (for a tree), bytes
// done, a bar, the rate and the time left, redrawn in place on one line.
// When no progress comes for a while, the rate and time left give way to how
// long it has waited for the phone. Shows nothing when the stream is not a
// terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

namespace wqxcli {

struct ProgressCounts {
  uint64_t bytes = 0;
  uint32_t files = 0;   // counted for a tree only
  uint32_t skipped = 0; // files left out as already there (a total's only)
};

// How long the bar waits for progress before it says that it waits.
constexpr double kQuietSeconds = 2.0;

// One line of the bar for `columns` columns, without the carriage return.
// A total of no files shows no file count. `waited`: the seconds since the
// last progress, shown in place of the rate from kQuietSeconds on.
std::string ProgressLine(ProgressCounts done, ProgressCounts total, double seconds, int columns, double waited = 0);

class ProgressBar {
public:
  // Draws on `out` only when it is a terminal.
  explicit ProgressBar(std::FILE *out);
  // Ends a line left unfinished, so that a message that follows starts on
  // a line of its own.
  ~ProgressBar();
  ProgressBar(const ProgressBar &) = delete;
  ProgressBar &operator=(const ProgressBar &) = delete;

  void Start(ProgressCounts total);
  // Redraws at most ten times a second.
  void Update(ProgressCounts done);
  // Redraws when nothing moved for kQuietSeconds, to show the wait. Any
  // thread may call it, beside the one that updates.
  void Tick();
  // Draws the final state and ends the line.
  void Finish(ProgressCounts done);

private:
  double Elapsed() const;
  void Draw(ProgressCounts done, std::chrono::steady_clock::time_point now);

  std::mutex mutex_;
  std::FILE *out_;
  bool enabled_;
  bool lineOpen_ = false;
  ProgressCounts total_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDraw_;
  std::chrono::steady_clock::time_point lastMove_;
  ProgressCounts done_;
  bool started_ = false;
};

} // namespace wqxcli
