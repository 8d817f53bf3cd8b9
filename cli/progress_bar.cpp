#include "cli/progress_bar.h"

#include "cli/byte_count_text.h"
#include "cli/console.h"

#include <algorithm>

namespace wqxcli {
namespace {

constexpr std::chrono::milliseconds kRedrawInterval{100};
constexpr int kMinBarWidth = 10;

std::string Bar(uint64_t done, uint64_t total, int width) {
  // Limiting done to total keeps filled within width; a larger value would make the count of dots
  // negative.
  int filled = total == 0 ? width : static_cast<int>(static_cast<double>(std::min(done, total)) / total * width);
  return "[" + std::string(filled, '#') + std::string(width - filled, '.') + "]";
}

} // namespace

std::string ProgressLine(ProgressCounts doneCounts, ProgressCounts totalCounts, double seconds, int columns,
                         double waited) {
  uint64_t done = doneCounts.bytes;
  uint64_t total = totalCounts.bytes;
  int percent = total == 0 ? 100 : static_cast<int>(static_cast<double>(std::min(done, total)) * 100 / total);
  double rate = seconds > 0 ? done / seconds : 0;
  std::string left = rate > 0 && done <= total ? DurationText((total - done) / rate) : "--:--";
  std::string files = totalCounts.files == 0 ? "" : std::to_string(doneCounts.files) + "/" +
                                                        std::to_string(totalCounts.files) + " files ";
  if (totalCounts.skipped > 0) files += "(" + std::to_string(totalCounts.skipped) + " skipped) ";
  std::string head = files + BytesText(done) + " / " + BytesText(total) + " " + std::to_string(percent) + "% ";
  std::string tail = waited >= kQuietSeconds ? " waiting for the phone for " + DurationText(waited)
                                             : " " + BytesText(static_cast<uint64_t>(rate)) + "/s " + left + " left";
  int room = columns - 1 - static_cast<int>(head.size() + tail.size()) - 2;
  if (room < kMinBarWidth) return head + tail.substr(1);
  return head + Bar(done, total, room) + tail;
}

ProgressBar::ProgressBar(std::FILE *out) : out_(out), enabled_(IsTerminal(out)) {}

ProgressBar::~ProgressBar() {
  if (lineOpen_) std::fputc('\n', out_);
}

void ProgressBar::Start(ProgressCounts total) {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    total_ = total;
    start_ = std::chrono::steady_clock::now();
    lastDraw_ = start_ - kRedrawInterval;
    lastMove_ = start_;
    started_ = true;
  }
  Update({});
}

void ProgressBar::Update(ProgressCounts done) {
  if (!enabled_) return;
  std::lock_guard<std::mutex> hold(mutex_);
  auto now = std::chrono::steady_clock::now();
  if (done.bytes != done_.bytes || done.files != done_.files) lastMove_ = now;
  done_ = done;
  if (now - lastDraw_ < kRedrawInterval) return;
  Draw(done, now);
}

void ProgressBar::Tick() {
  if (!enabled_) return;
  std::lock_guard<std::mutex> hold(mutex_);
  auto now = std::chrono::steady_clock::now();
  if (!started_ || now - lastDraw_ < kRedrawInterval) return;
  if (std::chrono::duration<double>(now - lastMove_).count() >= kQuietSeconds) Draw(done_, now);
}

void ProgressBar::Finish(ProgressCounts done) {
  if (!enabled_) return;
  std::lock_guard<std::mutex> hold(mutex_);
  lastMove_ = std::chrono::steady_clock::now();
  Draw(done, lastMove_);
  std::fputc('\n', out_);
  lineOpen_ = false;
}

double ProgressBar::Elapsed() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

// "\r" returns to the start of the line; the padding covers what a longer
// earlier line left behind.
void ProgressBar::Draw(ProgressCounts done, std::chrono::steady_clock::time_point now) {
  lastDraw_ = now;
  int columns = TerminalColumns(out_);
  double waited = std::chrono::duration<double>(now - lastMove_).count();
  std::string line = ProgressLine(done, total_, Elapsed(), columns, waited);
  line.resize(std::max<size_t>(line.size(), columns - 1), ' ');
  std::fprintf(out_, "\r%s", line.c_str());
  std::fflush(out_);
  lineOpen_ = true;
}

} // namespace wqxcli
