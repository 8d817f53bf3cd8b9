// The progress of a transfer on a terminal: bytes done, a bar, the rate and
// the time left, redrawn in place on one line. Shows nothing when the
// stream is not a terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace wqxcli {

// One line of the bar for `columns` columns, without the carriage return.
std::string ProgressLine(uint64_t done, uint64_t total, double seconds, int columns);

class ProgressBar {
public:
  // Draws on `out` only when it is a terminal.
  explicit ProgressBar(std::FILE *out);
  // Ends a line left unfinished, so that a message that follows starts on
  // a line of its own.
  ~ProgressBar();
  ProgressBar(const ProgressBar &) = delete;
  ProgressBar &operator=(const ProgressBar &) = delete;

  void Start(uint64_t total);
  // Redraws at most ten times a second.
  void Update(uint64_t done);
  // Draws the final state and ends the line.
  void Finish(uint64_t done);

private:
  double Elapsed() const;
  void Draw(uint64_t done);

  std::FILE *out_;
  bool enabled_;
  bool lineOpen_ = false;
  uint64_t total_ = 0;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDraw_;
};

} // namespace wqxcli
