// TByteBuffer: the library's growable heap byte buffer (the receive
// accumulation, the packet being built, a read's chunk).
//
// The content lives in one block with room to spare: the block grows
// geometrically (doubling, up to what a 32-bit length can hold), and removal
// from the front only moves a read offset, compacting the content to the
// block's start once the dead front exceeds the live part. Behind the content
// there is always one spare byte of no defined value; the content is not
// zero-terminated.
//
// Earlier the block was always exactly the content plus the spare byte, and
// every append and every removal moved the whole content into a new block.
// That made a long accumulation quadratic: a listing whose 141-byte records
// arrive one per message copied everything received so far with each record,
// and again with each removal. Now small appends and front removals cost time
// linear in the bytes they carry. Nothing outside the buffer could see the
// exact size; what callers do see is unchanged: the content, the length, null
// data without storage, storage kept at length 0 after removing everything.
// A content pointer taken before a change that adds bytes may be invalid
// after it, as before.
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
  // Without storage it appends and ignores the position. The source lies
  // outside this buffer's content.
  void Insert(uint32_t position, const void *source, uint32_t n);
  // Drops the first n bytes (n at most Length()); keeps storage at length 0.
  void RemoveFront(uint32_t n);
  // Releases the storage.
  void Free();
  // Drops the content, keeping the storage when it is at most keep bytes
  // (for the bytes that come next) and releasing a larger one.
  void Empty(uint32_t keep);
  // Moves the storage, content and length into receiver (whose own storage
  // is released); this buffer is left without storage. No byte is copied, so
  // the content pointer stays valid, now owned by receiver.
  void HandOver(TByteBuffer &receiver);
  // Exchanges storage, content and length with other; no byte is copied.
  void Swap(TByteBuffer &other);
  // Makes room for n more bytes behind the content (growing the storage as
  // Append would) and returns where they go; Grow(k) then adds the first k
  // of them (k at most n, nothing changed in between) to the content. For a
  // transfer that writes straight into the buffer.
  uint8_t *Room(uint32_t n);
  void Grow(uint32_t k);

  // Append, Insert and Room throw std::bad_alloc, leaving the buffer as it was,
  // when the block cannot be had or the content would pass this length.
  static constexpr uint32_t kMaxLength = UINT32_MAX - 1; // the spare byte fits a 32-bit size

  uint8_t *Data() const { return block_ == nullptr ? nullptr : block_ + offset_; }
  uint32_t Length() const { return length_; }
  // The size of the storage, the spare byte and a removed front included.
  uint32_t Capacity() const { return capacity_; }

private:
  void MoveToNewBlock(uint32_t position, const void *source, uint32_t n);
  uint8_t *GrownBlock(uint32_t n, uint32_t &capacity) const;
  uint32_t Required(uint32_t n) const;
  bool HasRoomFor(uint32_t n) const;
  void Compact();
  void Take(uint8_t *block, uint32_t capacity, uint32_t offset, uint32_t length);

  uint8_t *block_ = nullptr; // the storage, capacity_ bytes
  uint32_t capacity_ = 0;
  uint32_t offset_ = 0;      // where the content starts in the block
  uint32_t length_ = 0;
};

} // namespace wqx
