// The file write: FILE_WRITE answered with TRANSFER_START, then chunks of
// one marker byte 0 and up to Rx (SV2) or the buffer length (SV1) bytes,
// RESUME after each chunk but the last, TRANSFER_END once the file is
// written. The file takes its name only when it is complete; the host's stop
// marker 0xFF, or anything else where a chunk is due, leaves nothing written.
#include "protocol/device_errors.h"
#include "phone/folder_errors.h"
#include "phone/packet_layout.h"
#include "phone/phone_agent.h"

#include <algorithm>
#include <thread>

namespace wqx::phone {
namespace {

// A file of 0 bytes has no chunk, so its end follows its acceptance at once.
// The host empties what it has received when it takes the acceptance, so the
// end waits this long to arrive on its own.
constexpr auto kEmptyFileSettle = std::chrono::milliseconds(10);

} // namespace

void PhoneAgent::ServeWrite(const Request &request) {
  std::optional<PathParts> path = TakePath(request.payload.data());
  if (!path) return;
  const uint32_t total = GetU32(request.payload.data() + kFileEntrySizeField);
  uint64_t free = options_.freeSize.value_or(0);
  if (!options_.freeSize && !path->empty()) {
    PathParts folder(path->begin(), path->end() - 1);
    if (FolderStatus status = folder_.FreeSpace(folder, &free); status != FolderStatus::Ok)
      return AnswerError(DeviceCodeFor(status));
  }
  std::unique_ptr<PartialFile> file;
  if (FolderStatus status = folder_.BeginWrite(*path, &file); status != FolderStatus::Ok)
    return AnswerError(DeviceCodeFor(status));
  if (total > free) return AnswerError(PHONE_ERR_NO_SPACE);
  Answer(WQX_CMD_TRANSFER_START);

  const uint32_t chunkLength = options_.solutionVersion < 2 ? options_.bufferLength : options_.rx;
  if (total == 0) std::this_thread::sleep_for(kEmptyFileSettle);
  std::optional<std::chrono::steady_clock::time_point> resumeSent;
  for (uint32_t written = 0; written < total;) {
    uint32_t chunk = std::min(chunkLength, total - written);
    in_.WaitForBytes();
    if (resumeSent) Measure(Turnaround::WriteChunk, *resumeSent);
    uint8_t marker = in_.Data()[0];
    if (marker == kChunkMarkerStop) {
      in_.Consume(kMarkerSize);
      faults_.AtStep(step::kStop);
      file.reset(); // gone before the host learns of the stop
      return AnswerStop();
    }
    if (marker != kChunkMarkerData) {
      Log("no chunk where one is due: the write ends, nothing written");
      return; // the bytes are taken as the host's next request
    }
    in_.Consume(kMarkerSize);
    bool taken = TakeChunk(*file, chunk);
    written += chunk;
    faults_.AtStep(step::kWriteChunk);
    if (written == total) break;
    if (!taken) return AnswerError(DeviceCodeFor(file->Commit()));
    Answer(WQX_CMD_RESUME);
    resumeSent = std::chrono::steady_clock::now();
  }
  faults_.AtStep(step::kWriteDone);
  AnswerStatus(file->Commit(), WQX_CMD_TRANSFER_END);
}

// Writes the chunk's bytes as they arrive. After a failure of the file the
// rest of the chunk is still taken in, so that the stream stays in step.
bool PhoneAgent::TakeChunk(PartialFile &file, uint32_t length) {
  bool taken = true;
  while (length > 0) {
    in_.WaitForBytes();
    size_t count = std::min<size_t>(in_.Available(), length);
    taken = file.Write(in_.Data(), count) && taken;
    in_.Consume(count);
    length -= static_cast<uint32_t>(count);
  }
  return taken;
}

} // namespace wqx::phone
