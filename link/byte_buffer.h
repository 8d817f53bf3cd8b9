// TByteBuffer: a heap byte buffer of exact size. Every change moves the
// content into a new block of the new size (content plus one spare byte), so a
// content pointer taken before a change is invalid after it.
#pragma once

#include <cstdint>

namespace wqx {

class TByteBuffer {
public:
  TByteBuffer() = default;
  ~TByteBuffer();
  TByteBuffer(const TByteBuffer &) = delete;
  TByteBuffer &operator=(const TByteBuffer &) = delete;

  // Adds n bytes from source at the end.
  void Append(const void *source, uint32_t n);
  // Adds n bytes before the content byte at position (at most Length()).
  // Without storage it appends and ignores the position.
  void Insert(uint32_t position, const void *source, uint32_t n);
  // Drops the first n bytes (n at most Length()); keeps storage at length 0.
  void RemoveFront(uint32_t n);
  // Releases the storage.
  void Free();
  // Moves the storage, content and length into receiver (whose own storage
  // is released); this buffer is left without storage. No byte is copied, so
  // the content pointer stays valid, now owned by receiver.
  void HandOver(TByteBuffer &receiver);

  uint8_t *Data() const { return data_; }
  uint32_t Length() const { return length_; }

private:
  void Replace(uint8_t *block, uint32_t length);

  uint8_t *data_ = nullptr;
  uint32_t length_ = 0;
};

} // namespace wqx
