// TReadBlocks: the stream of an SV2 phone's read, from both of its sides.
// The phone sends the file in blocks of one marker byte and L data bytes,
// the last block shorter when the file ends short of it, and waits for the
// host's RESUME after each block but the last; a block whose marker is the
// stop marker means the phone stopped.
//
// On the receive thread, as the link's chunk hook (TChunkHook), it follows
// the stream from its first byte, chunk by chunk, and has the RESUME of a
// block written the moment the chunk that completes it arrives, so the
// phone's next block is under way before the reading thread has woken. It
// answers only what a phone that waits produces: one block completed by a
// chunk, with the block before it taken out of RxBuffer already. A chunk
// that completes several blocks or begins a stopped one, a reader that
// falls behind, a failed write, or the last block to answer ends its
// answering for good, and the reading thread answers the rest itself.
//
// On the reading thread it cuts the blocks out of RxBuffer (Cut) and says
// of each whether it still wants that thread's RESUME; Answered is the one
// place that knows whether the receive thread has answered a block.
#pragma once

#include "link/byte_buffer.h"
#include "link/chunk_hook.h"
#include "link/received_bytes.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace wqx {

class TReadBlocks final : public TChunkHook {
public:
  // The longest answer the receive thread writes; a longer one is not armed.
  static constexpr uint32_t kMaxAnswer = 64;

  // dataLength is L (at least 1), size the file's length in bytes.
  TReadBlocks(uint32_t dataLength, uint32_t size);
  TReadBlocks(const TReadBlocks &) = delete;
  TReadBlocks &operator=(const TReadBlocks &) = delete;

  // The RESUME packet for the receive thread to write. Given before the
  // hook is installed, while nothing of the stream has arrived; without it
  // the receive thread answers nothing.
  void Arm(const uint8_t *answer, uint32_t length);

  enum class TCut {
    Wait,         // no complete block yet
    Answered,     // a block before the last, answered by the receive thread
    ToAnswer,     // a block before the last, for the reading thread to answer
    Last,         // the file's last block: the file is in
    PhoneStopped, // a block with the stop marker
  };
  // Takes the first block out of rx when it is complete or the file's last:
  // its data bytes go to data (empty before the call), its marker nowhere.
  TCut Cut(TReceivedBytes &rx, TByteBuffer &data);

  // Whether the receive thread has answered the block of this index (0 is
  // the stream's first). Its answer goes out before the chunk that
  // completes the block is appended to RxBuffer, and Cut looks at RxBuffer
  // under the guard the append is made under: for a block Cut found
  // complete the answer is final.
  bool Answered(uint32_t block) const { return block < answered_.load(std::memory_order_acquire); }

  // The receive thread's side (TChunkHook).
  TReply Inspect(const uint8_t *chunk, uint32_t length, uint32_t waiting) override;
  void Replied(int32_t written) override;

private:
  bool Completes(const uint8_t *chunk, uint32_t n);
  static void TakeBlock(TReceivedBytes &rx, TByteBuffer &data, uint32_t length);

  const uint32_t dataLength_;     // L
  const uint64_t blockLength_;    // L + 1, the marker included
  const uint32_t size_;           // the file's length
  const uint32_t blocksToAnswer_; // every block but the last
  // The reading thread's.
  uint32_t taken_ = 0; // blocks cut before the last
  // The receive thread's while the hook is installed, the reading thread's
  // before.
  bool armed_ = false;
  std::array<uint8_t, kMaxAnswer> answer_{};
  uint32_t answerLength_ = 0;
  uint64_t seen_ = 0; // stream bytes inspected
  // Written by the receive thread, read by both: the blocks it answered,
  // always the first ones of the stream.
  std::atomic<uint32_t> answered_{0};
};

} // namespace wqx
