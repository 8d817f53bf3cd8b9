#include "link/auto_resume.h"

#include <cstring>

namespace wqx {
namespace {

// The marker of a block that ends the stream.
constexpr uint8_t kStopMarker = 0xFF;

} // namespace

void TAutoResume::Arm(const uint8_t *answer, uint32_t answerLength, uint32_t blockLength, uint32_t blocksToAnswer) {
  armed_ = answerLength > 0 && answerLength <= kMaxAnswer && blockLength > 0 && blocksToAnswer > 0;
  answerLength_ = armed_ ? answerLength : 0;
  if (armed_) std::memcpy(answer_.data(), answer, answerLength);
  blockLength_ = blockLength;
  blocksToAnswer_ = blocksToAnswer;
  seen_ = 0;
  answered_ = 0;
}

bool TAutoResume::Due(const uint8_t *chunk, uint32_t n) {
  if (!armed_ || n == 0) return false;
  const uint64_t start = seen_;
  const uint64_t end = seen_ + n;
  seen_ = end;
  // The markers of the blocks that begin in this chunk: a block's marker is
  // always seen before the chunk that completes it is judged.
  for (uint64_t begin = (start + blockLength_ - 1) / blockLength_ * blockLength_; begin < end; begin += blockLength_) {
    if (chunk[begin - start] == kStopMarker) {
      armed_ = false;
      return false;
    }
  }
  const uint64_t completed = end / blockLength_ - start / blockLength_;
  if (completed == 0) return false;
  const uint64_t block = end / blockLength_ - 1;
  if (completed > 1 || block != answered_ || block >= blocksToAnswer_) {
    armed_ = false;
    return false;
  }
  return true;
}

void TAutoResume::Sent(bool wentOut) {
  if (wentOut) ++answered_;
  else armed_ = false;
  if (answered_ >= blocksToAnswer_) armed_ = false;
}

} // namespace wqx
