/*
 * One thread takes pieces from a queue in order and writes each with the lock released. A piece
 * with a room owns its bytes; one without borrows them, so its caller blocks until done is set.
 */
#include "mount/spool_writer.h"

namespace wqxmount {

SpoolWriter::SpoolWriter() : thread_([this] { Loop(); }) {}

SpoolWriter::~SpoolWriter() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_one();
  thread_.join();
}

void SpoolWriter::Write(std::shared_ptr<FileNode> node, const char *data, size_t length, uint64_t offset,
                        RequestRoom room) {
  // Read before room is moved into the piece, which leaves it null.
  bool waits = !room;
  bool done = false;
  std::unique_lock<std::mutex> lock(mutex_);
  pieces_.push_back({std::move(node), data, length, offset, std::move(room), waits ? &done : nullptr});
  queued_.notify_one();
  if (waits) written_.wait(lock, [&] { return done; });
}

void SpoolWriter::Loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    queued_.wait(lock, [&] { return stopping_ || !pieces_.empty(); });
    // Tested instead of stopping_, so a stop ends the loop only after the queue has drained.
    if (pieces_.empty()) return;
    Piece piece = std::move(pieces_.front());
    pieces_.pop_front();
    lock.unlock();
    piece.node->FinishWrite(piece.data, piece.length, piece.offset);
    if (piece.room) GiveBackRoom(std::move(piece.room));
    piece.node.reset();
    lock.lock();
    if (piece.done != nullptr) {
      *piece.done = true;
      written_.notify_all();
    }
  }
}

} // namespace wqxmount
