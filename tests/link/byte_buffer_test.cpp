// This executable replaces the array forms of the global operator new and
// delete (malloc and free underneath, so the sanitizers still see every
// block), to count the buffer's allocations and to make them fail.
#include "link/byte_buffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <random>
#include <vector>

namespace {

// What the array allocations of one thread did while a watch was on.
struct AllocationLog {
  size_t attempts = 0;  // every request, failed ones included
  uint64_t bytes = 0;   // of the blocks handed out
  size_t failAbove = 0; // requests of more bytes fail
};

// The log of the watch in force. A plain atomic, not thread-local: the tests
// of this executable run on one thread, and the runtime still allocates
// while the process exits, when a thread-local variable (emulated on some
// systems) may be gone.
std::atomic<AllocationLog *> g_log{nullptr};

// Logs this thread's array allocations while it lives; those of more than
// failAbove bytes fail.
class WatchAllocations {
public:
  explicit WatchAllocations(size_t failAbove = SIZE_MAX) {
    log_.failAbove = failAbove;
    g_log = &log_;
  }
  ~WatchAllocations() { g_log = nullptr; }
  WatchAllocations(const WatchAllocations &) = delete;
  WatchAllocations &operator=(const WatchAllocations &) = delete;
  const AllocationLog &Log() const { return log_; }

private:
  AllocationLog log_;
};

} // namespace

void *operator new[](size_t size) {
  if (AllocationLog *log = g_log.load()) {
    ++log->attempts;
    if (size > log->failAbove) throw std::bad_alloc();
    log->bytes += size;
  }
  if (void *block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void operator delete[](void *block) noexcept { std::free(block); }
void operator delete[](void *block, size_t) noexcept { std::free(block); }

namespace {

using Bytes = std::vector<uint8_t>;

// n bytes counting up from first.
Bytes Counting(uint8_t first, uint32_t n) {
  Bytes bytes(n);
  for (uint32_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(first + i);
  return bytes;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes &part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

struct Case {
  const char *name;
  std::function<void(wqx::TByteBuffer &)> steps;
  bool storage;   // Data() non-null afterwards
  Bytes expected; // the content afterwards
};

const Bytes kSix = Counting(0, 6), kTen = Counting(100, 10), kSixteen = Counting(0, 16), kTwentyFour = Counting(200, 24);

const Case kCases[] = {
    {"new buffer", [](wqx::TByteBuffer &) {}, false, {}},
    {"append 6 then 10",
     [](wqx::TByteBuffer &b) {
       b.Append(kSix.data(), 6);
       b.Append(kTen.data(), 10);
     },
     true, Concat({kSix, kTen})},
    {"append 0 to a new buffer gives storage", [](wqx::TByteBuffer &b) { b.Append(kSix.data(), 0); }, true, {}},
    {"insert 24 at 6 of 16",
     [](wqx::TByteBuffer &b) {
       b.Append(kSixteen.data(), 16);
       b.Insert(6, kTwentyFour.data(), 24);
     },
     true, Concat({Counting(0, 6), kTwentyFour, Counting(6, 10)})},
    {"insert at 0 puts bytes in front",
     [](wqx::TByteBuffer &b) {
       b.Append(kSix.data(), 6);
       b.Insert(0, kTen.data(), 10);
     },
     true, Concat({kTen, kSix})},
    {"insert at the length appends",
     [](wqx::TByteBuffer &b) {
       b.Append(kSix.data(), 6);
       b.Insert(6, kTen.data(), 10);
     },
     true, Concat({kSix, kTen})},
    {"insert without storage appends whatever the position",
     [](wqx::TByteBuffer &b) { b.Insert(5, kTen.data(), 10); }, true, kTen},
    {"remove all keeps storage",
     [](wqx::TByteBuffer &b) {
       b.Append(kSixteen.data(), 16);
       b.RemoveFront(16);
     },
     true, {}},
    {"append after removing all",
     [](wqx::TByteBuffer &b) {
       b.Append(kSixteen.data(), 16);
       b.RemoveFront(16);
       b.Append(kTen.data(), 10);
     },
     true, kTen},
    {"remove front drops the first bytes",
     [](wqx::TByteBuffer &b) {
       b.Append(kSixteen.data(), 16);
       b.RemoveFront(6);
     },
     true, Counting(6, 10)},
    {"remove 0 leaves the content",
     [](wqx::TByteBuffer &b) {
       b.Append(kSixteen.data(), 16);
       b.RemoveFront(0);
     },
     true, kSixteen},
    {"free twice",
     [](wqx::TByteBuffer &b) {
       b.Append(kSixteen.data(), 16);
       b.Free();
       b.Free();
     },
     false, {}},
};

TEST(ByteBuffer, Cases) {
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    wqx::TByteBuffer buffer;
    c.steps(buffer);
    EXPECT_EQ(buffer.Data() != nullptr, c.storage);
    ASSERT_EQ(buffer.Length(), c.expected.size());
    if (!c.expected.empty()) {
      EXPECT_EQ(Bytes(buffer.Data(), buffer.Data() + buffer.Length()), c.expected);
    }
  }
}

} // namespace

namespace {

// The hand-over moves the block itself: the receiver's content pointer is the
// one the giver had, its earlier storage is released, the giver is empty.
TEST(ByteBuffer, HandOverMovesTheStorageWithoutACopy) {
  const Bytes content{1, 2, 3, 4, 5};
  wqx::TByteBuffer giver, receiver;
  giver.Append(content.data(), 5);
  receiver.Append(content.data(), 2);
  const uint8_t *block = giver.Data();
  giver.HandOver(receiver);
  EXPECT_EQ(giver.Data(), nullptr);
  EXPECT_EQ(giver.Length(), 0u);
  EXPECT_EQ(receiver.Data(), block);
  EXPECT_EQ(Bytes(receiver.Data(), receiver.Data() + receiver.Length()), content);
  giver.Append(content.data(), 1); // the giver is usable again
  EXPECT_EQ(giver.Length(), 1u);
  giver.HandOver(giver);
  EXPECT_EQ(giver.Length(), 1u);
}

} // namespace

namespace {

Bytes Content(const wqx::TByteBuffer &buffer) {
  if (buffer.Data() == nullptr) return {};
  return Bytes(buffer.Data(), buffer.Data() + buffer.Length());
}

// An exchange moves both blocks as they are, with their front removals: no
// byte is copied and each buffer goes on with the other's content.
TEST(ByteBuffer, SwapExchangesTheStorageWithoutACopy) {
  const Bytes sent = Counting(0, 100);
  wqx::TByteBuffer a, b;
  a.Append(sent.data(), 100);
  a.RemoveFront(30);
  b.Append(sent.data(), 7);
  const uint8_t *aData = a.Data(), *bData = b.Data();
  {
    WatchAllocations watch;
    a.Swap(b);
    EXPECT_EQ(watch.Log().attempts, 0u);
  }
  EXPECT_EQ(a.Data(), bData);
  EXPECT_EQ(b.Data(), aData);
  EXPECT_EQ(Content(a), Counting(0, 7));
  EXPECT_EQ(Content(b), Counting(30, 70));
  b.Append(sent.data(), 10);
  EXPECT_EQ(Content(b), Concat({Counting(30, 70), Counting(0, 10)}));
}

// Emptied, the buffer keeps a storage of at most the bound, ready for as
// many bytes as before without an allocation, and releases a larger one.
TEST(ByteBuffer, EmptyKeepsOnlyAStorageWithinTheBound) {
  const Bytes sent = Counting(0, 200);
  wqx::TByteBuffer buffer;
  buffer.Append(sent.data(), 200);
  buffer.RemoveFront(50);
  const uint8_t *block = buffer.Data() - 50;
  const uint32_t capacity = buffer.Capacity();
  buffer.Empty(capacity);
  EXPECT_EQ(buffer.Data(), block);
  EXPECT_EQ(buffer.Length(), 0u);
  {
    WatchAllocations watch;
    buffer.Append(sent.data(), 200);
    EXPECT_EQ(watch.Log().attempts, 0u);
  }
  EXPECT_EQ(Content(buffer), sent);
  buffer.Empty(capacity - 1);
  EXPECT_EQ(buffer.Data(), nullptr);
  EXPECT_EQ(buffer.Capacity(), 0u);
}

// The buffer against a vector model: a long random run of appends, inserts,
// transfers into the room behind the content, front removals, hand-overs,
// exchanges, frees and emptyings of every size keeps the same content,
// the same storage (null or not) and a spare byte behind the content.
TEST(ByteBuffer, RandomRunMatchesAVectorModel) {
  std::mt19937 rng(20261223);
  auto below = [&rng](uint32_t bound) { return static_cast<uint32_t>(rng() % bound); };
  wqx::TByteBuffer buffer, other;
  Bytes model;
  bool storage = false;
  uint8_t next = 0;
  for (int step = 0; step < 20000; ++step) {
    const uint32_t length = static_cast<uint32_t>(model.size());
    const uint32_t op = below(100);
    if (op < 40) {
      const Bytes piece = Counting(next, below(300));
      next = static_cast<uint8_t>(next + piece.size());
      buffer.Append(piece.data(), static_cast<uint32_t>(piece.size()));
      model.insert(model.end(), piece.begin(), piece.end());
      storage = true;
    } else if (op < 55) {
      const uint32_t position = below(length + 1);
      const Bytes piece = Counting(next, below(64));
      next = static_cast<uint8_t>(next + piece.size());
      buffer.Insert(position, piece.data(), static_cast<uint32_t>(piece.size()));
      model.insert(storage ? model.begin() + position : model.end(), piece.begin(), piece.end());
      storage = true;
    } else if (op < 65) {
      // A transfer into the room behind the content that fills part of it.
      const uint32_t room = below(300);
      const Bytes piece = Counting(next, below(room + 1));
      next = static_cast<uint8_t>(next + piece.size());
      uint8_t *into = buffer.Room(room);
      std::copy(piece.begin(), piece.end(), into);
      buffer.Grow(static_cast<uint32_t>(piece.size()));
      model.insert(model.end(), piece.begin(), piece.end());
      storage = true;
    } else if (op < 94) {
      const uint32_t n = below(2) == 0 ? below(std::min(length, 141u) + 1) : below(length + 1);
      buffer.RemoveFront(n);
      model.erase(model.begin(), model.begin() + n);
      storage = true;
    } else if (op < 99) {
      const uint8_t *data = buffer.Data();
      buffer.HandOver(other);
      ASSERT_EQ(other.Data(), data);
      if (below(2) == 0) {
        other.HandOver(buffer);
      } else {
        other.Swap(buffer);
        ASSERT_EQ(other.Data(), nullptr); // what the hand-over left in buffer
      }
      ASSERT_EQ(buffer.Data(), data);
    } else if (below(2) == 0) {
      buffer.Free();
      model.clear();
      storage = false;
    } else {
      const uint32_t keep = below(2048);
      storage = storage && buffer.Capacity() <= keep;
      buffer.Empty(keep);
      model.clear();
    }
    ASSERT_EQ(buffer.Data() != nullptr, storage) << "step " << step;
    ASSERT_EQ(Content(buffer), model) << "step " << step;
    if (storage) buffer.Data()[buffer.Length()] = 0xEE; // the spare byte is there to write
  }
}

// The hand-over of a buffer whose front was removed gives the receiver the
// remaining bytes in place, and the receiver goes on from there.
TEST(ByteBuffer, HandOverAfterRemoveFrontDeliversTheRemainingBytes) {
  const Bytes sent = Counting(0, 250);
  wqx::TByteBuffer giver, receiver;
  giver.Append(sent.data(), 100);
  giver.Append(sent.data() + 100, 150);
  giver.RemoveFront(60);
  const uint8_t *remaining = giver.Data();
  giver.HandOver(receiver);
  EXPECT_EQ(receiver.Data(), remaining);
  EXPECT_EQ(Content(receiver), Counting(60, 190));
  receiver.RemoveFront(10);
  receiver.Append(sent.data(), 5);
  EXPECT_EQ(Content(receiver), Concat({Counting(70, 180), Counting(0, 5)}));
  receiver.Free(); // releases the whole block, whatever its front removed
  EXPECT_EQ(receiver.Data(), nullptr);
}

// Insert into a buffer whose front was removed, at its ends and inside it,
// with a piece that fits the block and with one that needs a larger block.
TEST(ByteBuffer, InsertAfterRemoveFront) {
  const Bytes sent = Counting(0, 300);
  for (uint32_t n : {24u, 500u}) {
    for (uint32_t position : {0u, 1u, 90u, 179u, 180u}) {
      SCOPED_TRACE("insert " + std::to_string(n) + " at " + std::to_string(position));
      wqx::TByteBuffer buffer;
      for (int i = 0; i < 3; ++i) buffer.Append(sent.data() + 100 * i, 100);
      buffer.RemoveFront(120);
      const Bytes piece(n, 0xA5);
      buffer.Insert(position, piece.data(), n);
      Bytes expected = Counting(120, 180);
      expected.insert(expected.begin() + position, piece.begin(), piece.end());
      EXPECT_EQ(Content(buffer), expected);
    }
  }
}

// A listing that arrives one 141-byte record per message: the accumulation
// takes a number of blocks logarithmic in its size, never more than four
// times its bytes in all, and removing it record by record takes none.
TEST(ByteBuffer, SmallPiecesTakeFewBlocks) {
  constexpr uint32_t kRecord = 141, kRecords = 16384;
  const Bytes record = Counting(7, kRecord);
  wqx::TByteBuffer buffer;
  AllocationLog appends, removals;
  bool inOrder = true;
  {
    WatchAllocations watch;
    for (uint32_t i = 0; i < kRecords; ++i) buffer.Append(record.data(), kRecord);
    appends = watch.Log();
  }
  ASSERT_EQ(buffer.Length(), kRecord * kRecords);
  {
    WatchAllocations watch;
    for (uint32_t i = 0; i < kRecords; ++i) {
      inOrder = inOrder && Bytes(buffer.Data(), buffer.Data() + kRecord) == record;
      buffer.RemoveFront(kRecord);
    }
    removals = watch.Log();
  }
  EXPECT_LE(appends.attempts, 32u);
  EXPECT_LE(appends.bytes, 4ull * kRecord * kRecords);
  EXPECT_EQ(removals.attempts, 0u);
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(buffer.Length(), 0u);
  EXPECT_NE(buffer.Data(), nullptr);
}

// A stream consumed as it arrives, with a backlog of about ten records: the
// block stops growing, however long the stream.
TEST(ByteBuffer, AStreamWithASteadyBacklogKeepsItsBlock) {
  constexpr uint32_t kRecord = 141;
  wqx::TByteBuffer buffer;
  Bytes model;
  AllocationLog log;
  {
    WatchAllocations watch;
    for (uint32_t i = 0; i < 100000; ++i) {
      const Bytes record = Counting(static_cast<uint8_t>(i), kRecord);
      buffer.Append(record.data(), kRecord);
      if (i % 64 == 63) model.assign(record.begin(), record.end());
      if (buffer.Length() > 10 * kRecord) buffer.RemoveFront(kRecord + i % 3);
    }
    log = watch.Log();
  }
  EXPECT_LE(log.attempts, 16u);
  EXPECT_LE(log.bytes, 16ull * 11 * kRecord);
  EXPECT_LE(buffer.Length(), 11 * kRecord);
  const Bytes last = Counting(static_cast<uint8_t>(99999), kRecord);
  EXPECT_EQ(Bytes(buffer.Data() + buffer.Length() - kRecord, buffer.Data() + buffer.Length()), last);
}

// A length past what 32 bits hold (with the spare byte) is refused before any
// allocation, even where length + n would wrap, and the buffer is unchanged.
TEST(ByteBuffer, LengthOverflowThrowsAndChangesNothing) {
  const Bytes ten = Counting(0, 10);
  constexpr uint32_t kMax = wqx::TByteBuffer::kMaxLength;
  struct Step {
    const char *name;
    std::function<void(wqx::TByteBuffer &)> call;
  };
  const Step steps[] = {
      {"append to the limit + 1", [&](wqx::TByteBuffer &b) { b.Append(ten.data(), kMax - 7); }},
      {"append that wraps", [&](wqx::TByteBuffer &b) { b.Append(ten.data(), UINT32_MAX - 5); }},
      {"insert to the limit + 1", [&](wqx::TByteBuffer &b) { b.Insert(5, ten.data(), kMax - 7); }},
      {"insert that wraps", [&](wqx::TByteBuffer &b) { b.Insert(0, ten.data(), UINT32_MAX); }},
  };
  for (const Step &step : steps) {
    SCOPED_TRACE(step.name);
    wqx::TByteBuffer buffer;
    buffer.Append(ten.data(), 10);
    buffer.RemoveFront(2);
    const uint8_t *data = buffer.Data();
    WatchAllocations watch(0); // an attempt would fail rather than touch 4 GiB
    EXPECT_THROW(step.call(buffer), std::bad_alloc);
    EXPECT_EQ(watch.Log().attempts, 0u);
    EXPECT_EQ(buffer.Data(), data);
    EXPECT_EQ(Content(buffer), Counting(2, 8));
  }
  wqx::TByteBuffer empty;
  WatchAllocations watch(0);
  EXPECT_THROW(empty.Append(ten.data(), UINT32_MAX), std::bad_alloc);
  EXPECT_EQ(watch.Log().attempts, 0u);
  EXPECT_EQ(empty.Data(), nullptr);
}

// A failed allocation throws std::bad_alloc and leaves the buffer as it was,
// with storage or without.
TEST(ByteBuffer, FailedAllocationThrowsAndChangesNothing) {
  const Bytes sent = Counting(0, 200);
  struct Step {
    const char *name;
    std::function<void(wqx::TByteBuffer &)> call;
  };
  const Step steps[] = {
      {"append", [&](wqx::TByteBuffer &b) { b.Append(sent.data(), 200); }},
      {"insert", [&](wqx::TByteBuffer &b) { b.Insert(3, sent.data(), 200); }},
      {"room", [&](wqx::TByteBuffer &b) { b.Room(200); }},
  };
  for (bool withStorage : {true, false}) {
    for (const Step &step : steps) {
      SCOPED_TRACE(std::string(step.name) + (withStorage ? " with storage" : " without storage"));
      wqx::TByteBuffer buffer;
      if (withStorage) {
        buffer.Append(sent.data(), 50);
        buffer.RemoveFront(5);
      }
      const uint8_t *data = buffer.Data();
      const Bytes before = Content(buffer);
      {
        WatchAllocations watch(0);
        EXPECT_THROW(step.call(buffer), std::bad_alloc);
      }
      EXPECT_EQ(buffer.Data(), data);
      EXPECT_EQ(Content(buffer), before);
    }
  }
  wqx::TByteBuffer none;
  WatchAllocations watch(0);
  EXPECT_THROW(none.RemoveFront(0), std::bad_alloc);
  EXPECT_EQ(none.Data(), nullptr);
}

// Near the end of memory the buffer grows by what it needs when a doubled
// block cannot be had.
TEST(ByteBuffer, GrowthSettlesForTheNeededBlock) {
  const Bytes sent = Counting(0, 141);
  wqx::TByteBuffer buffer;
  const Bytes thousand(1000, 0x11);
  buffer.Append(thousand.data(), 1000);
  {
    WatchAllocations watch(1000 + 141 + 1);
    buffer.Append(sent.data(), 141);
    EXPECT_EQ(watch.Log().bytes, 1000u + 141 + 1);
  }
  EXPECT_EQ(Content(buffer), Concat({thousand, sent}));
}

} // namespace
