// Each fault option does what it says.
#include "protocol/device_errors.h"
#include "phone/fault_plan.h"
#include "phone/platform/phone_transport.h"
#include "protocol/wire.h"
#include "tests/phone/phone_fixture.h"

#include <filesystem>

using namespace wqx;
using namespace wqx::phone;

namespace wqxtest {
namespace {

// Starts phones with fault options set and checks from the host's side that each fault strikes
// where it should and nowhere else: silence, error answers, split or stray bytes, and unplugs.
// Faults belong to the options, so they are filled in before Start. After an unplug,
// ExpectUnplugged waits for the connection to end and for the phone to report itself unplugged,
// and only then looks for the socket files. A phone comes back through Plug or by itself after
// replugAfterMs, and the host then has to connect anew.
class PhoneFaults_ : public PhoneFixture {
protected:
  // True while either socket is left, so a false result means that both are gone.
  bool SocketsExist() const {
    return std::filesystem::exists(phone_->DevicePath() + "\\10") ||
           std::filesystem::exists(phone_->DevicePath() + "\\11");
  }
  // The phone unplugged: the host's connection ended and the sockets are gone.
  void ExpectUnplugged() {
    EXPECT_TRUE(host_.WaitEnded());
    EXPECT_TRUE(phone_->WaitPlugged(false, std::chrono::seconds(5)));
    EXPECT_FALSE(SocketsExist());
  }
};

TEST_F(PhoneFaults_, SilenceAndErrorAnswersOnCommands) {
  PhoneOptions options = Options();
  // The fields are command, occurrence, code. Occurrence 1 strikes the first request only, 0 every
  // one.
  options.faults.silentOn = {{WQX_CMD_REQ_GET_WQX_INFO, 1, 0}, {WQX_CMD_REQ_BATT_REVEL, 0, 0}};
  // Occurrence comes before code here, the reverse of the --error-on text. Code 0 is answered as
  // PHONE_ERR_INJECTED.
  options.faults.errorOn = {{WQX_CMD_REQ_WQX_RESET, 2, 0x4321}, {WQX_CMD_REQ_GET_BUFFER_INFO, 0, 0}};
  Start(options);
  ASSERT_TRUE(host_.SendRequest(WQX_CMD_REQ_GET_WQX_INFO));
  EXPECT_TRUE(Quiet());
  EXPECT_EQ(Ask(WQX_CMD_REQ_GET_WQX_INFO).size(), 83u); // only the first was silenced
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(host_.SendRequest(WQX_CMD_REQ_BATT_REVEL));
    EXPECT_TRUE(Quiet());
  }
  EXPECT_EQ(Ask(WQX_CMD_REQ_WQX_RESET), Answer(WQX_CMD_RSP_WQX_RESET));
  EXPECT_EQ(Ask(WQX_CMD_REQ_WQX_RESET), ErrorAnswer(0x4321));
  EXPECT_EQ(Ask(WQX_CMD_REQ_WQX_RESET), Answer(WQX_CMD_RSP_WQX_RESET));
  EXPECT_EQ(Ask(WQX_CMD_REQ_GET_BUFFER_INFO), ErrorAnswer(PHONE_ERR_INJECTED));
}

TEST_F(PhoneFaults_, SilenceOnAResumeHoldsTheRead) {
  PhoneOptions options = Options();
  // A read block is one leading byte and up to tx bytes of data, so the 300-byte file goes out in
  // three messages of 101 bytes.
  options.tx = 100;
  options.faults.silentOn = {{WQX_CMD_RESUME, 1, 0}};
  Start(options);
  Put("f", Pattern(300));
  EXPECT_EQ(Ask(WQX_CMD_REQ_FILE_READ, Entry("f")).size(), 147u);
  EXPECT_EQ(Ask(WQX_CMD_TRANSFER_START).size(), 101u);
  ASSERT_TRUE(host_.SendRequest(WQX_CMD_RESUME));
  EXPECT_TRUE(Quiet());
  // The silenced resume did not end the read: a second one brings the next block.
  EXPECT_EQ(Ask(WQX_CMD_RESUME).size(), 101u);
}

TEST_F(PhoneFaults_, AnswersSplitIntoPieces) {
  PhoneOptions options = Options();
  options.faults.splitPiece = 10;
  options.faults.splitOnly = {8};
  Start(options);
  std::vector<size_t> pieces;
  ASSERT_TRUE(host_.SendRequest(WQX_CMD_REQ_GET_WQX_INFO));
  Bytes whole;
  // One message is taken at a time so that the piece sizes can be recorded. An empty one means
  // that nothing came in time and ends the test instead of looping on.
  while (whole.size() < 83) {
    Bytes piece = Next();
    ASSERT_FALSE(piece.empty());
    pieces.push_back(piece.size());
    whole = Concat(whole, piece);
  }
  // 83 bytes in pieces of 10 make eight full pieces and a last one of 3.
  EXPECT_EQ(pieces, (std::vector<size_t>{10, 10, 10, 10, 10, 10, 10, 10, 3}));
  EXPECT_EQ(GetU16(whole.data()), 8);
  EXPECT_EQ(Ask(WQX_CMD_REQ_WQX_RESET), Answer(WQX_CMD_RSP_WQX_RESET)); // other answers whole
}

TEST_F(PhoneFaults_, StrayBytesBeforeAnswers) {
  PhoneOptions options = Options();
  options.faults.strayBytes = {0xDE, 0xAD, 0xBE};
  // The filter goes by the code of the answer, not of the request.
  options.faults.strayOnly = {WQX_CMD_RSP_WQX_RESET};
  Start(options);
  // The stray bytes arrive as a message of their own, so the real answer has to be fetched
  // separately.
  EXPECT_EQ(Ask(WQX_CMD_REQ_WQX_RESET), (Bytes{0xDE, 0xAD, 0xBE}));
  EXPECT_EQ(Next(), Answer(WQX_CMD_RSP_WQX_RESET));
  EXPECT_EQ(Ask(WQX_CMD_REQ_BATT_REVEL).size(), 10u);
}

TEST_F(PhoneFaults_, UnplugsAfterAByteCountAndPlugsInAgain) {
  PhoneOptions options = Options();
  // The limit is 109 bytes: 6 and 83 pass whole, and the second info answer is cut after 20.
  options.faults.unplugAfterBytes = 6 + 83 + 20; // the reset and info answers, 20 bytes of the next
  Start(options);
  EXPECT_EQ(Ask(WQX_CMD_REQ_WQX_RESET).size(), 6u);
  EXPECT_EQ(Ask(WQX_CMD_REQ_GET_WQX_INFO).size(), 83u);
  EXPECT_EQ(Ask(WQX_CMD_REQ_GET_WQX_INFO).size(), 20u);
  ExpectUnplugged();
  EXPECT_FALSE(RawHost().Connect(phone_->DevicePath()));

  phone_->Plug();
  EXPECT_TRUE(SocketsExist());
  ASSERT_TRUE(host_.Connect(phone_->DevicePath()));
  EXPECT_EQ(Ask(WQX_CMD_REQ_GET_WQX_INFO).size(), 83u); // the fault fired once
}

TEST_F(PhoneFaults_, UnplugsAtNamedSteps) {
  struct Case {
    std::string step;
    uint32_t occurrence;
    size_t blocksBefore; // read blocks the host receives before the phone goes
  } cases[] = {{step::kReadData, 3, 2}, {std::to_string(WQX_CMD_RESUME), 1, 1}, {step::kSession, 1, 0}};
  // With read-data, the third block is never sent, so two arrive. With the resume code, the block
  // that follows the transfer start arrives and the first resume unplugs. With session, the phone
  // goes before any request is served.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.step);
    // The cases share the fixture's folders, so the earlier phone has to be gone before the next
    // one starts.
    host_.Close();
    phone_.reset();
    PhoneOptions options = Options();
    options.tx = 10;
    options.faults.unplugAtStep = c.step;
    options.faults.unplugAtOccurrence = c.occurrence;
    Start(options);
    Put("f", Pattern(100));
    size_t blocks = 0;
    // In the session case the phone may already be gone, so a failed send is an expected outcome
    // here and not asserted.
    if (host_.SendRequest(WQX_CMD_REQ_FILE_READ, Entry("f")) && !Next().empty() &&
        host_.SendRequest(WQX_CMD_TRANSFER_START)) {
      // A full block is 1 + 10 bytes. The file holds ten of them, so the loop ends through the
      // fault and not at the end of the file.
      while (Next().size() == 11) {
        ++blocks;
        host_.SendRequest(WQX_CMD_RESUME);
      }
    }
    EXPECT_EQ(blocks, c.blocksBefore);
    ExpectUnplugged();
  }
}

// A host that sees its session end at an unplug and opens again at once
// finds no phone: the phone is gone before the session's pipes close.
TEST_F(PhoneFaults_, AHostThatSeesTheUnplugFindsNoPhone) {
  PhoneOptions options = Options();
  options.faults.unplugAtStep = step::kSession;
  // Worked out from the options because the callback may run before phone_ is set.
  const std::string devicePath = PhoneDevicePath(options.deviceFolder, options.name);
  std::optional<bool> reachable; // at the moment the session's pipes closed
  options.onLog = [&](const std::string &line) {
    // The connection is tried inside the callback, while the phone is ending the session. The log
    // line is compared word for word: if its text changes, reachable stays empty and the ASSERT
    // below fails.
    if (line == "the host session ends") reachable = RawHost().Connect(devicePath);
  };
  Start(options);
  EXPECT_TRUE(host_.WaitEnded());
  EXPECT_TRUE(phone_->WaitPlugged(false, std::chrono::seconds(5)));
  ASSERT_TRUE(reachable.has_value());
  EXPECT_FALSE(*reachable);
}

TEST_F(PhoneFaults_, UnplugsInTheMiddleOfAWriteAndPlugsInAgainByItself) {
  PhoneOptions options = Options();
  options.rx = 10;
  options.faults.unplugAtStep = step::kWriteChunk;
  options.faults.unplugAtOccurrence = 2;
  options.faults.replugAfterMs = 200;
  Start(options);
  // The file is announced with 30 bytes, three chunks of 10, so the second chunk falls in the
  // middle of the write.
  EXPECT_EQ(Ask(WQX_CMD_REQ_FILE_WRITE, Entry("f", 30)), Answer(WQX_CMD_TRANSFER_START));
  ASSERT_TRUE(host_.Send(Concat(Bytes{0}, Bytes(10, 'a'))));
  EXPECT_EQ(Next(), Answer(WQX_CMD_RESUME));
  ASSERT_TRUE(host_.Send(Concat(Bytes{0}, Bytes(10, 'b'))));
  EXPECT_TRUE(host_.WaitEnded());
  EXPECT_TRUE(phone_->WaitPlugged(false, std::chrono::seconds(5)));
  EXPECT_TRUE(phone_->WaitPlugged(true, std::chrono::seconds(5)));
  // The ten bytes already accepted leave no file in the served folder.
  EXPECT_EQ(Names(), std::vector<std::string>{});
  ASSERT_TRUE(host_.Connect(phone_->DevicePath()));
  EXPECT_EQ(Ask(WQX_CMD_REQ_WQX_RESET), Answer(WQX_CMD_RSP_WQX_RESET));
}

TEST(PhoneFaultSteps, NamesAndCodesAreKnown) {
  for (const char *name : {"session", "listing-records", "read-data", "write-chunk", "write-done", "packet-mode",
                           "stop", "32", "65535"})
    EXPECT_TRUE(IsKnownStep(name)) << name;
  // A step is a known name or a decimal code up to 65535. An empty text, a sign or trailing
  // letters as in "3a" do not pass.
  for (const char *name : {"", "reading", "65536", "-1", "3a"}) EXPECT_FALSE(IsKnownStep(name)) << name;
}

} // namespace
} // namespace wqxtest
