// The wait for a request's answer once it has stopped polling and blocks:
// an answer still ends it, and so does a Close from another thread, long
// before the request's time limit.
#include "tests/efs/stream_fixture.h"

#include <chrono>
#include <future>

namespace wqxtest {
namespace {

const char *const kRemoveLabel = wqx::limits::kFileDelete.name;

class RequestWaitTest : public StreamTest {
protected:
  void SetUp() override { Connect(2, 4096, 2048, 2048); }
};

TEST_F(RequestWaitTest, AnAnswerThatComesAfterTheWaitBlockedIsTaken) {
  Phone([&] {
    EXPECT_EQ(ExpectRequest(wqx::WQX_CMD_REQ_FILE_DELETE), Record("/a.txt"));
    // Long past the few polls before the wait blocks.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Send(PhonePacket(wqx::WQX_CMD_REQ_FILE_DELETE + 1));
  });
  EXPECT_EQ(client->RemoveFile("/a.txt"), 1);
  JoinPhone();
  EXPECT_EQ(client->LastError, 0);
  EXPECT_EQ(client->Link.RxLength(), 0u);
}

// The receive thread had no memory for a chunk while the request waited: it
// counts the dropped bytes and wakes the request (done here as it does it).
// The answer may be gone, so the request fails for memory at once; the link
// stays open and the next request is answered.
TEST_F(RequestWaitTest, AnAnswerTheReceiveThreadCouldNotKeepFailsForMemory) {
  Phone([&] {
    ExpectRequest(wqx::WQX_CMD_REQ_FILE_DELETE);
    client->Link.RxLostBytes += wqx::kHeaderSize;
    client->evtRecv.Set();
  });
  EXPECT_EQ(client->RemoveFile("/a.txt"), 0);
  JoinPhone();
  EXPECT_EQ(client->LastError, EFS_ERR_NOT_ENOUGH_MEMORY);
  EXPECT_TRUE(client->Link.IsOpen());
  Phone([&] {
    ExpectRequest(wqx::WQX_CMD_REQ_FILE_DELETE);
    Send(PhonePacket(wqx::WQX_CMD_REQ_FILE_DELETE + 1));
  });
  EXPECT_EQ(client->RemoveFile("/a.txt"), 1);
  JoinPhone();
  EXPECT_EQ(client->LastError, 0);
}

// The request's limit is a minute; the Close must end the wait well inside
// the bound the test gives it (the wait never ends without the wake but by
// that minute).
TEST_F(RequestWaitTest, CloseFromAnotherThreadEndsABlockedWaitAtOnce) {
  ASSERT_TRUE(wqx::SetTimeLimit(kRemoveLabel, 60000));
  auto removed = std::async(std::launch::async, [&] { return client->RemoveFile("/a.txt"); });
  ASSERT_TRUE(peer.WaitForBytes(wqx::kHeaderSize, 10000));
  std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the wait has blocked by now
  client->Close();
  ASSERT_EQ(removed.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(removed.get(), 0);
  EXPECT_EQ(client->LastError, EFS_ERR_DISCONNECTED);
}

} // namespace
} // namespace wqxtest
