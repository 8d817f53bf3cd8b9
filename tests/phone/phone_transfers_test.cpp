// The streamed flows as a host sees them on the wire: listing, SV1 and SV2
// reads with their flow control and stops, writes with their resumes, end
// and stop; and the served folder afterwards.
#include "protocol/device_errors.h"
#include "protocol/wire.h"
#include "tests/phone/phone_fixture.h"

using namespace wqx;
using namespace wqx::phone;

namespace wqxtest {
namespace {

Bytes Data(const std::string &text) { return Bytes(text.begin(), text.end()); }
// The marker makes a block one byte longer than its data, so 512 bytes of file are 513 on the
// wire.
Bytes Block(const std::string &text) { return Concat(Bytes{0x00}, Data(text)); }

class PhoneTransfers : public PhoneFixture {
protected:
  // tx bounds the file data in each block the phone sends, rx the data in each chunk it takes.
  // Neither counts the marker byte.
  PhoneOptions Sv2(uint32_t tx, uint32_t rx) const {
    PhoneOptions options = Options();
    options.tx = tx;
    options.rx = rx;
    return options;
  }
  // One buffer length serves both directions under SV1: it cuts the reads and the chunks of
  // writes.
  PhoneOptions Sv1(uint32_t bufferLength) const {
    PhoneOptions options = Options();
    options.solutionVersion = 1;
    options.bufferLength = bufferLength;
    return options;
  }

  // FILE_READ answered with the file's size, then the go-ahead.
  void OpenRead(const std::string &path, uint32_t size) {
    Bytes entry = Entry(path, size);
    EXPECT_EQ(Ask(WQX_CMD_REQ_FILE_READ, Entry(path)), Answer(WQX_CMD_REQ_FILE_READ + 1, entry));
    // A failed assertion in a helper leaves only the helper; the calling test goes on and fails at
    // its next wait.
    ASSERT_TRUE(host_.SendRequest(WQX_CMD_TRANSFER_START));
  }
  // Shows two things at once: the phone has left the transfer and takes requests again, and no
  // stray message was queued, because that would be read in place of the reset's answer.
  void ExpectServing() { EXPECT_EQ(Ask(WQX_CMD_REQ_WQX_RESET), Answer(WQX_CMD_RSP_WQX_RESET)); }

  // FILE_WRITE of size bytes, accepted.
  void OpenWrite(const std::string &path, uint32_t size) {
    // An accepted write is answered with the go-ahead itself, not with the request's number plus
    // one as a read is.
    EXPECT_EQ(Ask(WQX_CMD_REQ_FILE_WRITE, Entry(path, size)), Answer(WQX_CMD_TRANSFER_START));
  }
  // One chunk: marker 0 and the data, in messages of at most 65,536 bytes as
  // the library's link writes them.
  void SendChunk(const std::string &data) {
    Bytes chunk = Block(data);
    // 100,000 bytes of data make a chunk of 100,001, sent as messages of 65,536 and 34,465. Only
    // the first message carries the marker.
    for (size_t at = 0; at < chunk.size(); at += 65536)
      ASSERT_TRUE(host_.Send(Bytes(chunk.begin() + at, chunk.begin() + std::min(chunk.size(), at + 65536))));
  }
};

TEST_F(PhoneTransfers, ListsAFolderAfterTheGoAhead) {
  PhoneOptions options = Options();
  // 300 is no multiple of the 141-byte record, so records are split across messages and the host
  // has to join them.
  options.listingPiece = 300;
  Start(options);
  Put("music/b.mp3", std::string(1234, 'b'));
  Put("music/a.txt", "aa");
  Put("music/sub/x", "x");

  // The count covers ".", "..", a.txt, b.mp3 and sub. The file inside sub is not counted, as a
  // listing does not descend.
  EXPECT_EQ(Ask(WQX_CMD_REQ_GET_FILE_LIST, Entry("music")), Answer(37, Bytes{5, 0}));
  ASSERT_TRUE(Quiet()); // nothing before the go-ahead
  ASSERT_TRUE(host_.SendRequest(WQX_CMD_TRANSFER_START));
  std::vector<size_t> pieces;
  Bytes stream;
  while (stream.size() < 5 * kFileEntrySize) {
    Bytes piece = Next();
    // Without this stop a phone that fell silent would keep the loop running for ever.
    ASSERT_FALSE(piece.empty());
    pieces.push_back(piece.size());
    stream = Concat(stream, piece);
  }
  // Five records of 141 bytes are 705 bytes: two full pieces and a rest of 105.
  EXPECT_EQ(pieces, (std::vector<size_t>{300, 300, 105}));
  struct Expected {
    std::string name;
    uint32_t size;
    uint8_t folder;
  } expected[] = {{"music/.", 0, 1}, {"music/..", 0, 1}, {"music/a.txt", 2, 0}, {"music/b.mp3", 1234, 0},
                  {"music/sub", 0, 1}};
  // The records come in name order although b.mp3 was created before a.txt.
  for (size_t i = 0; i < 5; ++i) {
    Bytes record(stream.begin() + i * kFileEntrySize, stream.begin() + (i + 1) * kFileEntrySize);
    Bytes want = Entry(expected[i].name, expected[i].size);
    // Byte 133 marks a folder. Whole records are compared, so the bytes that carry nothing must be
    // zero too.
    want[133] = expected[i].folder;
    EXPECT_EQ(record, want) << expected[i].name;
  }
  ASSERT_TRUE(host_.SendRequest(WQX_CMD_TRANSFER_END));
  ExpectServing();
}

TEST_F(PhoneTransfers, ListsTheTopFolderAndAnswersTheOtherListing) {
  Start();
  Put("f", "");
  // This listing has its own answer number, 58 in place of 37, but its records are the same in
  // form.
  EXPECT_EQ(Ask(WQX_CMD_REQ_GET_UI_FILE_LIST, Entry("")), Answer(58, Bytes{3, 0}));
  ASSERT_TRUE(host_.SendRequest(WQX_CMD_TRANSFER_START));
  Bytes stream = host_.ReceiveBytes(3 * kFileEntrySize);
  ASSERT_EQ(stream.size(), 3 * kFileEntrySize);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(&stream[2 * kFileEntrySize])), "/f");
  // A host that goes on without the end packet is served all the same.
  ExpectServing();

  EXPECT_EQ(Ask(WQX_CMD_REQ_GET_FILE_LIST, Entry("f")), ErrorAnswer(PHONE_ERR_NOT_A_FOLDER));
  EXPECT_EQ(Ask(WQX_CMD_REQ_GET_FILE_LIST, Entry("none")), ErrorAnswer(PHONE_ERR_NOT_FOUND));
  // A listing whose go-ahead never comes ends with the next request.
  EXPECT_EQ(Ask(WQX_CMD_REQ_GET_FILE_LIST, Entry(".")), Answer(37, Bytes{3, 0}));
  ExpectServing();
}

TEST_F(PhoneTransfers, Sv2ReadSendsEachBlockAfterAResume) {
  Start(Sv2(512, 512));
  std::string file = Pattern(1000);
  Put("dir/f.bin", file);
  OpenRead("dir/f.bin", 1000);
  // The 1000 bytes go out as 512 and 488, each behind its marker.
  EXPECT_EQ(Next(), Block(file.substr(0, 512)));
  EXPECT_TRUE(Quiet()); // the next block waits for the host's resume
  ASSERT_TRUE(host_.SendRequest(WQX_CMD_RESUME));
  EXPECT_EQ(Next(), Block(file.substr(512)));
  // The last block is followed by the end packet, not by another resume.
  ASSERT_TRUE(host_.SendRequest(WQX_CMD_TRANSFER_END));
  ExpectServing();
  EXPECT_GE(phone_->Stats().turnarounds.load(), 1u);
}

// A block is sent for an empty file too, holding the marker alone. A size that is an exact
// multiple of 512 gets no empty block at its end: 1024 gives two blocks, 1025 a third with one
// byte of data.
TEST_F(PhoneTransfers, Sv2ReadBlockBoundaries) {
  Start(Sv2(512, 512));
  struct Case {
    size_t size;
    std::vector<size_t> blocks;
  } cases[] = {{0, {1}}, {1, {2}}, {512, {513}}, {513, {513, 2}}, {1024, {513, 513}}, {1025, {513, 513, 2}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.size);
    std::string file = Pattern(c.size, static_cast<unsigned>(c.size));
    Put("f", file);
    OpenRead("f", static_cast<uint32_t>(c.size));
    std::string received;
    for (size_t i = 0; i < c.blocks.size(); ++i) {
      // The go-ahead already released the first block, so only the later ones need a resume.
      if (i > 0) {
        ASSERT_TRUE(host_.SendRequest(WQX_CMD_RESUME));
      }
      Bytes block = Next();
      ASSERT_EQ(block.size(), c.blocks[i]);
      EXPECT_EQ(block[0], 0x00);
      received.append(block.begin() + 1, block.end());
    }
    EXPECT_EQ(received, file);
    ASSERT_TRUE(host_.SendRequest(WQX_CMD_TRANSFER_END));
    ExpectServing();
  }
}

// SV1 data has no marker byte and needs no resume: 1000 bytes arrive as bare transfers of 400, 400
// and 200.
TEST_F(PhoneTransfers, Sv1ReadStreamsTheFileWithoutFlowControl) {
  Start(Sv1(400));
  std::string file = Pattern(1000);
  Put("f", file);
  OpenRead("f", 1000);
  std::vector<size_t> transfers;
  std::string received;
  while (received.size() < file.size()) {
    Bytes transfer = Next();
    ASSERT_FALSE(transfer.empty());
    transfers.push_back(transfer.size());
    received.append(transfer.begin(), transfer.end());
  }
  EXPECT_EQ(transfers, (std::vector<size_t>{400, 400, 200}));
  EXPECT_EQ(received, file);
  ASSERT_TRUE(host_.SendRequest(WQX_CMD_TRANSFER_END));
  ExpectServing();
}

TEST_F(PhoneTransfers, SendsTransfersOf256KiB) {
  // 262,143 bytes of data and the marker fill exactly 262,144. The ten bytes left over come as a
  // block of 11.
  Start(Sv2(262143, 65536));
  std::string file = Pattern(262143 + 10);
  Put("big", file);
  OpenRead("big", static_cast<uint32_t>(file.size()));
  EXPECT_EQ(Next().size(), 262144u);
  ASSERT_TRUE(host_.SendRequest(WQX_CMD_RESUME));
  EXPECT_EQ(Next().size(), 11u);
}

TEST_F(PhoneTransfers, ReadRefusals) {
  Start();
  Put("dir/f", "x");
  EXPECT_EQ(Ask(WQX_CMD_REQ_FILE_READ, Entry("missing")), ErrorAnswer(PHONE_ERR_NOT_FOUND));
  EXPECT_EQ(Ask(WQX_CMD_REQ_FILE_READ, Entry("dir")), ErrorAnswer(PHONE_ERR_NOT_A_FILE));
  // The empty text names the served folder itself, which is refused as a path before the question
  // of file or folder arises.
  EXPECT_EQ(Ask(WQX_CMD_REQ_FILE_READ, Entry("")), ErrorAnswer(PHONE_ERR_BAD_PATH));
}

// The stop is answered with 45, and nothing follows it.
TEST_F(PhoneTransfers, HostStopsAnSv2Read) {
  // 5000 bytes need ten blocks, so the stop after the first one falls well inside the file.
  Start(Sv2(512, 512));
  Put("f", Pattern(5000));
  OpenRead("f", 5000);
  ASSERT_EQ(Next().size(), 513u);
  // The stop is sent where a resume is due, while the phone holds back its next block.
  ASSERT_TRUE(host_.SendRequest(WQX_CMD_REQ_STOP));
  EXPECT_EQ(Next(), Answer(WQX_CMD_RSP_STOP));
  EXPECT_TRUE(Quiet());
  ExpectServing();

  // A stop before the go-ahead.
  EXPECT_EQ(Ask(WQX_CMD_REQ_FILE_READ, Entry("f")).size(), 147u);
  // Here the phone has answered the read but sent no data yet.
  EXPECT_EQ(Ask(WQX_CMD_REQ_STOP), Answer(WQX_CMD_RSP_STOP));
  ExpectServing();
}

TEST_F(PhoneTransfers, HostStopsAnSv1StreamAndTheStopAnswerComesLast) {
  Start(Sv1(4096));
  // The file has to be far larger than what can wait in the socket buffers, or the phone could
  // finish sending before it sees the stop.
  Put("f", Pattern(64u << 20));
  OpenRead("f", 64u << 20);
  ASSERT_FALSE(Next().empty());
  ASSERT_TRUE(host_.SendRequest(WQX_CMD_REQ_STOP));
  Bytes last;
  size_t received = 0;
  // Data sent before the phone saw the stop is still queued ahead of the answer, so everything is
  // drained and only the last message is kept.
  for (Bytes message = Next(); !message.empty(); message = Next(300)) {
    last = message;
    received += message.size();
  }
  EXPECT_EQ(last, Answer(WQX_CMD_RSP_STOP));
  // Shows that the stream was really cut short and did not just run to its end before the answer.
  EXPECT_LT(received, size_t{64} << 20);
  ExpectServing();
}

TEST_F(PhoneTransfers, Sv2WriteResumesAfterEachChunkButTheLast) {
  Start(Sv2(4096, 512));
  // Makes the folder exist, since a write into a missing folder is refused.
  Put("dir/old", "");
  std::string file = Pattern(1000);
  OpenWrite("dir/new.bin", 1000);
  SendChunk(file.substr(0, 512));
  EXPECT_EQ(Next(), Answer(WQX_CMD_RESUME));
  EXPECT_FALSE(Exists("dir/new.bin")); // written only when complete
  // The remaining 488 bytes complete the announced size, so the answer is the end and not another
  // resume.
  SendChunk(file.substr(512));
  EXPECT_EQ(Next(), Answer(WQX_CMD_TRANSFER_END));
  EXPECT_EQ(Get("dir/new.bin"), file);
  // No partial file may stay beside the finished one.
  EXPECT_EQ(Names("dir"), (std::vector<std::string>{"new.bin", "old"}));
  EXPECT_EQ(phone_->Stats().turnarounds.load(), 1u);
}

TEST_F(PhoneTransfers, WriteChunkLengths) {
  struct Case {
    const char *what;
    PhoneOptions options;
    size_t size;
    std::vector<size_t> chunks;
  } cases[] = {
      {"SV1 chunks of the buffer length", Sv1(300), 700, {300, 300, 100}},
      {"SV2 chunks of Rx over several messages", Sv2(512, 100000), 250000, {100000, 100000, 50000}},
      {"one chunk", Sv2(512, 512), 512, {512}},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The running phone has to go before the next one starts, because both take the same name and
    // a live phone's name is refused to a second.
    host_.Close();
    phone_.reset();
    Start(c.options);
    std::string file = Pattern(c.size, 7);
    OpenWrite("f", static_cast<uint32_t>(c.size));
    size_t at = 0;
    for (size_t i = 0; i < c.chunks.size(); ++i) {
      SendChunk(file.substr(at, c.chunks[i]));
      at += c.chunks[i];
      bool last = i + 1 == c.chunks.size();
      // The announced size decides the answer: at 700 bytes in chunks of 300, the totals 300 and
      // 600 are resumed and 700 ends the write.
      EXPECT_EQ(Next(), Answer(last ? WQX_CMD_TRANSFER_END : WQX_CMD_RESUME));
    }
    EXPECT_EQ(Get("f"), file);
  }
}

TEST_F(PhoneTransfers, WritesAnEmptyFileAndReplacesAnExistingOne) {
  Start();
  OpenWrite("empty", 0);
  // With no bytes due there is no chunk to wait for, so the end follows the go-ahead directly.
  EXPECT_EQ(Next(), Answer(WQX_CMD_TRANSFER_END));
  EXPECT_EQ(Get("empty"), "");

  Put("f", "an older and longer content");
  OpenWrite("f", 3);
  SendChunk("new");
  EXPECT_EQ(Next(), Answer(WQX_CMD_TRANSFER_END));
  // The older content is longer, so a write over it in place would leave its tail behind "new".
  EXPECT_EQ(Get("f"), "new");
}

TEST_F(PhoneTransfers, HostStopsAWriteAndNothingIsWritten) {
  Start(Sv2(512, 512));
  Put("f", "before");
  OpenWrite("f", 2000);
  SendChunk(Pattern(512));
  ASSERT_EQ(Next(), Answer(WQX_CMD_RESUME));
  // A lone 0xFF where a chunk's marker 0 is expected stops the write.
  ASSERT_TRUE(host_.Send(Bytes{0xFF}));
  EXPECT_EQ(Next(), Answer(WQX_CMD_RSP_STOP));
  EXPECT_TRUE(Quiet());
  EXPECT_EQ(Get("f"), "before");
  // Neither the old content nor the folder shows any trace of the 512 bytes already taken.
  EXPECT_EQ(Names(), std::vector<std::string>{"f"});
  ExpectServing();
}

TEST_F(PhoneTransfers, AWriteLeftUnfinishedWritesNothing) {
  Start(Sv2(512, 512));
  // A request where a chunk is due: the write ends and the request is served.
  OpenWrite("a", 1000);
  ExpectServing();
  EXPECT_EQ(Names(), std::vector<std::string>{});

  // The host goes away in the middle of a chunk.
  OpenWrite("b", 1000);
  // 101 bytes of the 513 that the chunk needs, so the phone is still waiting for the rest when the
  // host closes.
  ASSERT_TRUE(host_.Send(Block(Pattern(100))));
  host_.Close();
  ASSERT_TRUE(host_.Connect(phone_->DevicePath()));
  ExpectServing();
  EXPECT_EQ(Names(), std::vector<std::string>{});
}

TEST_F(PhoneTransfers, WriteRefusals) {
  PhoneOptions options = Options();
  // 11 is the smallest size that no longer fits into 10.
  options.freeSize = 10;
  Start(options);
  Put("dir/x", "");
  EXPECT_EQ(Ask(WQX_CMD_REQ_FILE_WRITE, Entry("f", 11)), ErrorAnswer(PHONE_ERR_NO_SPACE));
  EXPECT_EQ(Ask(WQX_CMD_REQ_FILE_WRITE, Entry("dir", 1)), ErrorAnswer(PHONE_ERR_NOT_A_FILE));
  EXPECT_EQ(Ask(WQX_CMD_REQ_FILE_WRITE, Entry("none/f", 1)), ErrorAnswer(PHONE_ERR_NOT_FOUND));
  // dir/x is a file, so it cannot be the parent of f. A parent that is missing altogether gets the
  // other code, as above.
  EXPECT_EQ(Ask(WQX_CMD_REQ_FILE_WRITE, Entry("dir/x/f", 1)), ErrorAnswer(PHONE_ERR_NOT_A_FOLDER));
  EXPECT_EQ(Names(), std::vector<std::string>{"dir"});
  EXPECT_EQ(Names("dir"), std::vector<std::string>{"x"});
}

} // namespace
} // namespace wqxtest
