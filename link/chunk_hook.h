// TChunkHook: a consumer's look at each chunk the receive thread reads,
// before the chunk is appended to RxBuffer (TUSBLowThreadReal::SetChunkHook).
// The hook may ask the link to write a reply to BulkOut for the chunk; the
// receive thread writes it before it appends the chunk, so the reply is out
// before anyone can take the chunk's bytes out of RxBuffer.
//
// The receive thread calls the hook with no lock of the link held, neither
// across Inspect nor across the reply's write, and never for a chunk it
// reads after a stop. The calls of one installation come one after the
// other on the receive thread, and none runs once SetChunkHook has replaced
// the hook: a hook's own state needs no lock for them.
#pragma once

#include <cstdint>

namespace wqx {

class TChunkHook {
public:
  // The bytes to write to BulkOut for a chunk; none when length is 0. They
  // stay where they are until Replied.
  struct TReply {
    const uint8_t *data = nullptr;
    uint32_t length = 0;
  };

  // The chunk just read (length at least 1), and the bytes that wait in
  // RxBuffer ahead of it (RxLength). Must not block.
  virtual TReply Inspect(const uint8_t *chunk, uint32_t length, uint32_t waiting) = 0;
  // What the write of Inspect's reply returned: the bytes written, or -1
  // (also when the write threw, which then goes on). Must not block.
  virtual void Replied(int32_t written) = 0;

protected:
  ~TChunkHook() = default;
};

} // namespace wqx
