// The thread that puts the bytes of writes through the mount into their
// local copies, in the order the writes came, so that a write can answer
// before its bytes are in the copy: the writer's next request then comes
// while this one's bytes go to disk. The copies' own waits (FileNode) keep
// reads, truncations and sends behind the pieces started before them.
#pragma once

#include "mount/file_node.h"
#include "mount/request_rooms.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace wqxmount {

class SpoolWriter {
public:
  SpoolWriter();
  // Writes what is queued, then stops.
  ~SpoolWriter();
  SpoolWriter(const SpoolWriter &) = delete;
  SpoolWriter &operator=(const SpoolWriter &) = delete;

  // Finishes the node's started piece of `length` bytes at `data` (see
  // FileNode::StartWrite) after every piece queued before it. With `room`
  // (the buffer that holds the bytes) it returns at once and gives the room
  // back once the bytes are written; without, once they are written.
  void Write(std::shared_ptr<FileNode> node, const char *data, size_t length, uint64_t offset, RequestRoom room);

private:
  struct Piece {
    std::shared_ptr<FileNode> node;
    const char *data;
    size_t length;
    uint64_t offset;
    RequestRoom room;
    bool *done; // set for a piece without room, which its caller waits for
  };
  void Loop();

  std::mutex mutex_;
  std::condition_variable queued_;
  std::condition_variable written_;
  std::deque<Piece> pieces_;
  bool stopping_ = false;
  std::thread thread_;
};

} // namespace wqxmount
