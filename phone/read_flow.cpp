// The file read: the FILE_READ answer with the file's size, then after the
// host's go-ahead the file. SV1 phones stream its bytes in transfers of the
// buffer length; SV2 phones send blocks of one marker byte and up to Tx
// bytes, each further block after the host's RESUME. The host's
// TRANSFER_END ends the read, its stop ends it early.
#include "protocol/device_errors.h"
#include "phone/folder_errors.h"
#include "phone/packet_layout.h"
#include "phone/phone_agent.h"
#include "phone/phone_records.h"

#include <algorithm>
#include <cstring>

namespace wqx::phone {
namespace {

// Reads count bytes; false when the file fails or ends before them (it
// shrank after it was opened).
bool ReadFully(ReadableFile &file, uint8_t *buffer, uint32_t count) {
  while (count > 0) {
    int64_t got = file.Read(buffer, count);
    if (got <= 0) return false;
    buffer += got;
    count -= static_cast<uint32_t>(got);
  }
  return true;
}

} // namespace

void PhoneAgent::ServeRead(const Request &request) {
  std::optional<PathParts> path = TakePath(request.payload.data());
  if (!path) return;
  std::unique_ptr<ReadableFile> file;
  if (FolderStatus status = folder_.OpenRead(*path, &file); status != FolderStatus::Ok)
    return AnswerError(DeviceCodeFor(status));
  uint8_t entry[kFileEntrySize] = {};
  std::memcpy(entry + kEntryNameField, request.payload.data() + kEntryNameField, kFileEntryNameSize);
  PutU32(entry + kFileEntrySizeField, static_cast<uint32_t>(file->Size()));
  Answer(AnswerCode(WQX_CMD_REQ_FILE_READ), entry, sizeof entry);

  Request next;
  if (!AwaitFlowPacket(&next)) return;
  if (next.Cmd() == WQX_CMD_REQ_STOP) {
    faults_.AtStep(step::kStop);
    return AnswerStop();
  }
  if (next.Cmd() != WQX_CMD_TRANSFER_START) {
    pending_ = next;
    return;
  }
  bool complete = options_.solutionVersion < 2 ? StreamReadSv1(*file) : StreamReadSv2(*file);
  if (complete) AwaitReadEnd();
}

// A packet from the host that ends a read stream: the host's stop is
// answered, the end of the transfer needs nothing, and any other request is
// served after the stream.
void PhoneAgent::EndStreamOn(const Request &next) {
  if (next.Cmd() == WQX_CMD_REQ_STOP) {
    faults_.AtStep(step::kStop);
    AnswerStop();
  } else if (next.Cmd() != WQX_CMD_TRANSFER_END) {
    pending_ = next;
  }
}

// No flow control: the stream goes out at once. Between transfers the phone
// looks for what the host sent meanwhile, a stop or another request.
bool PhoneAgent::StreamReadSv1(ReadableFile &file) {
  const uint64_t size = file.Size();
  std::vector<uint8_t> chunk(options_.bufferLength);
  for (uint64_t sent = 0; sent < size;) {
    uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(options_.bufferLength, size - sent));
    if (!ReadFully(file, chunk.data(), count)) {
      Log("the file cannot be read on; the stream ends early");
      return false;
    }
    faults_.AtStep(step::kReadData);
    out_.SendStream(chunk.data(), count, SIZE_MAX);
    sent += count;
    in_.Poll();
    if (in_.Available() < kHeaderSize) continue;
    Request next;
    if (!AwaitFlowPacket(&next)) return false;
    EndStreamOn(next);
    return false;
  }
  return true;
}

// Stop-and-wait: a block, then the host's RESUME before the next one. The
// block that completes the file is the last; a file that cannot be read on
// ends with the phone's stop marker.
bool PhoneAgent::StreamReadSv2(ReadableFile &file) {
  const uint64_t size = file.Size();
  std::vector<uint8_t> block(kMarkerSize + options_.tx);
  for (uint64_t sent = 0;;) {
    uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(options_.tx, size - sent));
    if (!ReadFully(file, block.data() + kMarkerSize, count)) {
      Log("the file cannot be read on; the phone stops the read");
      block[0] = kChunkMarkerStop;
      out_.SendStream(block.data(), kMarkerSize, SIZE_MAX);
      return false;
    }
    block[0] = kChunkMarkerData;
    faults_.AtStep(step::kReadData);
    out_.SendStream(block.data(), kMarkerSize + count, SIZE_MAX);
    sent += count;
    if (sent >= size) return true;
    auto blockSent = std::chrono::steady_clock::now();
    Request next;
    if (!AwaitFlowPacket(&next)) return false;
    if (next.Cmd() == WQX_CMD_RESUME) {
      Measure(Turnaround::ReadResume, blockSent);
      continue;
    }
    EndStreamOn(next);
    return false;
  }
}

// The whole file is out: the host ends the read, or stops it when its stop
// crossed the last data.
void PhoneAgent::AwaitReadEnd() {
  Request next;
  while (AwaitFlowPacket(&next)) {
    if (next.Cmd() == WQX_CMD_TRANSFER_END) return;
    if (next.Cmd() == WQX_CMD_REQ_STOP) {
      faults_.AtStep(step::kStop);
      return AnswerStop();
    }
    if (next.Cmd() != WQX_CMD_RESUME) { // a RESUME after the last block asks for nothing
      pending_ = next;
      return;
    }
  }
}

} // namespace wqx::phone
