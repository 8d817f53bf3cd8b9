/*
 * Gives the payload length each request code must have, reads names out of fixed-size records and
 * fills file entries. ReadRequest checks the length here before it copies a payload.
 */
#include "phone/phone_records.h"

#include "phone/packet_layout.h"

#include <algorithm>
#include <cstring>

namespace wqx::phone {
namespace {

// The search stops at room, so a record without a zero byte gives none; a zero in the first byte
// gives an empty name.
std::optional<std::string> TextEndingWithin(const uint8_t *bytes, size_t room) {
  const void *zero = std::memchr(bytes, 0, room);
  if (zero == nullptr) return std::nullopt;
  return std::string(reinterpret_cast<const char *>(bytes), static_cast<const uint8_t *>(zero) - bytes);
}

} // namespace

std::optional<uint32_t> RequestPayloadLength(uint16_t cmd) {
  switch (cmd) {
  case WQX_CMD_REQ_SET_DEFAULT_MODE:
  case WQX_CMD_REQ_WQX_RESET:
  case WQX_CMD_REQ_GET_WQX_INFO:
  case WQX_CMD_REQ_GET_DIGEST_KEY:
  case WQX_CMD_REQ_GET_BUFFER_INFO:
  case WQX_CMD_REQ_CHANGE_PKT_MODE:
  case WQX_CMD_REQ_STOP:
  case WQX_CMD_REQ_BATT_REVEL:
  case WQX_CMD_TRANSFER_START:
  case WQX_CMD_TRANSFER_END:
  case WQX_CMD_RESUME: return 0;
  case WQX_CMD_REQ_GET_APP_INFO:
  case WQX_CMD_REQ_FILE_READ:
  case WQX_CMD_REQ_FILE_WRITE:
  case WQX_CMD_REQ_GET_FILE_LIST:
  case WQX_CMD_REQ_FILE_DELETE:
  case WQX_CMD_REQ_GET_FREE_MEM_SIZE:
  case WQX_CMD_REQ_MAKE_DIR:
  case WQX_CMD_REQ_DELETE_DIR:
  case WQX_CMD_REQ_GET_UI_FILE_LIST: return kFileEntrySize;
  // The longest payload, and exactly what Request has room for (kMaxRequestPayload); a longer one
  // must raise that too.
  case WQX_CMD_REQ_FILE_RENAME: return 2 * kFileEntrySize;
  case WQX_REQ_USER_CMD: return kUserCmdSize;
  default: return std::nullopt;
  }
}

std::optional<std::string> EntryName(const uint8_t *record) {
  // A name may fill all kFileEntryNameSize bytes, with its zero in the byte after them.
  return TextEndingWithin(record, kFileEntryNameSize + 1);
}

std::optional<std::string> AppName(const uint8_t *record) { return TextEndingWithin(record, kFileEntrySize); }

void FillEntry(uint8_t *record, std::string_view name, uint32_t size, bool isFolder) {
  // Clearing first leaves zeros behind a short name; one longer than kFileEntryNameSize is cut
  // without notice.
  std::memset(record, 0, kFileEntrySize);
  std::memcpy(record + kEntryNameField, name.data(), std::min<size_t>(name.size(), kFileEntryNameSize));
  PutU32(record + kFileEntrySizeField, size);
  record[kEntryKindField] = isFolder ? kEntryKindFolder : kEntryKindFile;
}

} // namespace wqx::phone
