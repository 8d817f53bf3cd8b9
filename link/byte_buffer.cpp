#include "link/byte_buffer.h"

#include <cstring>

namespace wqx {

TByteBuffer::~TByteBuffer() { Free(); }

void TByteBuffer::Replace(uint8_t *block, uint32_t length) {
  delete[] data_;
  data_ = block;
  length_ = length;
}

void TByteBuffer::Append(const void *source, uint32_t n) {
  uint8_t *block = new uint8_t[static_cast<size_t>(length_) + n + 1];
  if (length_ > 0) std::memcpy(block, data_, length_);
  if (n > 0) std::memcpy(block + length_, source, n);
  Replace(block, length_ + n);
}

void TByteBuffer::Insert(uint32_t position, const void *source, uint32_t n) {
  if (data_ == nullptr) {
    Append(source, n);
    return;
  }
  uint8_t *block = new uint8_t[static_cast<size_t>(length_) + n + 1];
  std::memcpy(block, data_, position);
  if (n > 0) std::memcpy(block + position, source, n);
  std::memcpy(block + position + n, data_ + position, length_ - position);
  Replace(block, length_ + n);
}

void TByteBuffer::RemoveFront(uint32_t n) {
  uint32_t rest = length_ - n;
  uint8_t *block = new uint8_t[static_cast<size_t>(rest) + 1];
  if (rest > 0) std::memcpy(block, data_ + n, rest);
  Replace(block, rest);
}

void TByteBuffer::Free() { Replace(nullptr, 0); }

void TByteBuffer::HandOver(TByteBuffer &receiver) {
  if (&receiver == this) return;
  receiver.Replace(data_, length_);
  data_ = nullptr;
  length_ = 0;
}

} // namespace wqx
