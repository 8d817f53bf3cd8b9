// The folder listing against a scripted phone: the request, the go-ahead,
// the stream in chunks, the progress calls, the mode filter and its table.
#include "tests/efs/stream_fixture.h"

#include "platform/alert.h"

#include <array>
#include <future>
#include <mutex>

namespace wqxtest {
namespace {

using Call = std::array<int32_t, 3>;

// Guards g_calls, because the phone scripts poll Calls() while the listing is still reporting
// through RecordList.
std::mutex g_lock;
std::vector<Call> g_calls;

// The callback type has no context argument, so the calls go into a global that SetUp must clear
// for each test.
void WQXEFS_CALL RecordList(int32_t kind, int32_t received, int32_t total) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_calls.push_back({kind, received, total});
}

std::vector<Call> Calls() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_calls;
}

// A name may fill all 128 bytes with no zero among them, so the length is bounded instead of
// relying on a terminator.
std::string Name(const FileEntry &entry) { return std::string(entry.name, strnlen(entry.name, 128)); }

// The answer's command is the plain listing request's plus one. ServeListing sends the same answer
// to a UI listing.
Bytes CountAnswer(uint16_t count) {
  Bytes payload(2);
  wqx::PutU16(payload.data(), count);
  return PhonePacket(wqx::WQX_CMD_REQ_GET_FILE_LIST + 1, payload);
}

// The stream of the folder "/folder" (7 characters): ".", ".." and a file.
Bytes ThreeRecords() {
  return Concat(Concat(Record("/folder/."), Record("/folder/..")), Record("/folder/file.txt", 77));
}

class FileListTest : public StreamTest {
protected:
  // The inner block releases g_lock before the client is touched, since RecordList takes the same
  // lock.
  void SetUp() override {
    {
      std::lock_guard<std::mutex> hold(g_lock);
      g_calls.clear();
    }
    client->SetGetFileListEvent(RecordList);
    Connect(1, 512);
  }

  // The phone's side of a listing: the request, the count, the go-ahead,
  // then the stream as the messages given; then the end packet, if endSent.
  void ServeListing(uint16_t requestCmd, const std::string &folder, uint16_t count, std::vector<Bytes> stream,
                    bool endSent = true) {
    // Captures by copy because the script outlives this call: it waits for a request that the test
    // makes only after ServeListing has returned. Scripts written inside a test may capture by
    // reference, as List joins them while the locals still exist.
    Phone([=] {
      Bytes record = ExpectRequest(requestCmd);
      EXPECT_EQ(record, Record(folder));
      Send(CountAnswer(count));
      ExpectRequest(wqx::WQX_CMD_TRANSFER_START);
      for (const Bytes &message : stream) Send(message);
      if (endSent) ExpectRequest(wqx::WQX_CMD_TRANSFER_END);
    });
  }

  // Needs a phone script already started, or nobody answers the request. Joining before the return
  // means the script's own checks are done, and its packets taken, when the test looks at the
  // result.
  const FileEntry *List(const char *folder, uint32_t mode, uint32_t *count) {
    const FileEntry *result = client->GetFileList(folder, count, mode);
    JoinPhone();
    return result;
  }
};

// The cut drops the folder text and one separator: 7 + 1 = 8 characters of "/folder/file.txt"
// leave "file.txt". The count stays at the phone's 3 while Stored is 1, so a caller must not walk
// the table by count alone.
TEST_F(FileListTest, ModeZeroCutsTheFolderTextAndSkipsDotEntries) {
  ServeListing(wqx::WQX_CMD_REQ_GET_FILE_LIST, "/folder", 3, {ThreeRecords()});
  uint32_t count = 0;
  const FileEntry *table = List("/folder", 0, &count);
  ASSERT_EQ(table, client->FileListTable.Entries);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(client->LastError, 0);
  EXPECT_EQ(client->FileListTable.Stored, 1u);
  EXPECT_EQ(Name(table[0]), "file.txt");
  EXPECT_EQ(static_cast<uint32_t>(table[0].size), 77u);
  // The entries behind the stored one must be zero in every byte, not just have empty names.
  const FileEntry zero{};
  for (uint32_t i = 1; i < wqx::kFileListTableEntries; ++i)
    ASSERT_EQ(std::memcmp(&table[i], &zero, sizeof zero), 0) << "entry " << i;
  // Kind 0 opens the listing with nothing received and kind 2 closes it. The stream came as one
  // message, so no progress call is expected between them.
  EXPECT_EQ(Calls(), (std::vector<Call>{{0, 0, 3}, {2, 3, 3}}));
  EXPECT_EQ(client->Link.OnRecvEvent.load(), nullptr);
}

TEST_F(FileListTest, ModeOneKeepsTheRecordsAsTheyCame) {
  ServeListing(wqx::WQX_CMD_REQ_GET_FILE_LIST, "/folder", 3, {ThreeRecords()});
  uint32_t count = 0;
  const FileEntry *table = List("/folder", 1, &count);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(count, 3u);
  // Compares raw bytes, so the dot entries and the folder text in front of each name must still be
  // there.
  EXPECT_EQ(std::memcmp(table, ThreeRecords().data(), 3 * wqx::kFileEntrySize), 0);
  EXPECT_EQ(Name(table[3]), "");
}

TEST_F(FileListTest, OtherModesKeepNothingButReportTheCount) {
  ServeListing(wqx::WQX_CMD_REQ_GET_FILE_LIST, "/folder", 3, {ThreeRecords()});
  uint32_t count = 0;
  const FileEntry *table = List("/folder", 2, &count);
  // The table is returned even though nothing was stored. A null result stands for a failed or
  // empty listing, not for one whose records were all left out.
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(client->FileListTable.Stored, 0u);
  EXPECT_EQ(Name(table[0]), "");
}

TEST_F(FileListTest, UiListingReportsTheEndAsKindOne) {
  ServeListing(wqx::WQX_CMD_REQ_GET_UI_FILE_LIST, "/folder", 3, {ThreeRecords()});
  uint32_t count = 0;
  EXPECT_NE(client->GetUIFileList("/folder", &count, 0), nullptr);
  // List covers only GetFileList, so this test has to join the script itself before it reads the
  // calls.
  JoinPhone();
  EXPECT_EQ(Calls(), (std::vector<Call>{{0, 0, 3}, {1, 3, 3}}));
}

TEST_F(FileListTest, StreamInTwoChunksReportsProgressBetween) {
  Bytes stream;
  for (int i = 0; i < 5; ++i) stream = Concat(stream, Record("/d/f" + std::to_string(i)));
  // 300 bytes hold two whole records and part of a third. Progress counts whole records, hence the
  // middle call {1, 2, 5}, and the third record must be joined together from both chunks.
  Bytes first(stream.begin(), stream.begin() + 300), second(stream.begin() + 300, stream.end());
  Phone([&] {
    ExpectRequest(wqx::WQX_CMD_REQ_GET_FILE_LIST);
    Send(CountAnswer(5));
    ExpectRequest(wqx::WQX_CMD_TRANSFER_START);
    Send(first);
    // The second chunk follows once the first was reported.
    for (int i = 0; i < 500 && Calls().size() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Send(second);
    ExpectRequest(wqx::WQX_CMD_TRANSFER_END);
  });
  uint32_t count = 0;
  const FileEntry *table = List("/d", 0, &count);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(Calls(), (std::vector<Call>{{0, 0, 5}, {1, 2, 5}, {2, 5, 5}}));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Name(table[i]), "f" + std::to_string(i));
}

TEST_F(FileListTest, EmptyFolderSendsNoGoAhead) {
  Phone([&] {
    ExpectRequest(wqx::WQX_CMD_REQ_GET_FILE_LIST);
    Send(CountAnswer(0));
  });
  uint32_t count = 99;
  EXPECT_EQ(List("/empty", 0, &count), nullptr);
  EXPECT_EQ(count, 99u);
  EXPECT_EQ(client->LastError, 0);
  EXPECT_TRUE(NothingMoreWritten());
  EXPECT_TRUE(Calls().empty());
}

TEST_F(FileListTest, ErrorAnswerLeavesTheTableAndTheCount) {
  // Marks the table by hand, to show that a refused request neither clears nor refills what an
  // earlier listing left there.
  client->FileListTable.Entries[0].name[0] = 'k';
  client->FileListTable.Stored = 1;
  Phone([&] {
    ExpectRequest(wqx::WQX_CMD_REQ_GET_FILE_LIST);
    Send(PhonePacket(wqx::WQX_CMD_RSP_ERROR, U32Bytes(0x1005)));
  });
  uint32_t count = 99;
  EXPECT_EQ(List("/missing", 0, &count), nullptr);
  EXPECT_EQ(client->LastError, 0x1005);
  EXPECT_EQ(count, 99u);
  EXPECT_EQ(client->FileListTable.Entries[0].name[0], 'k');
  EXPECT_EQ(client->FileListTable.Stored, 1u);
}

// The phone goes away right after its count answer: the receive thread's one
// failure signal may come before the listing has reset its event for the
// stream. The listing looks at the link after that reset, so it ends at
// once, whenever the signal came; it never waits out its wait for a stream
// from a phone that is gone. Each listing has a bound far inside that wait.
TEST_F(FileListTest, UnplugRightAfterTheCountEndsTheListingAtOnce) {
  // The go-ahead may meet the phone already gone: the alert of that write is
  // expected.
  wqx::SetAlertHook([](const std::string &) {});
  for (int i = 0; i < 1000; ++i) {
    SCOPED_TRACE("listing " + std::to_string(i));
    if (i > 0) {
      ASSERT_TRUE(client->Link.Open(peer.DevicePath()));
      ASSERT_TRUE(peer.WaitSession(i + 1));
    }
    Phone([&] {
      ExpectRequest(wqx::WQX_CMD_REQ_GET_FILE_LIST);
      Send(CountAnswer(3));
      peer.Unplug();
    });
    uint32_t count = 0;
    auto listing = std::async(std::launch::async, [&] { return client->GetFileList("/d", &count, 0); });
    ASSERT_EQ(listing.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the listing waits for a gone phone";
    EXPECT_EQ(listing.get(), nullptr);
    EXPECT_EQ(client->LastError, EFS_ERR_DISCONNECTED);
    JoinPhone();
    ASSERT_TRUE(peer.WaitDisconnected());
    peer.TakeAll(); // a go-ahead that reached the phone before it went
  }
  wqx::SetAlertHook({});
}

TEST_F(FileListTest, UnplugMidStreamIsDisconnectedWithoutEndPacket) {
  client->FileListTable.Entries[0].name[0] = 'k';
  Bytes two = Concat(Record("/d/a"), Record("/d/b"));
  Phone([&] {
    ExpectRequest(wqx::WQX_CMD_REQ_GET_FILE_LIST);
    Send(CountAnswer(5));
    ExpectRequest(wqx::WQX_CMD_TRANSFER_START);
    Send(two);
    // Two calls mean that the kind 0 call and the progress for two records have been made, so
    // calls[1] exists when the cable goes. The loop gives up after 500 waits of 10 ms, about 5 s,
    // so a missing call cannot hang the test.
    for (int i = 0; i < 500 && Calls().size() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    peer.Unplug();
  });
  uint32_t count = 99;
  EXPECT_EQ(List("/d", 0, &count), nullptr);
  EXPECT_EQ(client->LastError, EFS_ERR_DISCONNECTED);
  EXPECT_EQ(count, 99u);
  // Two records had arrived, yet the old entry is still there: a listing that breaks off does not
  // file its part of the stream.
  EXPECT_EQ(client->FileListTable.Entries[0].name[0], 'k');
  EXPECT_EQ(peer.Available(), 0u); // no end packet
  std::vector<Call> calls = Calls();
  // Only a lower bound, so a further call around the unplug does not fail the test.
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[1], (Call{1, 2, 5}));
}

// The listings that end without the whole stream, with a progress callback
// (woken after every chunk) and without one (woken once the stream is whole).
class FileListEndTest : public FileListTest, public ::testing::WithParamInterface<bool> {
protected:
  void SetUp() override {
    FileListTest::SetUp();
    // Must follow the base SetUp, which installs RecordList.
    if (!GetParam()) client->SetGetFileListEvent(nullptr);
  }
};

INSTANTIATE_TEST_SUITE_P(Callback, FileListEndTest, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "WithCallback" : "WithoutCallback"; });

// Close on another thread while the listing waits for the rest of the
// stream: the listing wakes at once (its wait is 50 s) and fails.
TEST_P(FileListEndTest, CloseFromAnotherThreadEndsTheWaitingListing) {
  Phone([&] {
    ExpectRequest(wqx::WQX_CMD_REQ_GET_FILE_LIST);
    Send(CountAnswer(5));
    ExpectRequest(wqx::WQX_CMD_TRANSFER_START);
    // One record of the five announced, after which the script ends, so the listing is left
    // waiting on an open link.
    Send(Record("/d/a"));
  });
  std::thread closer([&] {
    // Closing before the first record is in would test an earlier step than the wait for the
    // stream. The loop is bounded at about 10 s.
    for (int i = 0; i < 1000 && client->Link.RxLength() < wqx::kFileEntrySize; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Give the listing time to enter its wait; it must wake whenever Close comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    client->Close();
  });
  auto began = std::chrono::steady_clock::now();
  uint32_t count = 99;
  EXPECT_EQ(List("/d", 0, &count), nullptr);
  closer.join();
  EXPECT_EQ(client->LastError, EFS_ERR_DISCONNECTED);
  // 30 s lies well below the 50 s wait, so a listing that merely timed out fails here even though
  // its error code would be the same.
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(30)) << "waited out the listing wait";
}

TEST_P(FileListEndTest, PhoneFallingSilentSendsTheEndAndFails) {
  ASSERT_TRUE(wqx::SetTimeLimit(wqx::limits::kListData.name, 100));
  ServeListing(wqx::WQX_CMD_REQ_GET_FILE_LIST, "/d", 2, {Record("/d/a")});
  uint32_t count = 99;
  EXPECT_EQ(List("/d", 0, &count), nullptr);
  EXPECT_EQ(client->LastError, EFS_ERR_DISCONNECTED);
  EXPECT_EQ(count, 99u);
}

// Without a callback the chunks do not wake the listing, which still counts
// the phone's silence from the last chunk: a stream that takes longer than
// the wait, with every gap within it, completes. After the listing every
// chunk sets the event again.
TEST_F(FileListTest, WithoutCallbackAStreamLongerThanTheWaitCompletes) {
  client->SetGetFileListEvent(nullptr);
  // Gaps of half a second, two seconds within the wait; three seconds in all.
  ASSERT_TRUE(wqx::SetTimeLimit(wqx::limits::kListData.name, 2500));
  Phone([&] {
    ExpectRequest(wqx::WQX_CMD_REQ_GET_FILE_LIST);
    Send(CountAnswer(6));
    ExpectRequest(wqx::WQX_CMD_TRANSFER_START);
    for (int i = 0; i < 6; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      Send(Record("/d/n" + std::to_string(i)));
    }
    ExpectRequest(wqx::WQX_CMD_TRANSFER_END);
  });
  uint32_t count = 0;
  ASSERT_NE(List("/d", 0, &count), nullptr);
  EXPECT_EQ(count, 6u);
  EXPECT_EQ(client->FileListTable.Stored, 6u);
  client->Link.ClearRx();
  client->Link.OnRecvEvent = &client->evtRecv;
  client->evtRecv.Reset();
  Send(Bytes{1});
  EXPECT_TRUE(client->evtRecv.Wait(5000));
}

// The table holds 1024 entries: the first 1024 kept ones are filed, the
// count is the phone's, and nothing behind the table is written.
TEST_F(FileListTest, MoreRecordsThanTheTableHolds) {
  // Two dot entries leave 1098 names, n2 to n1099. The first 1024 of them are n2 to n1025, which
  // is what the last two checks look for.
  const uint16_t total = 1100;
  Bytes stream = Concat(Record("/d/."), Record("/d/.."));
  for (int i = 2; i < total; ++i) {
    Bytes record = Record("/d/n" + std::to_string(i));
    stream.insert(stream.end(), record.begin(), record.end());
  }
  std::vector<Bytes> messages;
  // The cuts ignore record boundaries, so a record can be spread over two messages. The last
  // message takes what remains.
  for (size_t at = 0; at < stream.size(); at += 65536)
    messages.emplace_back(stream.begin() + static_cast<long>(at),
                          stream.begin() + static_cast<long>(std::min(stream.size(), at + 65536)));
  ServeListing(wqx::WQX_CMD_REQ_GET_FILE_LIST, "/d", total, messages);
  // Cleared so that the 1100 found later must come from this listing.
  client->FileListTable.FileCount = 0;
  uint32_t count = 0;
  const FileEntry *table = List("/d", 0, &count);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(count, total);
  EXPECT_EQ(client->FileListTable.FileCount, total);
  EXPECT_EQ(client->FileListTable.Stored, 1024u);
  EXPECT_EQ(Name(table[0]), "n2");
  EXPECT_EQ(Name(table[1023]), "n1025");
}

struct NameCase {
  const char *what;
  std::string folder;
  std::string name; // as the phone sent it
  bool kept;
  std::string kept_as;
};

// Mode 0 on single records.
TEST_F(FileListTest, ModeZeroNames) {
  // The cut is counted from the start of the name, wherever the folder text is found. "xyz/abcde"
  // contains "/abc", so 4 + 1 = 5 characters go and "bcde" stays. A name without the folder text
  // is left whole, and a name that is empty or a dot entry after the cut is dropped.
  const NameCase cases[] = {
      {"no folder text in the name", "/abc", "other/name", true, "other/name"},
      {"folder text inside the name", "/abc", "xyz/abcde", true, "bcde"},
      {"name equals the folder text", "/abc", "/abc", false, ""},
      {"only the separator behind it", "/abc", "/abc/", false, ""},
      {"empty folder text drops one character", "", "/x", true, "x"},
      {"dot after the cut", "/abc", "/abc/.", false, ""},
      {"dots elsewhere are kept", "/abc", "/abc/...", true, "..."},
      {"128 characters without a zero", "/abc", "/abc/" + std::string(123, 'z'), true, std::string(123, 'z')},
      {"128 characters, no folder text", "/abc", std::string(128, 'y'), true, std::string(128, 'y')},
  };
  // The cases share one client, so an empty first name in a dropped case also shows that the entry
  // of the case before was cleared.
  for (const NameCase &c : cases) {
    SCOPED_TRACE(c.what);
    Bytes record = Record(c.name);
    record[128] = 0x5A; // byte 128 as the phone left it
    ServeListing(wqx::WQX_CMD_REQ_GET_FILE_LIST, c.folder, 1, {record});
    uint32_t count = 0;
    const FileEntry *table = List(c.folder.c_str(), 0, &count);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(client->FileListTable.Stored, c.kept ? 1u : 0u);
    EXPECT_EQ(Name(table[0]), c.kept_as);
    if (c.kept) {
      // A name that came with all 128 bytes in use gets a zero behind it, even when the cut has
      // since shortened it. Otherwise the phone's own byte is kept.
      EXPECT_EQ(table[0].terminator, c.name.size() == 128 ? 0 : 0x5A);
    }
  }
}

TEST_F(FileListTest, SecondListingReplacesTheFirst) {
  ServeListing(wqx::WQX_CMD_REQ_GET_FILE_LIST, "/d", 2, {Concat(Record("/d/a"), Record("/d/b"))});
  uint32_t count = 0;
  ASSERT_NE(List("/d", 0, &count), nullptr);
  // The only record is dropped, so "a" and "b" could come from nowhere but the first listing if
  // they were still there.
  ServeListing(wqx::WQX_CMD_REQ_GET_FILE_LIST, "/d", 1, {Record("/d/.")});
  const FileEntry *table = List("/d", 0, &count);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(Name(table[0]), "");
  EXPECT_EQ(Name(table[1]), "");
}

TEST_F(FileListTest, DigestModeSignsRequestGoAheadAndEnd) {
  // Signing starts before the script does, so the request, the go-ahead and the end packet that
  // ServeListing waits for all come after it.
  SignRequests(0x12345678);
  ServeListing(wqx::WQX_CMD_REQ_GET_FILE_LIST, "/folder", 3, {ThreeRecords()});
  uint32_t count = 0;
  EXPECT_NE(List("/folder", 1, &count), nullptr);
}

TEST_F(FileListTest, RefusedArgumentsSendNothing) {
  const std::string tooLong(129, 'x');
  uint32_t count = 0;
  EXPECT_EQ(client->GetFileList(nullptr, &count, 0), nullptr);
  EXPECT_EQ(client->LastError, EFS_ERR_INVALID_ARG);
  EXPECT_EQ(client->GetUIFileList(tooLong.c_str(), &count, 0), nullptr);
  EXPECT_EQ(client->LastError, EFS_ERR_INVALID_ARG);
  EXPECT_TRUE(NothingMoreWritten());
}

TEST_F(FileListTest, ClosedLinkIsDisconnected) {
  // With the link closed beforehand and no script to answer, the call has to fail by itself.
  client->Link.Close();
  uint32_t count = 0;
  EXPECT_EQ(client->GetFileList("/d", &count, 0), nullptr);
  EXPECT_EQ(client->LastError, EFS_ERR_DISCONNECTED);
}

} // namespace
} // namespace wqxtest
