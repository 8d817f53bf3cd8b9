// What the page polls while the phone is busy: the listing or transfer
// that runs, how far it came, and the page's requests to cancel one.
// Transfers carry an id that the page chose; a cancel may come before the
// transfer starts, while it waits in the queue, or while it runs.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>

namespace wqxui {

class TransferBoard {
public:
  // Ends the running transfer from another thread.
  using StopCall = std::function<void()>;

  // The work `id` of `kind` ("list", "upload", "download") on `name` now
  // runs; `total` bytes or records in all.
  void Begin(const std::string &id, const std::string &kind, const std::string &name, uint64_t total);
  // Bytes (or records) moved to or from the phone.
  void Moved(uint64_t done, uint64_t total);
  // While the phone moves the bytes, `stop` is what Cancel calls: the
  // library's stop, and whatever else holds the transfer (empty when nothing
  // of the library runs).
  void SetStop(StopCall stop);
  void End();

  // Cancels the transfer `id`: stops it when it runs, or marks it so that it
  // never starts. Any thread.
  void Cancel(const std::string &id);
  bool Cancelled(const std::string &id);
  // Forgets a cancel once the transfer it named is over.
  void Drop(const std::string &id);

  // {"id", "kind", "name", "done", "total", "busy"} as JSON.
  std::string Json();

private:
  std::mutex mutex_;
  std::string id_, kind_, name_;
  uint64_t done_ = 0, total_ = 0;
  bool busy_ = false;
  StopCall stop_;
  std::set<std::string> cancelled_;
};

} // namespace wqxui
