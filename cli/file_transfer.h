// The files of one command going to or coming from the phone, one after the
// other through the library's transfers, under one progress bar. Ctrl-C
// stops the transfer that runs (see TransferWatch); between files the
// command looks at Interrupted() itself.
#pragma once

#include "cli/progress_bar.h"

#include <cstdint>
#include <functional>
#include <string>

namespace wqxcli {

// Takes the bytes of a file as they arrive; false stops the read.
using ByteSink = std::function<bool(const uint8_t *data, size_t length)>;
// Fills `buffer` with the `length` bytes of the file from `offset`, in the
// order of the file; false when it cannot, which fails the write.
using ChunkSource = std::function<bool(uint64_t offset, uint8_t *buffer, uint32_t length)>;

class FileTransfers {
public:
  // `total`: the files and bytes of a tree, drawn from the start; with no
  // files (one file on its own) the bar starts with the size that the
  // transfer announces.
  explicit FileTransfers(ProgressCounts total);
  ~FileTransfers();
  FileTransfers(const FileTransfers &) = delete;
  FileTransfers &operator=(const FileTransfers &) = delete;

  // Writes a file of `size` bytes, which `source` hands over a chunk at a
  // time, as the file `remote` on the phone. False when the library's write
  // failed or was stopped (its last error tells which; EFS_ERR_SOURCE_FAILED
  // when the source failed, and the phone keeps nothing).
  bool Send(const std::string &remote, uint32_t size, const ChunkSource &source);

  // Reads the file `remote`, handing its bytes to `sink`; at most the
  // size the phone announced is handed on. False as for Send.
  bool Receive(const std::string &remote, const ByteSink &sink);

  // Draws the bar's final state.
  void Finish();

  // "after 3 of 20 files (1.0 MiB of 9.0 MiB)", or for one file "after 1.0
  // MiB of 9.0 MiB", counting the bytes of the file that was stopped too.
  std::string StopText() const;

  // "3 files sent (1.0 MiB), 17 skipped as already there": what the
  // command did, with `moved` the verb of its transfers. Counts files only
  // when the total counts them.
  std::string SummaryText(const std::string &moved) const;

private:
  friend struct TransferCallbacks;
  void Started(uint64_t size);
  void Moved(uint64_t bytesOfFile);
  void Completed(uint64_t size);

  ProgressBar bar_;
  ProgressCounts total_;
  ProgressCounts done_;
  uint64_t current_ = 0; // bytes of the file under way
  uint64_t announced_ = 0;
  const ByteSink *sink_ = nullptr;
};

} // namespace wqxcli
