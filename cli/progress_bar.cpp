/*
 * Formats the state of a transfer as one line of text and keeps redrawing it in place. Start sets
 * the total and the clock that later draws measure against, so it comes before Update and Finish.
 * Update drops calls that come too soon after the last draw, while Finish draws in any case.
 * Between a draw and Finish the line counts as open, and the destructor then ends it.
 */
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

std::string ProgressLine(ProgressCounts doneCounts, ProgressCounts totalCounts, double seconds, int columns) {
  uint64_t done = doneCounts.bytes;
  uint64_t total = totalCounts.bytes;
  int percent = total == 0 ? 100 : static_cast<int>(static_cast<double>(std::min(done, total)) * 100 / total);
  double rate = seconds > 0 ? done / seconds : 0;
  // Without the test of done against total, the unsigned subtraction would wrap when more arrives
  // than was announced.
  std::string left = rate > 0 && done <= total ? DurationText((total - done) / rate) : "--:--";
  std::string files = totalCounts.files == 0 ? "" : std::to_string(doneCounts.files) + "/" +
                                                        std::to_string(totalCounts.files) + " files ";
  std::string head = files + BytesText(done) + " / " + BytesText(total) + " " + std::to_string(percent) + "% ";
  std::string tail = " " + BytesText(static_cast<uint64_t>(rate)) + "/s " + left + " left";
  // One column stays free and two go to the brackets: 80 columns with 50 characters of text leave
  // 80 - 1 - 50 - 2 = 27.
  int room = columns - 1 - static_cast<int>(head.size() + tail.size()) - 2;
  if (room < kMinBarWidth) return head + tail.substr(1);
  return head + Bar(done, total, room) + tail;
}

ProgressBar::ProgressBar(std::FILE *out) : out_(out), enabled_(IsTerminal(out)) {}

ProgressBar::~ProgressBar() {
  if (lineOpen_) std::fputc('\n', out_);
}

void ProgressBar::Start(ProgressCounts total) {
  total_ = total;
  start_ = std::chrono::steady_clock::now();
  // Set back by one interval so that the Update below draws at once.
  lastDraw_ = start_ - kRedrawInterval;
  Update({});
}

void ProgressBar::Update(ProgressCounts done) {
  if (!enabled_) return;
  auto now = std::chrono::steady_clock::now();
  if (now - lastDraw_ < kRedrawInterval) return;
  lastDraw_ = now;
  Draw(done);
}

void ProgressBar::Finish(ProgressCounts done) {
  if (!enabled_) return;
  Draw(done);
  std::fputc('\n', out_);
  lineOpen_ = false;
}

double ProgressBar::Elapsed() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

// "\r" returns to the start of the line; the padding covers what a longer
// earlier line left behind.
void ProgressBar::Draw(ProgressCounts done) {
  int columns = TerminalColumns(out_);
  std::string line = ProgressLine(done, total_, Elapsed(), columns);
  line.resize(std::max<size_t>(line.size(), columns - 1), ' ');
  std::fprintf(out_, "\r%s", line.c_str());
  std::fflush(out_);
  lineOpen_ = true;
}

} // namespace wqxcli
