// The answers to the commands answered with one packet, byte for byte, and
// what the served folder looks like afterwards.
#include "base/time_limits.h"
#include "protocol/device_errors.h"
#include "protocol/wire.h"
#include "tests/phone/phone_fixture.h"

#include <sys/statvfs.h>

#include <filesystem>

using namespace wqx;
using namespace wqx::phone;

namespace wqxtest {
namespace {

// Sends requests to a running phone and compares each answer packet with one built by hand, then
// checks the served folder for what the request changed or left alone. A test fills in its options
// first and calls Start, which also connects the host; only then can Ask send a request and return
// the next message. The small helpers build payloads, while Answer and ErrorAnswer build the
// expected packets. Several tests follow a refusal with a plain reset request, whose normal answer
// shows that no bytes of the refused one were left over.
Bytes U32(uint32_t value) {
  Bytes bytes(4);
  PutU32(bytes.data(), value);
  return bytes;
}

// A folder's record carries the length of its name in the size field, so "new" is sent with 3.
// MakesAndRemovesFolders checks that the phone compares the two.
Bytes FolderRecord(const std::string &name) { return Entry(name, static_cast<uint32_t>(name.size())); }

// A packet whose header announces another payload length than it carries.
Bytes WithLen(Bytes packet, uint32_t len) {
  // The header is a 16-bit code followed by the 32-bit payload length at offset 2, so the payload
  // itself begins at offset 6.
  PutU32(packet.data() + 2, len);
  return packet;
}

// The payload is two whole records back to back, the present name first and the new one second.
Bytes Rename(const std::string &from, const std::string &to) { return Concat(Entry(from), Entry(to)); }

class PhoneCommands : public PhoneFixture {};

TEST_F(PhoneCommands, AnswersDeviceRecordsAsConfigured) {
  // The configured values all differ, so an answer that mixes up two fields cannot pass.
  PhoneOptions options = Options();
  options.solutionVersion = 3;
  options.bufferLength = 0x1234;
  options.rx = 0x2345;
  options.tx = 0x3456;
  options.batteryLevel = 42;
  Start(options);

  EXPECT_EQ(Ask(WQX_CMD_REQ_WQX_RESET), Answer(WQX_CMD_RSP_WQX_RESET));

  // Apart from the buffer length at offset 0 and the 16-bit solution version at offset 5, every
  // byte of the record has to be zero.
  Bytes config(kWQXConfigSize, 0);
  PutU32(config.data(), 0x1234);
  PutU16(config.data() + 5, 3);
  EXPECT_EQ(Ask(WQX_CMD_REQ_GET_WQX_INFO), Answer(8, config));

  // The order is buffer length, rx, tx, each in four bytes.
  Bytes info = Concat(Concat(U32(0x1234), U32(0x2345)), U32(0x3456));
  EXPECT_EQ(Ask(WQX_CMD_REQ_GET_BUFFER_INFO), Answer(16, info));
  EXPECT_EQ(Ask(WQX_CMD_REQ_BATT_REVEL), Answer(52, U32(42)));

  Bytes user(kUserCmdSize);
  // Consecutive bytes differ, so a shifted or cut echo shows. Values wrap at 256: index 37 gives
  // 259, stored as 3.
  for (size_t i = 0; i < user.size(); ++i) user[i] = static_cast<uint8_t>(i * 7);
  EXPECT_EQ(Ask(WQX_REQ_USER_CMD, user), Answer(345, user));
  EXPECT_EQ(Ask(WQX_CMD_REQ_GET_DIGEST_KEY), ErrorAnswer(PHONE_ERR_NO_DIGEST_KEY));
}

TEST_F(PhoneCommands, AnswersApplicationTexts) {
  PhoneOptions options = Options();
  // An application with an empty text is still a known one: it gets an empty answer, while the
  // unlisted "paint" gets an error.
  options.appTexts = {{"calc", "Calculator 1.2"}, {"empty", ""}};
  Start(options);
  auto ask = [&](const std::string &name) {
    // The name goes to the start of a zeroed record, so a shorter name is ended by the zeros after
    // it. std::copy checks no bounds, so a name must not be longer than kFileEntrySize.
    Bytes record(kFileEntrySize, 0);
    std::copy(name.begin(), name.end(), record.begin());
    return Ask(WQX_CMD_REQ_GET_APP_INFO, record);
  };
  EXPECT_EQ(ask("calc"), Answer(WQX_CMD_RSP_GET_APP_INFO, Bytes{'C', 'a', 'l', 'c', 'u', 'l', 'a', 't', 'o', 'r',
                                                                ' ', '1', '.', '2'}));
  EXPECT_EQ(ask("empty"), Answer(WQX_CMD_RSP_GET_APP_INFO));
  EXPECT_EQ(ask("paint"), ErrorAnswer(PHONE_ERR_NO_APPLICATION));
  // A name this long is refused as malformed, not looked up and reported as an unknown
  // application.
  EXPECT_EQ(ask(std::string(141, 'x')), ErrorAnswer(PHONE_ERR_MALFORMED));
}

// Packets the host posts without awaiting an answer never get one: an answer
// would be taken for the answer to the host's next request.
TEST_F(PhoneCommands, PostedPacketsGetNoAnswer) {
  Start();
  // Nothing is read inside the loop. An answer to any of the four packets would be waiting in
  // front of the reset answer and make the next comparison fail.
  for (uint16_t cmd : {WQX_CMD_REQ_SET_DEFAULT_MODE, WQX_CMD_TRANSFER_START, WQX_CMD_TRANSFER_END, WQX_CMD_RESUME})
    ASSERT_TRUE(host_.SendRequest(cmd));
  EXPECT_EQ(Ask(WQX_CMD_REQ_WQX_RESET), Answer(WQX_CMD_RSP_WQX_RESET));
  EXPECT_EQ(Ask(WQX_CMD_REQ_STOP), Answer(WQX_CMD_RSP_STOP));
}

// A bad request gets one error answer, and its bytes never turn into a
// request of their own: the next request is answered as itself.
TEST_F(PhoneCommands, RefusesMalformedRequestsAndStaysInStep) {
  Start();
  // The six zero bytes sent with the bare command are exactly as long as a header, so a phone that
  // left them unread could take them for a packet of their own.
  struct Case {
    const char *what;
    Bytes packet;
    uint32_t code;
  } cases[] = {
      {"unknown code", Packet(99, Bytes(20, 5)), PHONE_ERR_UNKNOWN_COMMAND},
      {"short record", Packet(WQX_CMD_REQ_FILE_READ, Bytes(10, 1)), PHONE_ERR_MALFORMED},
      {"long record", Packet(WQX_CMD_REQ_FILE_DELETE, Bytes(200, 1)), PHONE_ERR_MALFORMED},
      {"payload on a bare command", Packet(WQX_CMD_REQ_WQX_RESET, Bytes(6, 0)), PHONE_ERR_MALFORMED},
      {"len beyond what came", WithLen(Packet(WQX_CMD_REQ_GET_FILE_LIST), 0xFFFFFFFFu), PHONE_ERR_MALFORMED},
      {"name without its zero", Packet(WQX_CMD_REQ_FILE_READ, Bytes(kFileEntrySize, 'a')), PHONE_ERR_MALFORMED},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(host_.Send(c.packet));
    EXPECT_EQ(Next(), ErrorAnswer(c.code));
    // Runs after every case on the same connection, so a leftover byte from one case is noticed
    // before the next begins.
    EXPECT_EQ(Ask(WQX_CMD_REQ_WQX_RESET), Answer(WQX_CMD_RSP_WQX_RESET));
  }
}

TEST_F(PhoneCommands, RequestsSplitOverMessagesAreJoined) {
  Start();
  Bytes packet = Packet(WQX_CMD_REQ_GET_FREE_MEM_SIZE, Entry(""));
  // The first cut, at 3, falls inside the header's length field, and the second, at 40, inside the
  // record. The phone has to wait both for a full header and for a full payload.
  ASSERT_TRUE(host_.Send(Bytes(packet.begin(), packet.begin() + 3)));
  ASSERT_TRUE(host_.Send(Bytes(packet.begin() + 3, packet.begin() + 40)));
  // The request is still incomplete here, so neither an answer nor an error may have been sent.
  ASSERT_TRUE(Quiet());
  ASSERT_TRUE(host_.Send(Bytes(packet.begin() + 40, packet.end())));
  // Six header bytes and a four-byte size. The size depends on the disk, so only the length is
  // compared.
  EXPECT_EQ(Next().size(), 10u);
}

// A request that stays short is refused once its rest is overdue, and not
// joined with what the host sends next.
TEST_F(PhoneCommands, RefusesARequestWhoseRestDoesNotCome) {
  // Shortens the time limits so that the overdue rest is noticed quickly. The divisor is not part
  // of the phone's options and outlasts the phone, which is why it is set back to 1 at the end.
  SetTimeLimitDivisor(10);
  Start();
  Bytes packet = Packet(WQX_CMD_REQ_FILE_READ, Entry("x"));
  // One cut leaves the header incomplete, the other the record.
  for (size_t cut : {size_t{3}, size_t{40}}) {
    ASSERT_TRUE(host_.Send(Bytes(packet.begin(), packet.begin() + cut)));
    EXPECT_EQ(Next(), ErrorAnswer(PHONE_ERR_MALFORMED));
    EXPECT_EQ(Ask(WQX_CMD_REQ_WQX_RESET), Answer(WQX_CMD_RSP_WQX_RESET));
  }
  SetTimeLimitDivisor(1);
}

TEST_F(PhoneCommands, DeletesAndRenamesFiles) {
  Start();
  Put("a.txt", "alpha");
  Put("b.txt", "beta");
  Put("dir/c.txt", "gamma");

  EXPECT_EQ(Ask(WQX_CMD_REQ_FILE_RENAME, Rename("a.txt", "dir/a2.txt")), Answer(WQX_CMD_RSP_FILE_RENAME));
  EXPECT_EQ(Get("dir/a2.txt"), "alpha");
  EXPECT_FALSE(Exists("a.txt"));
  // Renaming onto an existing file is refused and the target keeps its content, unlike POSIX
  // rename, which would replace it.
  EXPECT_EQ(Ask(WQX_CMD_REQ_FILE_RENAME, Rename("b.txt", "dir/c.txt")), ErrorAnswer(PHONE_ERR_EXISTS));
  EXPECT_EQ(Get("dir/c.txt"), "gamma");
  EXPECT_EQ(Ask(WQX_CMD_REQ_FILE_RENAME, Rename("nothing", "x")), ErrorAnswer(PHONE_ERR_NOT_FOUND));
  // Folders are renamed by the same command, and their contents move with them.
  EXPECT_EQ(Ask(WQX_CMD_REQ_FILE_RENAME, Rename("dir", "dir2")), Answer(WQX_CMD_RSP_FILE_RENAME));
  EXPECT_EQ(Get("dir2/c.txt"), "gamma");

  EXPECT_EQ(Ask(WQX_CMD_REQ_FILE_DELETE, Entry("b.txt")), Answer(WQX_CMD_RSP_FILE_DELETE));
  EXPECT_FALSE(Exists("b.txt"));
  EXPECT_EQ(Ask(WQX_CMD_REQ_FILE_DELETE, Entry("b.txt")), ErrorAnswer(PHONE_ERR_NOT_FOUND));
  // The error tells the cases apart: the path is a folder, its parent is missing, a file stands
  // where a folder is needed, or the path is empty and so names no entry.
  EXPECT_EQ(Ask(WQX_CMD_REQ_FILE_DELETE, Entry("dir2")), ErrorAnswer(PHONE_ERR_NOT_A_FILE));
  EXPECT_EQ(Ask(WQX_CMD_REQ_FILE_DELETE, Entry("nowhere/x")), ErrorAnswer(PHONE_ERR_NOT_FOUND));
  EXPECT_EQ(Ask(WQX_CMD_REQ_FILE_DELETE, Entry("dir2/c.txt/x")), ErrorAnswer(PHONE_ERR_NOT_A_FOLDER));
  EXPECT_EQ(Ask(WQX_CMD_REQ_FILE_DELETE, Entry("")), ErrorAnswer(PHONE_ERR_BAD_PATH));
}

TEST_F(PhoneCommands, MakesAndRemovesFolders) {
  Start();
  EXPECT_EQ(Ask(WQX_CMD_REQ_MAKE_DIR, FolderRecord("new")), Answer(54));
  EXPECT_EQ(Names(), std::vector<std::string>{"new"});
  EXPECT_EQ(Ask(WQX_CMD_REQ_MAKE_DIR, FolderRecord("new")), ErrorAnswer(PHONE_ERR_EXISTS));
  // Missing parents are not created: "a" does not exist, so "a/b" fails.
  EXPECT_EQ(Ask(WQX_CMD_REQ_MAKE_DIR, FolderRecord("a/b")), ErrorAnswer(PHONE_ERR_NOT_FOUND));
  // 128 bytes is the longest name accepted; the 129 announced further down is one too many.
  EXPECT_EQ(Ask(WQX_CMD_REQ_MAKE_DIR, FolderRecord(std::string(128, 'n'))), Answer(54));

  // The name has three bytes but the field says 2.
  Bytes disagreeing = FolderRecord("abc");
  PutU32(disagreeing.data() + kFileEntrySizeField, 2);
  EXPECT_EQ(Ask(WQX_CMD_REQ_MAKE_DIR, disagreeing), ErrorAnswer(PHONE_ERR_MALFORMED));
  // The field says 129, which also disagrees with the three-byte name, yet the answer is the
  // length error: the limit is applied before the comparison.
  Bytes tooLong = FolderRecord("abc");
  PutU32(tooLong.data() + kFileEntrySizeField, 129);
  EXPECT_EQ(Ask(WQX_CMD_REQ_MAKE_DIR, tooLong), ErrorAnswer(PHONE_ERR_NAME_TOO_LONG));

  Put("new/f", "x");
  // Deleting a folder never takes its contents along. It succeeds below only after the file has
  // been deleted.
  EXPECT_EQ(Ask(WQX_CMD_REQ_DELETE_DIR, FolderRecord("new")), ErrorAnswer(PHONE_ERR_NOT_EMPTY));
  EXPECT_EQ(Ask(WQX_CMD_REQ_DELETE_DIR, FolderRecord("new/f")), ErrorAnswer(PHONE_ERR_NOT_A_FOLDER));
  EXPECT_EQ(Ask(WQX_CMD_REQ_FILE_DELETE, Entry("new/f")), Answer(WQX_CMD_RSP_FILE_DELETE));
  EXPECT_EQ(Ask(WQX_CMD_REQ_DELETE_DIR, FolderRecord("new")), Answer(56));
  EXPECT_EQ(Ask(WQX_CMD_REQ_DELETE_DIR, FolderRecord("new")), ErrorAnswer(PHONE_ERR_NOT_FOUND));
  EXPECT_EQ(Ask(WQX_CMD_REQ_DELETE_DIR, FolderRecord("")), ErrorAnswer(PHONE_ERR_BAD_PATH));
  // Only the long name is left, so none of the refused requests created anything.
  EXPECT_EQ(Names(), std::vector<std::string>{std::string(128, 'n')});
}

TEST_F(PhoneCommands, ReportsTheRealFreeSpaceOfTheServedFolder) {
  Start();
  Put("f", "x");
  struct statvfs info;
  ASSERT_EQ(statvfs(root_.Path().c_str(), &info), 0);
  // The answer has four bytes for the size, so larger values are capped: 10 GiB free is reported
  // as 4294967295. Widening to 64 bits before multiplying keeps the product from overflowing
  // first.
  uint64_t expected = std::min<uint64_t>(uint64_t{info.f_bavail} * info.f_frsize, 0xFFFFFFFFu);
  // The empty path means the served folder itself; a file's path is accepted as well.
  for (const char *path : {"", "f"}) {
    Bytes answer = Ask(WQX_CMD_REQ_GET_FREE_MEM_SIZE, Entry(path));
    ASSERT_EQ(answer.size(), 10u);
    EXPECT_EQ(GetU16(answer.data()), 43);
    // Other programs use the same file system meanwhile.
    EXPECT_NEAR(static_cast<double>(GetU32(answer.data() + 6)), static_cast<double>(expected), 256.0 * 1024 * 1024);
  }
  EXPECT_EQ(Ask(WQX_CMD_REQ_GET_FREE_MEM_SIZE, Entry("missing")), ErrorAnswer(PHONE_ERR_NOT_FOUND));
}

TEST_F(PhoneCommands, ReportsAConfiguredFreeSizeForPathsItWouldAnswerAnyway) {
  PhoneOptions options = Options();
  options.freeSize = 123456;
  Start(options);
  Put("f", "x");
  // The link's target is relative to the link, so it leads to the served file "f". It is refused
  // all the same.
  std::filesystem::create_symlink("f", Served("link"));
  // The configured size replaces only the number reported. Paths are still checked, so a missing
  // one, a link or one that climbs out with ".." gets its usual error.
  struct Case {
    const char *path;
    Bytes answer;
  } cases[] = {
      {"", Answer(43, U32(123456))},
      {"f", Answer(43, U32(123456))},
      {"missing", ErrorAnswer(PHONE_ERR_NOT_FOUND)},
      {"missing/f", ErrorAnswer(PHONE_ERR_NOT_FOUND)},
      {"link", ErrorAnswer(PHONE_ERR_BAD_PATH)},
      {"../f", ErrorAnswer(PHONE_ERR_BAD_PATH)},
  };
  for (const Case &c : cases) EXPECT_EQ(Ask(WQX_CMD_REQ_GET_FREE_MEM_SIZE, Entry(c.path)), c.answer) << c.path;
}

} // namespace
} // namespace wqxtest
