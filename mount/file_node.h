// One phone file of which the mount holds a local copy: a read cache,
// filled from the phone by one library read, or the spool of a write, sent
// to the phone whole by one library write. Reads wait only for the bytes
// they need while the copy fills; writes wait for the whole copy. Once the
// fill runs, a wait ends with EIO when no byte came for the stall limit
// (the library's own limits end a silent read before that).
#pragma once

#include "mount/local_copy.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace wqxmount {

// Beyond the library's longest limit on a read that gets no data.
constexpr std::chrono::milliseconds kFillStallLimit{70000};

class FileNode {
public:
  // A copy of `size` bytes that fills from the phone when `fills`, else is
  // complete as it stands (empty, or to be written whole).
  FileNode(std::unique_ptr<LocalCopy> copy, uint64_t size, bool onPhone, bool fills);
  FileNode(const FileNode &) = delete;
  FileNode &operator=(const FileNode &) = delete;

  // The filling read: its start on the worker, the size the phone
  // announced, its bytes in order, and its end (0, or the errno value that
  // failed it). Append returns 0, or the errno value of the local disk that
  // refused the bytes.
  void FillRuns();
  void FillStarted(uint64_t announced);
  int Append(const uint8_t *data, size_t length);
  void FillEnded(int error);

  // Readable waits for the bytes (and for the writes started before) and
  // gives how many there are at offset (or -errno); they are read from the
  // copy's descriptor.
  long Readable(size_t length, uint64_t offset);
  int Fd() const { return copy_->Fd(); }
  // A write, in two steps. StartWrite waits for the whole copy, then gives
  // the piece its place (the copy grows to hold it and is dirty), or fails
  // with -errno (also when an earlier piece could not be written);
  // FinishWrite puts the bytes into the copy. Pieces are finished in the
  // order they started (by the spool writer); reads, truncations and sends
  // wait for the pieces started before them.
  int StartWrite(size_t length, uint64_t offset);
  void FinishWrite(const char *data, size_t length, uint64_t offset);
  // Waits for the started pieces: 0, or -errno of a piece that failed.
  int AwaitWrites();
  int Truncate(uint64_t size);
  // Shortens the stall limit of this node's waits (for tests).
  void SetStallLimit(std::chrono::milliseconds limit);

  uint64_t Size();
  const std::string &CopyPath() const { return copy_->Path(); }

  // The phone and the copy. A dirty copy differs from the phone's file; a
  // copy not on the phone is a new file the phone has not received yet.
  bool Dirty();
  bool OnPhone();
  // Whether the copy still stands for the phone's file of `size` bytes.
  bool Matches(uint32_t size);
  // Whether the mount must keep the copy: open, dirty or not yet sent.
  bool Needed();
  bool WasWritten();

  // Takes the dirty mark for a send, once the started pieces are in the
  // copy; false when the copy is not dirty. The size to send goes to *size. Until SendEnded the copy is mapped for the
  // library's write: truncations wait, so that it never shrinks under the
  // mapping (writes into it only change what a later send takes).
  bool TakeForSend(uint64_t *size);
  void SendEnded(bool sent, uint64_t size);

  // Cut loose from the phone (removed, or its send failed): every later
  // flush gives `error` (0 for a removed file) and sends nothing.
  void Detach(int error);
  // Whether it was cut loose; the error flushes give then.
  bool Detached(int *error);

  void Opened();
  // The opens left.
  int Closed();
  std::chrono::steady_clock::time_point LastUse();

private:
  int AwaitFill(std::unique_lock<std::mutex> &lock, uint64_t upTo);
  // Waits until no piece is on its way; 0, or the errno value of one that failed.
  int AwaitPieces(std::unique_lock<std::mutex> &lock);

  std::unique_ptr<LocalCopy> copy_;
  std::mutex mutex_;
  std::condition_variable filled_;
  uint64_t size_;
  uint64_t have_ = 0;     // bytes of the copy that are there
  bool filling_;
  bool fillRuns_ = false;
  std::chrono::steady_clock::time_point lastFill_; // the fill's last sign of life
  std::chrono::milliseconds stallLimit_ = kFillStallLimit;
  int fillError_ = 0;
  int piecesUnderWay_ = 0; // started, not yet in the copy
  int writeError_ = 0;     // of the first piece the local disk refused
  bool dirty_ = false;
  bool onPhone_;
  uint32_t phoneSize_ = 0;
  bool written_ = false;
  bool sending_ = false;
  bool detached_ = false;
  int detachError_ = 0;
  int opens_ = 0;
  std::chrono::steady_clock::time_point lastUse_;
};

} // namespace wqxmount
