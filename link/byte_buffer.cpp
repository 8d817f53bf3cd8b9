#include "link/byte_buffer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace wqx {

namespace {

constexpr uint64_t kMaxBlock = uint64_t{TByteBuffer::kMaxLength} + 1;

// The size of the block that replaces one of capacity bytes when required
// bytes are needed: at least double, at most what a 32-bit size holds.
uint32_t GrownCapacity(uint32_t capacity, uint32_t required) {
  const uint64_t doubled = std::min(uint64_t{capacity} * 2, kMaxBlock);
  return static_cast<uint32_t>(std::max<uint64_t>(doubled, required));
}

// A block of capacity bytes or, when that much cannot be had, of the required
// bytes alone (capacity then says so).
uint8_t *NewBlock(uint32_t &capacity, uint32_t required) {
  try {
    return new uint8_t[capacity];
  } catch (const std::bad_alloc &) {
    if (capacity == required) throw;
  }
  capacity = required;
  return new uint8_t[required];
}

} // namespace

TByteBuffer::~TByteBuffer() { Free(); }

void TByteBuffer::Take(uint8_t *block, uint32_t capacity, uint32_t offset, uint32_t length) {
  delete[] block_;
  block_ = block;
  capacity_ = capacity;
  offset_ = offset;
  length_ = length;
}

// The block size that holds the content, n more bytes and the spare byte.
uint32_t TByteBuffer::Required(uint32_t n) const {
  if (uint64_t{length_} + n > kMaxLength) throw std::bad_alloc();
  return length_ + n + 1;
}

bool TByteBuffer::HasRoomFor(uint32_t n) const {
  return block_ != nullptr && uint64_t{offset_} + length_ + n + 1 <= capacity_;
}

// A block grown to hold the content, n more bytes and the spare byte; its
// size in capacity.
uint8_t *TByteBuffer::GrownBlock(uint32_t n, uint32_t &capacity) const {
  const uint32_t required = Required(n);
  capacity = GrownCapacity(capacity_, required);
  return NewBlock(capacity, required);
}

// Builds the content with n source bytes before position in a grown block,
// then releases the old one (the source may lie in it). Nothing changes when
// the allocation fails.
void TByteBuffer::MoveToNewBlock(uint32_t position, const void *source, uint32_t n) {
  uint32_t capacity = 0;
  uint8_t *block = GrownBlock(n, capacity);
  const uint8_t *content = Data();
  if (position > 0) std::memcpy(block, content, position);
  if (n > 0) std::memcpy(block + position, source, n);
  if (length_ > position) std::memcpy(block + position + n, content + position, length_ - position);
  Take(block, capacity, 0, length_ + n);
}

void TByteBuffer::Compact() {
  if (length_ > 0) std::memmove(block_, block_ + offset_, length_);
  offset_ = 0;
}

void TByteBuffer::Append(const void *source, uint32_t n) {
  if (!HasRoomFor(n)) {
    MoveToNewBlock(length_, source, n);
    return;
  }
  if (n > 0) std::memcpy(Data() + length_, source, n);
  length_ += n;
}

void TByteBuffer::Insert(uint32_t position, const void *source, uint32_t n) {
  if (block_ == nullptr) {
    Append(source, n);
    return;
  }
  if (!HasRoomFor(n)) {
    MoveToNewBlock(position, source, n);
    return;
  }
  uint8_t *content = Data();
  std::memmove(content + position + n, content + position, length_ - position);
  if (n > 0) std::memcpy(content + position, source, n);
  length_ += n;
}

// Moves the start of the content; the bytes move only when the dead front has
// grown past the live part, so each byte removed pays for at most one byte
// moved. Without storage (n is then 0) it gives storage of length 0.
void TByteBuffer::RemoveFront(uint32_t n) {
  if (block_ == nullptr) {
    Append(nullptr, 0);
    return;
  }
  offset_ += n;
  length_ -= n;
  if (offset_ > length_) Compact();
}

uint8_t *TByteBuffer::Room(uint32_t n) {
  if (!HasRoomFor(n)) {
    uint32_t capacity = 0;
    uint8_t *block = GrownBlock(n, capacity);
    if (length_ > 0) std::memcpy(block, Data(), length_);
    Take(block, capacity, 0, length_);
  }
  return Data() + length_;
}

void TByteBuffer::Grow(uint32_t k) { length_ += k; }

void TByteBuffer::Free() { Take(nullptr, 0, 0, 0); }

void TByteBuffer::Empty(uint32_t keep) {
  if (capacity_ > keep) {
    Free();
    return;
  }
  offset_ = length_ = 0;
}

void TByteBuffer::HandOver(TByteBuffer &receiver) {
  if (&receiver == this) return;
  receiver.Take(block_, capacity_, offset_, length_);
  block_ = nullptr;
  capacity_ = offset_ = length_ = 0;
}

void TByteBuffer::Swap(TByteBuffer &other) {
  std::swap(block_, other.block_);
  std::swap(capacity_, other.capacity_);
  std::swap(offset_, other.offset_);
  std::swap(length_, other.length_);
}

} // namespace wqx
