#include "ui/transfer_board.h"

#include "cli/json_text.h"

#include <utility>

namespace wqxui {

void TransferBoard::Begin(const std::string &id, const std::string &kind, const std::string &name, uint64_t total) {
  std::lock_guard<std::mutex> lock(mutex_);
  id_ = id;
  kind_ = kind;
  name_ = name;
  done_ = 0;
  total_ = total;
  busy_ = true;
  stop_ = nullptr;
}

void TransferBoard::Moved(uint64_t done, uint64_t total) {
  std::lock_guard<std::mutex> lock(mutex_);
  done_ = done;
  total_ = total;
}

void TransferBoard::SetStop(StopCall stop) {
  std::lock_guard<std::mutex> lock(mutex_);
  stop_ = std::move(stop);
  // A cancel that came while the bytes were still arriving stops the
  // library's transfer as soon as it is there.
  if (stop_ && cancelled_.count(id_) != 0) stop_();
}

void TransferBoard::End() {
  std::lock_guard<std::mutex> lock(mutex_);
  busy_ = false;
  stop_ = nullptr;
}

void TransferBoard::Cancel(const std::string &id) {
  std::lock_guard<std::mutex> lock(mutex_);
  cancelled_.insert(id);
  // The library allows its stop calls from any thread while its transfer runs.
  if (busy_ && id == id_ && stop_) stop_();
}

bool TransferBoard::Cancelled(const std::string &id) {
  std::lock_guard<std::mutex> lock(mutex_);
  return cancelled_.count(id) != 0;
}

void TransferBoard::Drop(const std::string &id) {
  std::lock_guard<std::mutex> lock(mutex_);
  cancelled_.erase(id);
}

std::string TransferBoard::Json() {
  std::lock_guard<std::mutex> lock(mutex_);
  using wqxcli::JsonStringOrNull;
  return "{\"id\": " + JsonStringOrNull(id_) + ", \"kind\": " + JsonStringOrNull(kind_) +
         ", \"name\": " + JsonStringOrNull(name_) +
         ", \"done\": " + std::to_string(done_) + ", \"total\": " + std::to_string(total_) +
         ", \"busy\": " + (busy_ ? "true" : "false") + "}";
}

} // namespace wqxui
