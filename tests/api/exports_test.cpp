// The exports that do more than forward, and the callback setters.
#include "wqxefs.h"

#include "api/library.h"

#include <gtest/gtest.h>

namespace {

// The return value is the argument itself, not the object: the caller gets back the address of its
// own variable, and the object's address is written through it. A second call hands out the same
// object again, so repeated calls make no new client.
TEST(Exports, CreateUSBWQXEFSHandsOutTheOneObjectThroughItsArgument) {
  IWQXEFS *first = nullptr;
  IWQXEFS *second = nullptr;
  EXPECT_EQ(CreateUSBWQXEFS(&first), &first);
  EXPECT_EQ(CreateUSBWQXEFS(&second), &second);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first, &wqx::TheInterface());
}

TEST(Exports, WQXConfigIsNullBeforeAnyDeviceInformationAndSetChangesNothing) {
  EXPECT_EQ(WQXEFS_GetWQXConfig(), nullptr);
  WQXConfig record{};
  // A non-zero field makes the record tell-tale: both set calls answer 1, for a record and for
  // null, yet the final get is still null, so nothing was stored.
  record.BufferLength = 512;
  EXPECT_EQ(WQXEFS_SetWQXConfig(&record), 1);
  EXPECT_EQ(WQXEFS_SetWQXConfig(nullptr), 1);
  EXPECT_EQ(WQXEFS_GetWQXConfig(), nullptr);
}

TEST(Exports, SendNotifyReturnsZero) { EXPECT_EQ(SendNotify(), 0); }

TEST(Exports, SetCmdClearsTheLastErrorAndSendsNothing) {
  // The failed removal puts an error in place first. Without it, the zero after SetCmd would not
  // show that SetCmd cleared anything.
  EXPECT_EQ(WQXEFS_RemoveFile("a"), 0);
  EXPECT_EQ(WQXEFS_GetLastError(), EFS_ERR_DISCONNECTED);
  WQXEFS_SetCmd(0x12345);
  EXPECT_EQ(WQXEFS_GetLastError(), 0);
  const wqx::TByteBuffer &tx = wqx::TheClient().TxBuffer;
  ASSERT_EQ(tx.Length(), 6u);
  // 0x12345 cut to 16 bits is 0x2345, stored low byte first as 45 23; the four length bytes stay
  // zero.
  const uint8_t header[6] = {0x45, 0x23, 0, 0, 0, 0}; // low 16 bits of the code, len 0
  EXPECT_EQ(0, memcmp(tx.Data(), header, 6));
}

TEST(Exports, InitFreeAndCloseWithoutAPhone) {
  EXPECT_EQ(WQXEFS_Init(), 1);
  EXPECT_EQ(WQXEFS_IsOpen(), 0);
  EXPECT_EQ(WQXEFS_Close(), 1);
  EXPECT_EQ(WQXEFS_Close(), 1);
  // Taken before the free, so that the comparison shows the file table still in place at the same
  // address afterwards.
  FileEntry *table = wqx::TheClient().FileListTable.Entries;
  WQXEFS_Free();
  EXPECT_EQ(wqx::TheClient().FileListTable.Entries, table);
}

TEST(Exports, GetBatteryLevelWithoutAPhoneWritesTheLastLevel) {
  // 77 must be overwritten although the call fails: the last known level is written, and that is 0
  // here.
  int32_t level = 77;
  EXPECT_EQ(GetBatteryLevel(&level), 0);
  EXPECT_EQ(WQXEFS_GetLastError(), EFS_ERR_DISCONNECTED);
  EXPECT_EQ(level, 0);
}

// The setters store the callback; null removes it, a later set resumes it.
int g_readCalls = 0;
void WQXEFS_CALL CountRead(int32_t, int32_t, int32_t, const uint8_t *, int32_t) { ++g_readCalls; }
void WQXEFS_CALL NoWrite(int32_t, int32_t, int32_t) {}
void WQXEFS_CALL NoList(int32_t, int32_t, int32_t) {}
void WQXEFS_CALL NoRcv(const uint8_t *, int32_t) {}

TEST(Exports, SettersStoreReplaceAndRemoveTheirCallback) {
  wqx::TUSBWQXEFS &client = wqx::TheClient();
  WQXEFS_SetReadFileEvent(CountRead);
  WQXEFS_SetWriteFileEvent(NoWrite);
  WQXEFS_SetGetFileListEvent(NoList);
  WQXEFS_SetRcvCallBack(NoRcv);
  EXPECT_EQ(client.ReadFileEventCb.load(), CountRead);
  EXPECT_EQ(client.WriteFileEventCb.load(), NoWrite);
  EXPECT_EQ(client.FileListEventCb.load(), NoList);
  EXPECT_EQ(client.AppRcvCallBack.load(), NoRcv);
  // This setter fills two fields, so both are checked after the set and after the removal.
  EXPECT_EQ(client.ActiveRcvCallBack.load(), NoRcv);
  EXPECT_EQ(WQXEFS_GetLastError(), client.LastError); // setters leave it alone

  WQXEFS_SetReadFileEvent(nullptr);
  WQXEFS_SetWriteFileEvent(nullptr);
  WQXEFS_SetGetFileListEvent(nullptr);
  WQXEFS_SetRcvCallBack(nullptr);
  EXPECT_EQ(client.ReadFileEventCb.load(), nullptr);
  EXPECT_EQ(client.WriteFileEventCb.load(), nullptr);
  EXPECT_EQ(client.FileListEventCb.load(), nullptr);
  EXPECT_EQ(client.AppRcvCallBack.load(), nullptr);
  EXPECT_EQ(client.ActiveRcvCallBack.load(), nullptr);

  WQXEFS_SetReadFileEvent(CountRead);
  EXPECT_EQ(client.ReadFileEventCb.load(), CountRead);
  WQXEFS_SetReadFileEvent(nullptr);
}

} // namespace
