// The commands that act on the served folder with one request and one
// answer: delete, rename, make and remove folder, free space.
#include "protocol/device_errors.h"
#include "phone/folder_errors.h"
#include "phone/packet_layout.h"
#include "phone/phone_agent.h"
#include "phone/phone_path.h"
#include "phone/phone_records.h"

#include <algorithm>

namespace wqx::phone {

std::optional<PathParts> PhoneAgent::TakePath(const uint8_t *record) {
  std::optional<std::string> name = EntryName(record);
  if (!name) {
    AnswerError(PHONE_ERR_MALFORMED);
    return std::nullopt;
  }
  std::optional<PathParts> parts = ParsePhonePath(*name);
  if (!parts) {
    Log("path \"" + *name + "\" refused: it leaves the served folder");
    AnswerError(PHONE_ERR_BAD_PATH);
  }
  return parts;
}

// The name's characters fill the record from byte 0 and its length is at
// 129; a length that disagrees with the name makes the record malformed.
std::optional<PathParts> PhoneAgent::TakeFolderPath(const uint8_t *record) {
  uint32_t length = GetU32(record + kFileEntrySizeField);
  if (length > kFileEntryNameSize) {
    AnswerError(PHONE_ERR_NAME_TOO_LONG);
    return std::nullopt;
  }
  std::optional<std::string> name = EntryName(record);
  if (name && name->size() != length) {
    AnswerError(PHONE_ERR_MALFORMED);
    return std::nullopt;
  }
  return TakePath(record);
}

void PhoneAgent::ServeFolderCommand(const Request &request) {
  const uint8_t *record = request.payload.data();
  uint16_t cmd = request.Cmd();
  bool folderRecord = cmd == WQX_CMD_REQ_MAKE_DIR || cmd == WQX_CMD_REQ_DELETE_DIR;
  std::optional<PathParts> path = folderRecord ? TakeFolderPath(record) : TakePath(record);
  if (!path) return;
  switch (cmd) {
  case WQX_CMD_REQ_FILE_DELETE: return AnswerStatus(folder_.RemoveFile(*path), WQX_CMD_RSP_FILE_DELETE);
  case WQX_CMD_REQ_FILE_RENAME: {
    std::optional<PathParts> to = TakePath(record + kRenameTargetRecord);
    if (to) AnswerStatus(folder_.Rename(*path, *to), WQX_CMD_RSP_FILE_RENAME);
    return;
  }
  case WQX_CMD_REQ_MAKE_DIR: return AnswerStatus(folder_.MakeFolder(*path), AnswerCode(WQX_CMD_REQ_MAKE_DIR));
  case WQX_CMD_REQ_DELETE_DIR: return AnswerStatus(folder_.RemoveFolder(*path), AnswerCode(WQX_CMD_REQ_DELETE_DIR));
  default: break;
  }
  // The path is judged (it must name an entry, through no link) also when
  // the size reported is a set one.
  uint64_t free = 0;
  if (FolderStatus status = folder_.FreeSpace(*path, &free); status != FolderStatus::Ok)
    return AnswerError(DeviceCodeFor(status));
  if (options_.freeSize) free = *options_.freeSize;
  uint8_t size[4];
  PutU32(size, static_cast<uint32_t>(std::min(free, kMaxU32)));
  Answer(AnswerCode(WQX_CMD_REQ_GET_FREE_MEM_SIZE), size, sizeof size);
}

} // namespace wqx::phone
