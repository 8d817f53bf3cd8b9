// Path confinement: every path is resolved inside the served folder, a
// leading separator naming the folder itself; paths that would leave it,
// through "..", a drive part or a link, are refused and never followed.
#include "protocol/device_errors.h"
#include "phone/phone_path.h"
#include "protocol/wire.h"
#include "tests/phone/phone_fixture.h"

#include <cstring>
#include <filesystem>
#include <fstream>

using namespace wqx;
using namespace wqx::phone;

namespace wqxtest {
namespace {

// A "..", taken after a part, removes that part, and one with no part left to remove refuses the
// whole text. So "a/../../b" is refused though its last part alone would be harmless: a gives one
// part, the first ".." leaves none, the second has nothing to take.
TEST(PhonePath, TakesPathsApart) {
  struct Case {
    const char *text;
    // An empty PathParts means the served folder itself and nullopt means refused, so the two must
    // stay distinct. "a/.." and ".." differ in just this way.
    std::optional<PathParts> parts;
  } cases[] = {
      {"", PathParts{}},
      {".", PathParts{}},
      {"a", PathParts{"a"}},
      {"a/b\\c", PathParts{"a", "b", "c"}},
      {"a//b/./", PathParts{"a", "b"}},
      {"a/../b", PathParts{"b"}},
      {"a/b/../..", PathParts{}},
      {"..", std::nullopt},
      {"a/../../b", std::nullopt},
      {"a/..\\..", std::nullopt},
      {"/", PathParts{}},
      {"//", PathParts{}},
      {"/.", PathParts{}},
      {"/etc/passwd", PathParts{"etc", "passwd"}},
      {"\\x", PathParts{"x"}},
      {"\\\\host\\share", PathParts{"host", "share"}},
      {"/a/..", PathParts{}},
      {"/..", std::nullopt},
      {"/../x", std::nullopt},
      {"\\..\\x", std::nullopt},
      {"//a/../..", std::nullopt},
      {"C:/x", std::nullopt},
      {"a/b:c", std::nullopt},
      {"...", PathParts{"..."}},
  };
  for (const Case &c : cases) EXPECT_EQ(ParsePhonePath(c.text), c.parts) << c.text;
}

// Puts three kinds of link into the served folder: to a folder outside, to a file outside, and to
// a file that is itself served. The links are in place before the phone starts.
class PhoneConfinement : public PhoneFixture {
protected:
  void SetUp() override {
    Put("a.txt", "inside");
    Put("dir/b.txt", "below");
    std::filesystem::create_directory(outside_.Path() + "/d");
    std::ofstream(outside_.Path() + "/secret") << "outside";
    std::filesystem::create_directory_symlink(outside_.Path(), Served("out"));
    std::filesystem::create_symlink(outside_.Path() + "/secret", Served("secret-link"));
    // The target is relative and stays inside the folder. The tests expect it to be refused all
    // the same, so the rule is about being a link, not about where it leads.
    std::filesystem::create_symlink("a.txt", Served("inner-link"));
    Start();
  }
  // Holds just d and secret. The refusal test counts these two entries afterwards.
  TempDir outside_;
};

TEST_F(PhoneConfinement, RefusesEveryPathThatLeavesTheFolder) {
  // "dir/../out/secret" stays inside by its text and fails only at the link, while
  // "dir/../../a.txt" fails by its text before any link matters.
  const char *paths[] = {"..", "../x", "a/../../b", "dir/../../a.txt", "/..", "/../a.txt", "\\..\\x", "//dir/../..",
                         "C:\\x", "/C:/x", "out/secret", "/out/secret", "out", "out/d", "secret-link", "/inner-link",
                         "inner-link", "dir/../out/secret"};
  for (const char *path : paths) {
    SCOPED_TRACE(path);
    // Each path is tried as the target itself and, with a suffix, as the parent of a target. The
    // two folder requests carry the text's length in the size field: for "../x" with "/m" added
    // that is 4 + 2 = 6.
    struct Request {
      uint16_t cmd;
      Bytes payload;
    } requests[] = {
        {WQX_CMD_REQ_FILE_READ, Entry(path)},
        {WQX_CMD_REQ_FILE_WRITE, Entry(std::string(path) + "/new", 1)},
        {WQX_CMD_REQ_FILE_WRITE, Entry(path, 1)},
        {WQX_CMD_REQ_FILE_DELETE, Entry(path)},
        {WQX_CMD_REQ_FILE_RENAME, Concat(Entry(path), Entry("moved"))},
        {WQX_CMD_REQ_FILE_RENAME, Concat(Entry("a.txt"), Entry(std::string(path) + "/a.txt"))},
        {WQX_CMD_REQ_GET_FILE_LIST, Entry(path)},
        {WQX_CMD_REQ_MAKE_DIR, Entry(std::string(path) + "/m", static_cast<uint32_t>(std::strlen(path) + 2))},
        {WQX_CMD_REQ_DELETE_DIR, Entry(std::string(path) + "/d", static_cast<uint32_t>(std::strlen(path) + 2))},
        {WQX_CMD_REQ_GET_FREE_MEM_SIZE, Entry(std::string(path) + "/x")},
    };
    for (const Request &r : requests) {
      Bytes answer = Ask(r.cmd, r.payload);
      // Six header bytes and a four-byte code make 10. This must be an assertion that stops the
      // test, since the checks below read up to the tenth byte.
      ASSERT_EQ(answer.size(), 10u) << "request " << r.cmd;
      EXPECT_EQ(GetU16(answer.data()), WQX_CMD_RSP_ERROR) << "request " << r.cmd;
      EXPECT_EQ(GetU32(answer.data() + 6), PHONE_ERR_BAD_PATH) << "request " << r.cmd;
    }
  }
  // Nothing outside changed, nothing inside moved.
  EXPECT_EQ(Get("out/secret"), "outside");
  EXPECT_TRUE(std::filesystem::is_directory(outside_.Path() + "/d"));
  // The default-constructed iterator is the end. A file or folder made through the link "out"
  // would raise the count above 2.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outside_.Path()), {}), 2);
  // A rename that went through would show here as "moved".
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.txt", "dir", "inner-link", "out", "secret-link"}));
  EXPECT_EQ(Get("a.txt"), "inside");
}

TEST_F(PhoneConfinement, LinksAreRefusedAsBadPathsAndNotListed) {
  for (const char *path : {"out/secret", "secret-link", "inner-link", "out"})
    EXPECT_EQ(Ask(WQX_CMD_REQ_FILE_READ, Entry(path)), ErrorAnswer(PHONE_ERR_BAD_PATH)) << path;
  for (const char *path : {"..", "a/../../b", "/../a.txt"})
    EXPECT_EQ(Ask(WQX_CMD_REQ_FILE_READ, Entry(path)), ErrorAnswer(PHONE_ERR_BAD_PATH)) << path;
  // A ".." that stays inside is fine.
  EXPECT_EQ(Ask(WQX_CMD_REQ_FILE_READ, Entry("dir/../a.txt")).size(), 147u);
  ASSERT_TRUE(host_.SendRequest(WQX_CMD_TRANSFER_END));

  // The four entries are ".", "..", a.txt and dir. The three links are left out of the count as
  // well as out of the records.
  EXPECT_EQ(Ask(WQX_CMD_REQ_GET_FILE_LIST, Entry("")), Answer(37, Bytes{4, 0}));
  ASSERT_TRUE(host_.SendRequest(WQX_CMD_TRANSFER_START));
  Bytes stream = host_.ReceiveBytes(4 * kFileEntrySize);
  ASSERT_EQ(stream.size(), 4 * kFileEntrySize);
  // The records for "." and ".." come first, so a.txt is record 2. Names are padded with zeros,
  // which lets them be read as C strings.
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(&stream[2 * kFileEntrySize])), "/a.txt");
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(&stream[3 * kFileEntrySize])), "/dir");
}

// "/" is the top folder: the same entries as ".", and records named after
// the folder text as it was asked for.
TEST_F(PhoneConfinement, ALeadingSeparatorNamesTheTopFolder) {
  EXPECT_EQ(Ask(WQX_CMD_REQ_FILE_READ, Entry("/dir/b.txt")).size(), 147u);
  ASSERT_TRUE(host_.SendRequest(WQX_CMD_TRANSFER_END));
  // The listings are not closed with an end packet; the next request simply ends the one before.
  for (const char *folder : {"/", ".", "//"}) {
    SCOPED_TRACE(folder);
    EXPECT_EQ(Ask(WQX_CMD_REQ_GET_FILE_LIST, Entry(folder)), Answer(37, Bytes{4, 0}));
    ASSERT_TRUE(host_.SendRequest(WQX_CMD_TRANSFER_START));
    Bytes stream = host_.ReceiveBytes(4 * kFileEntrySize);
    ASSERT_EQ(stream.size(), 4 * kFileEntrySize);
    // The folder text is kept unnormalised, with one more separator added: "//" gives "///a.txt"
    // and "." gives "./a.txt".
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&stream[2 * kFileEntrySize])), std::string(folder) + "/a.txt");
  }
  // 5 is the length of "/made".
  EXPECT_EQ(Ask(WQX_CMD_REQ_MAKE_DIR, Entry("/made", 5)), Answer(54));
  EXPECT_TRUE(std::filesystem::is_directory(Served("made")));
  EXPECT_EQ(Ask(WQX_CMD_REQ_FILE_RENAME, Concat(Entry("/a.txt"), Entry("\\made\\a.txt"))), Answer(41));
  EXPECT_EQ(Get("made/a.txt"), "inside");
  EXPECT_EQ(Ask(WQX_CMD_REQ_FILE_DELETE, Entry("/made/a.txt")), Answer(39));
  // The file is deleted first, so the folder is empty when its own removal is asked for.
  EXPECT_EQ(Ask(WQX_CMD_REQ_DELETE_DIR, Entry("/made", 5)), Answer(56));
  // The top folder itself is still no file.
  EXPECT_EQ(Ask(WQX_CMD_REQ_FILE_READ, Entry("/")), ErrorAnswer(PHONE_ERR_BAD_PATH));
  // "/" parses to no parts at all, which counts as a bad path here, not as a folder in the place
  // of a file.
  EXPECT_EQ(Ask(WQX_CMD_REQ_FILE_DELETE, Entry("/")), ErrorAnswer(PHONE_ERR_BAD_PATH));
}

} // namespace
} // namespace wqxtest
