// The mount's paths against the phone's 128-byte records, and the local
// copy that reads wait on while it fills and that writes go into.
#include "mount/file_node.h"
#include "mount/local_copy.h"
#include "mount/phone_paths.h"
#include "mount/spool_writer.h"
#include "platform/file_descriptor_posix.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace wqxmount {
namespace {

TEST(PhonePaths, FitTheRecordAndTheListingRecord) {
  struct Case {
    std::string path;
    bool fits;
  } cases[] = {
      {"/" + std::string(126, 'n'), true},           // listed as "//" and 126 bytes
      {"/" + std::string(127, 'n'), false},          // its listing record would take 129
      {"/d/" + std::string(125, 'n'), true},         // 128 bytes, listed as the same
      {"/d/" + std::string(126, 'n'), false},        // 129 bytes
      {"/" + std::string(120, 'd') + "/x", true},
  };
  for (const Case &c : cases) EXPECT_EQ(FitsPhone(c.path), c.fits) << c.path.size() << " bytes";
}

TEST(PhonePaths, PartsAndMoves) {
  EXPECT_EQ(ParentOf("/a/b"), "/a");
  EXPECT_EQ(ParentOf("/b"), "/");
  EXPECT_EQ(NameOf("/a/b"), "b");
  EXPECT_EQ(Join("/", "b"), "/b");
  EXPECT_EQ(Join("/a", "b"), "/a/b");
  EXPECT_TRUE(IsWithin("/a/b", "/a"));
  EXPECT_TRUE(IsWithin("/a", "/a"));
  EXPECT_FALSE(IsWithin("/ab", "/a"));
  EXPECT_TRUE(IsWithin("/x", "/"));
  EXPECT_EQ(Moved("/a/x/y", "/a", "/b"), "/b/x/y");
}

class FileNodeTest : public ::testing::Test {
protected:
  std::shared_ptr<FileNode> Filling(uint64_t size) {
    return std::make_shared<FileNode>(std::make_unique<LocalCopy>(folder_), size, true, true);
  }
  static std::string ReadAt(FileNode &node, size_t length, uint64_t offset) {
    long readable = node.Readable(length, offset);
    if (readable < 0) return "error " + std::to_string(-readable);
    std::string bytes(static_cast<size_t>(readable), '\0');
    EXPECT_EQ(::pread(node.Fd(), bytes.data(), bytes.size(), static_cast<off_t>(offset)), readable);
    return bytes;
  }
  LocalFolder folder_{""};
};

TEST_F(FileNodeTest, AReadWaitsOnlyForTheBytesItAsksFor) {
  auto node = Filling(8);
  node->FillStarted(8);
  node->Append(reinterpret_cast<const uint8_t *>("abcd"), 4);
  EXPECT_EQ(ReadAt(*node, 4, 0), "abcd");
  std::future<std::string> tail = std::async(std::launch::async, [&] { return ReadAt(*node, 4, 4); });
  EXPECT_EQ(tail.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  node->Append(reinterpret_cast<const uint8_t *>("efgh"), 4);
  node->FillEnded(0);
  ASSERT_EQ(tail.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(tail.get(), "efgh");
  EXPECT_EQ(ReadAt(*node, 100, 8), "");
}

TEST_F(FileNodeTest, AFailedFillFailsTheReadsThatWaitAndTheWrites) {
  auto node = Filling(8);
  node->Append(reinterpret_cast<const uint8_t *>("ab"), 2);
  std::future<std::string> waiting = std::async(std::launch::async, [&] { return ReadAt(*node, 4, 0); });
  node->FillEnded(EIO);
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(waiting.get(), "error " + std::to_string(EIO));
  EXPECT_EQ(ReadAt(*node, 2, 0), "ab"); // what arrived is still there
  EXPECT_EQ(node->StartWrite(1, 0), -EIO);
  EXPECT_FALSE(node->Matches(8)); // the copy stands for nothing
}

TEST_F(FileNodeTest, AReadOfAFillThatStallsEndsWithEioAtTheStallLimit) {
  auto node = Filling(8);
  node->SetStallLimit(std::chrono::milliseconds(200));
  node->FillRuns();
  node->Append(reinterpret_cast<const uint8_t *>("ab"), 2);
  std::future<std::string> waiting = std::async(std::launch::async, [&] { return ReadAt(*node, 4, 0); });
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(waiting.get(), "error " + std::to_string(EIO));
  // Bytes that come later are still served.
  node->Append(reinterpret_cast<const uint8_t *>("cdefgh"), 6);
  EXPECT_EQ(ReadAt(*node, 4, 0), "abcd");
}

TEST_F(FileNodeTest, AQueuedFillHasNoStallLimitAndAFillThatBringsBytesGoesOn) {
  auto node = Filling(8);
  node->SetStallLimit(std::chrono::seconds(3));
  std::future<std::string> waiting = std::async(std::launch::async, [&] { return ReadAt(*node, 8, 0); });
  // Queued behind other jobs: the read waits past the limit.
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(3500)), std::future_status::timeout);
  node->FillRuns();
  // Each byte within the limit of the one before keeps the read waiting.
  for (char c : std::string("abcdefgh")) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    node->Append(reinterpret_cast<const uint8_t *>(&c), 1);
  }
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(waiting.get(), "abcdefgh");
}

TEST_F(FileNodeTest, BytesPastTheAnnouncedSizeStayOutOfTheCopy) {
  auto node = Filling(100);
  node->FillStarted(4);
  EXPECT_EQ(node->Append(reinterpret_cast<const uint8_t *>("abcdef"), 6), 0);
  EXPECT_EQ(node->Append(reinterpret_cast<const uint8_t *>("gh"), 2), 0);
  node->FillEnded(0);
  EXPECT_EQ(ReadAt(*node, 100, 0), "abcd");
  struct stat copy;
  ASSERT_EQ(::fstat(node->Fd(), &copy), 0);
  EXPECT_EQ(copy.st_size, 4);
}

TEST_F(FileNodeTest, AFillThatEndsShortFails) {
  auto node = Filling(8);
  node->Append(reinterpret_cast<const uint8_t *>("ab"), 2);
  node->FillEnded(0);
  EXPECT_EQ(ReadAt(*node, 8, 0), "error " + std::to_string(EIO));
}

TEST_F(FileNodeTest, WritesStopAtTheLargestFileThePhoneTakes) {
  auto node = std::make_shared<FileNode>(std::make_unique<LocalCopy>(folder_), 0, false, false);
  EXPECT_EQ(node->StartWrite(1, kLargestFile - 1), 0);
  node->FinishWrite("x", 1, kLargestFile - 1);
  EXPECT_EQ(node->Size(), kLargestFile);
  EXPECT_EQ(node->StartWrite(1, kLargestFile), -EFBIG);
  EXPECT_EQ(node->Truncate(kLargestFile + 1), -EFBIG);
  EXPECT_EQ(node->Truncate(0), 0);
}

TEST_F(FileNodeTest, ASendTakesTheDirtyMarkOnceAndTheCopyKeepsItsSize) {
  auto node = Filling(0);
  node->FillEnded(0);
  uint64_t size = 0;
  EXPECT_FALSE(node->TakeForSend(&size));
  EXPECT_EQ(node->Truncate(0), 0);
  EXPECT_TRUE(node->TakeForSend(&size));
  EXPECT_FALSE(node->TakeForSend(&size));
  // The copy is mapped for the send: it does not shrink until the send ends.
  std::future<int> truncated = std::async(std::launch::async, [&] { return node->Truncate(0); });
  EXPECT_EQ(truncated.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  node->SendEnded(true, size);
  ASSERT_EQ(truncated.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(truncated.get(), 0);
  node->Detach(ENOSPC);
  int error = 0;
  EXPECT_TRUE(node->Detached(&error));
  EXPECT_EQ(error, ENOSPC);
}

// Writes answer before their bytes are in the copy: what reads, truncates
// or sends the copy waits for the pieces started before, which go in in
// order.
TEST_F(FileNodeTest, PiecesOfWritesGoInInOrderAndHoldWhatReadsOrSendsTheCopy) {
  auto node = std::make_shared<FileNode>(std::make_unique<LocalCopy>(folder_), 0, false, false);
  SpoolWriter writer;
  ASSERT_EQ(node->StartWrite(4, 0), 0);
  EXPECT_EQ(node->Size(), 4u);
  std::future<std::string> read = std::async(std::launch::async, [&] { return ReadAt(*node, 4, 0); });
  std::future<int> truncated = std::async(std::launch::async, [&] { return node->Truncate(6); });
  EXPECT_EQ(read.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  EXPECT_EQ(truncated.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  // A piece that holds its own buffer returns at once; one without returns
  // once written, after the ones before.
  auto room = std::make_unique<char[]>(4);
  std::memcpy(room.get(), "abcd", 4);
  const char *bytes = room.get();
  writer.Write(node, bytes, 4, 0, std::move(room));
  ASSERT_EQ(node->StartWrite(2, 2), 0);
  writer.Write(node, "XY", 2, 2, nullptr);
  ASSERT_EQ(read.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  ASSERT_EQ(truncated.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(truncated.get(), 0);
  std::string seen = read.get();
  EXPECT_TRUE(seen == "abcd" || seen == "abXY") << seen; // the read may come before the second piece
  EXPECT_EQ(ReadAt(*node, 10, 0), std::string("abXY\0\0", 6));
  uint64_t size = 0;
  EXPECT_TRUE(node->TakeForSend(&size));
  EXPECT_EQ(size, 6u);
}

// A piece the local disk refuses fails the writes after it and the flush
// that would send the copy.
TEST_F(FileNodeTest, APieceThatCannotBeWrittenFailsWhatComesAfter) {
  auto node = std::make_shared<FileNode>(std::make_unique<LocalCopy>(folder_), 0, false, false);
  wqx::FileDescriptor readOnly(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  ASSERT_GE(::dup2(readOnly.Get(), node->Fd()), 0);
  ASSERT_EQ(node->StartWrite(1, 0), 0);
  node->FinishWrite("a", 1, 0);
  EXPECT_EQ(node->AwaitWrites(), -EBADF);
  EXPECT_EQ(node->StartWrite(1, 1), -EBADF);
  EXPECT_EQ(node->Readable(1, 0), -EBADF);
  uint64_t size = 0;
  EXPECT_FALSE(node->TakeForSend(&size));
}

} // namespace
} // namespace wqxmount
