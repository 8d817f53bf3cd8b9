/*
 * Speaks the phone's packet protocol over two sockets: requests and file data go out on one,
 * answers and read data come in on the other. Connecting runs the handshake that settles the chunk
 * sizes, which reads and writes then depend on. Incoming bytes gather in rx_, with have_ counting
 * those not yet used. A request has to leave have_ at zero, because the next answer is parsed from
 * the start of rx_ and must match its expected length exactly.
 */
#include "bench/direct_client.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "phone/platform/phone_transport.h"
#include "protocol/wire.h"

namespace wqxbench {
namespace {

using namespace wqx;

constexpr uint32_t kReceiveSize = wqx::kPhoneTransferMax; // the largest message of the phone
constexpr int kReceiveLimitMs = 10000;

[[noreturn]] void Fail(const std::string &what) { throw std::runtime_error("direct client: " + what); }

} // namespace

// The zeroed entry pads a short path; a path that fills the whole name field has no terminating
// zero.
FileEntry EntryFor(const std::string &path, uint32_t size) {
  FileEntry entry{};
  std::memcpy(entry.name, path.data(), std::min<size_t>(path.size(), kFileEntryNameSize));
  entry.size = size;
  return entry;
}

DirectClient::DirectClient(const std::string &devicePath)
    : in_(SeqPacketSocket::Connect(devicePath + "\\10")), out_(SeqPacketSocket::Connect(devicePath + "\\11")),
      rx_(2 * kReceiveSize) {
  // Set before Open, so that a phone silent during the handshake causes an exception and not an
  // endless wait.
  in_.SetReceiveTimeout(kReceiveLimitMs);
  Open();
}

void DirectClient::Open() {
  SendPacket(WQX_CMD_REQ_WQX_RESET);
  Answer(WQX_CMD_RSP_WQX_RESET, kHeaderSize);
  SendPacket(WQX_CMD_REQ_GET_WQX_INFO);
  std::memcpy(&config_, Answer(0, kHeaderSize + kWQXConfigSize), kWQXConfigSize);
  if (config_.SolutionVersion >= 2) {
    SendPacket(WQX_CMD_REQ_GET_BUFFER_INFO);
    std::memcpy(&buffers_, Answer(0, kHeaderSize + kBufferInfoSize), kBufferInfoSize);
  }
  // One byte more than the data, for the marker in front of each chunk.
  chunk_.resize(WriteChunk() + 1);
  // ReadBlocks waits for at most ReadChunk() + 1 bytes, so with this size a largest message still
  // fits behind a partial block and rx_ need not grow during the read.
  rx_.resize(std::max<size_t>(rx_.size(), ReadChunk() + 1 + kReceiveSize));
}

uint32_t DirectClient::ReadChunk() const { return config_.SolutionVersion >= 2 ? buffers_.Tx : config_.BufferLength; }
uint32_t DirectClient::WriteChunk() const { return config_.SolutionVersion >= 2 ? buffers_.Rx : config_.BufferLength; }

// A chunk can exceed one host write: with a limit of 65,536 bytes, 65,536 data bytes and their
// marker go out as 65,536 bytes and then 1.
void DirectClient::SendBytes(const uint8_t *data, uint32_t length) {
  for (uint32_t sent = 0; sent < length;) {
    uint32_t n = std::min(length - sent, kHostWriteMax);
    if (!out_.Send(data + sent, n)) Fail("the phone is gone");
    sent += n;
  }
}

void DirectClient::SendPacket(uint16_t cmd, const void *payload, uint32_t length) {
  uint8_t packet[kHeaderSize + 2 * kFileEntrySize];
  if (length > sizeof(packet) - kHeaderSize) Fail("payload too long");
  WriteHeader(packet, PacketHeader{cmd, length});
  if (length > 0) std::memcpy(packet + kHeaderSize, payload, length);
  SendBytes(packet, kHeaderSize + length);
}

void DirectClient::ReceiveAtLeast(size_t count) {
  if (count > rx_.size()) rx_.resize(count + kReceiveSize);
  while (have_ < count) {
    // A packet socket drops the part of a message that does not fit, so there must be room for the
    // largest one before each receive.
    if (rx_.size() - have_ < kReceiveSize) rx_.resize(have_ + kReceiveSize);
    int64_t n = in_.Receive(rx_.data() + have_, rx_.size() - have_);
    if (n <= 0) Fail(n == 0 ? "the phone is gone" : "the phone is silent");
    have_ += static_cast<size_t>(n);
  }
}

// The bytes after count may already belong to the next block, so they move to the front.
void DirectClient::Consume(size_t count) {
  std::memmove(rx_.data(), rx_.data() + count, have_ - count);
  have_ -= count;
}

const uint8_t *DirectClient::Answer(uint16_t cmd, uint32_t length) {
  ReceiveAtLeast(kHeaderSize);
  PacketHeader h = ReadHeader(rx_.data());
  if (h.cmd == WQX_CMD_RSP_ERROR || (cmd != 0 && h.cmd != cmd)) Fail("answer " + std::to_string(h.cmd));
  ReceiveAtLeast(length);
  // Surplus bytes fail as well as a wrong length, since they would be taken for the start of the
  // next answer.
  if (have_ != length) Fail("answer of " + std::to_string(have_) + " bytes");
  // Only the count is reset; the payload stays readable until the next receive writes over it.
  have_ = 0;
  return rx_.data() + kHeaderSize;
}

uint32_t DirectClient::ReadFile(const std::string &path, const Sink &sink) {
  FileEntry request = EntryFor(path);
  SendPacket(WQX_CMD_REQ_FILE_READ, &request, kFileEntrySize);
  FileEntry answer;
  std::memcpy(&answer, Answer(0, kHeaderSize + kFileEntrySize), kFileEntrySize);
  SendPacket(WQX_CMD_TRANSFER_START);
  uint32_t got = config_.SolutionVersion >= 2 ? ReadBlocks(answer.size, sink) : ReadStreamed(answer.size, sink);
  SendPacket(WQX_CMD_TRANSFER_END);
  have_ = 0;
  return got;
}

// SV1: the file's bytes as they come.
uint32_t DirectClient::ReadStreamed(uint32_t size, const Sink &sink) {
  uint32_t got = 0;
  while (got < size) {
    ReceiveAtLeast(1);
    sink(rx_.data(), static_cast<uint32_t>(have_));
    got += static_cast<uint32_t>(have_);
    have_ = 0;
  }
  return got;
}

// SV2: blocks of a marker byte and up to L data bytes; RESUME after each one
// that is not the last, before the data is handed on.
uint32_t DirectClient::ReadBlocks(uint32_t size, const Sink &sink) {
  uint32_t chunk = ReadChunk();
  uint32_t got = 0;
  // The body runs once even for size 0, which arrives as a lone marker. With a chunk of 65,536, a
  // file of 150,000 bytes comes as 65,536, 65,536 and 18,928, with RESUME after the first two.
  do {
    uint32_t data = std::min(chunk, size - got);
    // The marker is looked at first: a stop need not bring a whole block, and waiting for one
    // could run into the time limit.
    ReceiveAtLeast(1);
    if (rx_[0] == kChunkMarkerStop) Fail("the phone stopped the read");
    ReceiveAtLeast(data + 1);
    got += data;
    if (got < size) SendPacket(WQX_CMD_RESUME);
    if (data > 0) sink(rx_.data() + 1, data);
    Consume(data + 1);
  } while (got < size);
  return got;
}

// The phone's answers pace the write: TRANSFER_START before the first chunk, RESUME after each
// chunk but the last, TRANSFER_END after that. With length 0 no chunk is sent and the end is
// awaited at once.
void DirectClient::WriteFile(const std::string &path, const uint8_t *data, uint32_t length) {
  FileEntry request = EntryFor(path, length);
  SendPacket(WQX_CMD_REQ_FILE_WRITE, &request, kFileEntrySize);
  Answer(WQX_CMD_TRANSFER_START, kHeaderSize);
  uint32_t chunk = WriteChunk();
  for (uint32_t written = 0; written < length;) {
    uint32_t c = std::min(chunk, length - written);
    chunk_[0] = kChunkMarkerData;
    std::memcpy(chunk_.data() + 1, data + written, c);
    SendBytes(chunk_.data(), c + 1);
    written += c;
    if (written < length) Answer(WQX_CMD_RESUME, kHeaderSize);
  }
  Answer(WQX_CMD_TRANSFER_END, kHeaderSize);
}

uint32_t DirectClient::GetFreeMemSize(const std::string &path) {
  FileEntry request = EntryFor(path);
  SendPacket(WQX_CMD_REQ_GET_FREE_MEM_SIZE, &request, kFileEntrySize);
  return GetU32(Answer(0, kHeaderSize + 4));
}

uint32_t DirectClient::GetFileList(const std::string &folder) {
  FileEntry request = EntryFor(folder);
  SendPacket(WQX_CMD_REQ_GET_FILE_LIST, &request, kFileEntrySize);
  uint32_t count = GetU16(Answer(0, kHeaderSize + 2));
  if (count == 0) return 0;
  SendPacket(WQX_CMD_TRANSFER_START);
  size_t bytes = size_t{count} * kFileEntrySize;
  ReceiveAtLeast(bytes);
  SendPacket(WQX_CMD_TRANSFER_END);
  // Marks the records as used but leaves them at the start of rx_, where Listed() finds them.
  have_ = 0;
  return count;
}

std::optional<uint32_t> DirectClient::GetFreeMemSize(const std::string &path, int timeoutMs) {
  FileEntry request = EntryFor(path);
  SendPacket(WQX_CMD_REQ_GET_FREE_MEM_SIZE, &request, kFileEntrySize);
  // Waits on the socket before calling Answer, which would throw on silence instead of returning
  // none.
  if (!in_.WaitReadable(timeoutMs)) return std::nullopt;
  return GetU32(Answer(0, kHeaderSize + 4));
}

} // namespace wqxbench
