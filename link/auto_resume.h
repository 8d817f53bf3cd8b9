// TAutoResume: which chunks of a stream of blocks earn an answer from the
// receive thread at once. A stream of blocks is what a reading phone sends
// that waits for the host's go-ahead after each block: every block is one
// marker byte and a fixed number of data bytes, the last one may be shorter,
// and a block whose marker is the stop marker ends the stream.
//
// Armed with the block length and the number of blocks to answer (every
// block but the last), it follows the stream from its first byte, chunk by
// chunk as they arrive, and says for each chunk whether it completes the
// next block to answer. It answers only what a phone that waits produces:
// one block completed by a chunk. A chunk that completes several blocks, a
// stop marker, or the end of the blocks to answer disarms it for good, and
// whoever consumes the stream answers the rest itself. Answered() counts
// the blocks answered since arming, always the first ones of the stream.
//
// Not thread-safe: the link keeps it under a lock of its own.
#pragma once

#include <array>
#include <cstdint>

namespace wqx {

class TAutoResume {
public:
  // The answer to send, at most kMaxAnswer bytes (longer is not armed).
  static constexpr uint32_t kMaxAnswer = 64;

  // Starts following a stream whose next byte is its first.
  void Arm(const uint8_t *answer, uint32_t answerLength, uint32_t blockLength, uint32_t blocksToAnswer);
  void Disarm() { armed_ = false; }
  bool Armed() const { return armed_; }

  // Takes the next chunk of the stream; true when it completes a block that
  // is to be answered now. The caller then sends Answer() and reports with
  // Sent whether it went out; a failed send disarms.
  bool Due(const uint8_t *chunk, uint32_t n);
  void Sent(bool wentOut);

  const uint8_t *Answer() const { return answer_.data(); }
  uint32_t AnswerLength() const { return answerLength_; }
  uint32_t Answered() const { return answered_; }
  uint64_t BlockLength() const { return blockLength_; }

private:
  bool armed_ = false;
  std::array<uint8_t, kMaxAnswer> answer_{};
  uint32_t answerLength_ = 0;
  uint64_t blockLength_ = 0;
  uint32_t blocksToAnswer_ = 0;
  uint64_t seen_ = 0;       // stream bytes taken since arming
  uint32_t answered_ = 0;   // blocks answered since arming
};

} // namespace wqx
