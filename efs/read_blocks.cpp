#include "efs/read_blocks.h"

#include "base/trace.h"
#include "base/trace_texts.h"
#include "protocol/wire.h"

#include <cstring>

namespace wqx {

TReadBlocks::TReadBlocks(uint32_t dataLength, uint32_t size)
    : dataLength_(dataLength), blockLength_(uint64_t{dataLength} + 1), size_(size),
      blocksToAnswer_(size == 0 || dataLength == 0 ? 0 : (size - 1) / dataLength) {}

void TReadBlocks::Arm(const uint8_t *answer, uint32_t length) {
  armed_ = length > 0 && length <= kMaxAnswer && blocksToAnswer_ > 0;
  answerLength_ = armed_ ? length : 0;
  if (armed_) std::memcpy(answer_.data(), answer, length);
}

TReadBlocks::TCut TReadBlocks::Cut(TReceivedBytes &rx, TByteBuffer &data) {
  const uint64_t n = rx.Length();
  if (n == 0) return TCut::Wait;
  if (rx.Data()[0] == kChunkMarkerStop) return TCut::PhoneStopped;
  const uint64_t before = uint64_t{taken_} * dataLength_; // data bytes of the blocks cut
  if (n <= blockLength_ && before + (n - 1) >= size_) {
    TakeBlock(rx, data, static_cast<uint32_t>(n));
    return TCut::Last;
  }
  if (n < blockLength_) return TCut::Wait;
  TakeBlock(rx, data, static_cast<uint32_t>(blockLength_));
  if (before + dataLength_ >= size_) return TCut::Last;
  return Answered(taken_++) ? TCut::Answered : TCut::ToAnswer;
}

// Moves the block of length bytes at the front of rx, marker byte and all, to
// data, then drops the marker. A block that is all rx holds (as it is while
// the reading thread keeps up) moves by an exchange of storage, without a
// copy.
void TReadBlocks::TakeBlock(TReceivedBytes &rx, TByteBuffer &data, uint32_t length) {
  if (length == rx.Length()) {
    rx.TakeAll(data);
  } else {
    data.Append(rx.Data(), length);
    rx.RemoveFront(length);
  }
  data.RemoveFront(1);
}

// A reader that has not taken the block before this one answers the rest
// itself, so the phone never sends more than a block ahead of the host: a
// slow callback leaves the file on the phone, not in memory.
TChunkHook::TReply TReadBlocks::Inspect(const uint8_t *chunk, uint32_t length, uint32_t waiting) {
  if (!Completes(chunk, length)) return {};
  if (uint64_t{waiting} + length > blockLength_) {
    armed_ = false;
    return {};
  }
  return {answer_.data(), answerLength_};
}

// Whether the chunk completes the next block to answer; disarms for good
// on anything else than one block completed, which ends a chunk that
// begins no stopped block.
bool TReadBlocks::Completes(const uint8_t *chunk, uint32_t n) {
  if (!armed_ || n == 0) return false;
  const uint64_t start = seen_;
  const uint64_t end = seen_ + n;
  seen_ = end;
  // The markers of the blocks that begin in this chunk: a block's marker is
  // always seen before the chunk that completes it is judged.
  for (uint64_t begin = (start + blockLength_ - 1) / blockLength_ * blockLength_; begin < end; begin += blockLength_) {
    if (chunk[begin - start] == kChunkMarkerStop) {
      armed_ = false;
      return false;
    }
  }
  const uint64_t completed = end / blockLength_ - start / blockLength_;
  if (completed == 0) return false;
  const uint64_t block = end / blockLength_ - 1;
  const uint32_t answered = answered_.load(std::memory_order_relaxed);
  if (completed > 1 || block != answered || block >= blocksToAnswer_) {
    armed_ = false;
    return false;
  }
  return true;
}

// A write that failed leaves the block and the rest to the reading thread.
void TReadBlocks::Replied(int32_t written) {
  const uint32_t answered = answered_.load(std::memory_order_relaxed);
  Trace(texts::kBlockAnswered, answered, written);
  if (written <= 0) {
    armed_ = false;
    return;
  }
  answered_.store(answered + 1, std::memory_order_release);
  if (answered + 1 >= blocksToAnswer_) armed_ = false;
}

} // namespace wqx
