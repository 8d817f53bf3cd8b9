// The progress of a transfer on a terminal: files done (for a tree), bytes
// done, a bar, the rate and the time left, redrawn in place on one line.
// Shows nothing when the stream is not a terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace wqxcli {

struct ProgressCounts {
  uint64_t bytes = 0;
  uint32_t files = 0; // counted for a tree only
};

// One line of the bar for `columns` columns, without the carriage return.
// A total of no files shows no file count.
std::string ProgressLine(ProgressCounts done, ProgressCounts total, double seconds, int columns);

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
  // Draws the final state and ends the line.
  void Finish(ProgressCounts done);

private:
  double Elapsed() const;
  void Draw(ProgressCounts done);

  std::FILE *out_;
  bool enabled_;
  bool lineOpen_ = false;
  ProgressCounts total_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDraw_;
};

} // namespace wqxcli
