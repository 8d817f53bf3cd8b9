// The buffers FUSE's requests are read into. Each serving thread holds one
// and reads every request into it. A write may keep the buffer its bytes
// came in (they go into the local copy later, on the spool writer, while the
// writer's next request is already on its way), and the thread goes on with
// a spare buffer. Spares are made up to a fixed number; once they are all
// out, a write puts its bytes into the copy before it answers.
#pragma once

#include "mount/fuse_operations.h"

#include <cstddef>
#include <memory>

namespace wqxmount {

// Room for the largest request: a write of the largest size and its
// header, with room to spare.
constexpr size_t kRequestRoom = size_t{kLargestTransfer} * 2;

using RequestRoom = std::unique_ptr<char[]>;

// The calling thread's buffer of kRequestRoom bytes for its next request,
// made on first use; null when there is no memory for it.
char *ThisThreadsRoom();

// Takes the calling thread's buffer away, leaving it a spare one for its
// next request; null (and the thread keeps its buffer) when no spare is
// left.
RequestRoom KeepThisThreadsRoom();

// A kept buffer, once its bytes are used, becomes a spare again.
void GiveBackRoom(RequestRoom room);

} // namespace wqxmount
