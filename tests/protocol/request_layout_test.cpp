// How requests are laid out in TxBuffer before they are written.
#include "protocol/digest.h"
#include "protocol/request_engine.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace wqx {
namespace {

using Bytes = std::vector<uint8_t>;

class RequestLayoutTest : public ::testing::Test {
protected:
  // A TxBuffer without storage gives an empty vector, so the tests can compare contents without
  // handling null.
  Bytes Tx() const {
    const TByteBuffer &tx = client->TxBuffer;
    return tx.Data() == nullptr ? Bytes{} : Bytes(tx.Data(), tx.Data() + tx.Length());
  }

  std::unique_ptr<TRequestEngine> client = std::make_unique<TRequestEngine>();
};

TEST_F(RequestLayoutTest, SetCmdStartsABareHeaderAndClearsTheLastError) {
  client->LastError = 263;
  client->SetCmd(WQX_CMD_REQ_WQX_RESET);
  EXPECT_EQ(Tx(), (Bytes{5, 0, 0, 0, 0, 0}));
  EXPECT_EQ(client->LastError, 0);
}

TEST_F(RequestLayoutTest, AppendDataRaisesLenByEachPayload) {
  Bytes record(kFileEntrySize, 0xAB);
  client->SetCmd(WQX_CMD_REQ_GET_FILE_LIST);
  client->AppendData(record.data(), kFileEntrySize);
  // 6 header bytes and one record of 141 make 147. The second record brings 6 + 282 = 288, so len
  // is a running sum and not the size of the last payload.
  ASSERT_EQ(Tx().size(), 147u);
  EXPECT_EQ(ReadHeader(Tx().data()).len, 141u);
  client->AppendData(record.data(), kFileEntrySize);
  EXPECT_EQ(Tx().size(), 288u);
  EXPECT_EQ(ReadHeader(Tx().data()).cmd, WQX_CMD_REQ_GET_FILE_LIST);
  EXPECT_EQ(ReadHeader(Tx().data()).len, 282u);
}

TEST_F(RequestLayoutTest, AppendDataWithoutSetCmdDropsTheBytes) {
  uint8_t payload[4] = {1, 2, 3, 4};
  client->AppendData(payload, sizeof payload);
  // AppendData on a new engine leaves the buffer without storage; it does not start a packet that
  // would have no header.
  EXPECT_EQ(client->TxBuffer.Data(), nullptr);
}

TEST_F(RequestLayoutTest, UnsignedWhileDigestModeIsOff) {
  client->SetCmd(WQX_CMD_REQ_BATT_REVEL);
  // DigestOn is false in a new engine, so SignPacket leaves the 6 bytes as they are.
  client->SignPacket();
  EXPECT_EQ(Tx(), (Bytes{51, 0, 0, 0, 0, 0}));
}

// A signed GET_FILE_LIST: header with len 141, AuthBlock at 6..29, record at 30..170.
TEST_F(RequestLayoutTest, SignedFileListIs171Bytes) {
  Bytes record(kFileEntrySize, 0);
  record[0] = 'A';
  client->DigestOn = true;
  client->DigestKey = 0x01020304u;
  client->SetCmd(WQX_CMD_REQ_GET_FILE_LIST);
  client->AppendData(record.data(), kFileEntrySize);
  // Comes after the last AppendData because the block is built from the finished header. The
  // record moves back by 24 bytes, while len stays 141 and does not count the block: 6 + 24 + 141
  // = 171.
  client->SignPacket();
  Bytes tx = Tx();
  ASSERT_EQ(tx.size(), 171u);
  const Bytes header = {0x24, 0x00, 0x8D, 0x00, 0x00, 0x00};
  EXPECT_EQ(Bytes(tx.begin(), tx.begin() + 6), header);
  std::array<uint8_t, 30> block = BuildAuthBlock(header.data(), 0x01020304u);
  // The first 6 bytes of the built block repeat the header, which the packet already has, so just
  // bytes 6 to 29 are compared.
  EXPECT_EQ(Bytes(tx.begin() + 6, tx.begin() + 30), Bytes(block.begin() + 6, block.end()));
  EXPECT_EQ(Bytes(tx.begin() + 26, tx.begin() + 30), (Bytes{0x0F, 0x0E, 0x05, 0x0E}));
  EXPECT_EQ(Bytes(tx.begin() + 30, tx.end()), record);
}

TEST_F(RequestLayoutTest, HeaderOnlyRequestsAreSignedToo) {
  client->DigestOn = true;
  client->DigestKey = 7;
  client->SetCmd(WQX_CMD_REQ_GET_DIGEST_KEY);
  client->SignPacket();
  Bytes tx = Tx();
  ASSERT_EQ(tx.size(), 30u);
  EXPECT_EQ(ReadHeader(tx.data()).len, 0u);
  // The key 7 has no part in these four bytes; they follow from the header.
  EXPECT_EQ(Bytes(tx.begin() + 26, tx.end()), (Bytes{0x0C, 0x0E, 0x06, 0x0C}));
}

} // namespace
} // namespace wqx
