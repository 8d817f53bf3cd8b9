#include "efs/request_records.h"

#include "protocol/wire.h"

#include <cstring>

namespace wqx {
namespace {

// The text's length when it is at most `limit` characters; limit + 1 when it
// is longer (never reading more than limit + 1 characters of it).
size_t BoundedLength(const char *text, size_t limit) {
  size_t length = 0;
  while (length <= limit && text[length] != '\0') ++length;
  return length;
}

// Zeroes the record and copies `copied` bytes of the text to byte 0, when the
// text is there and has at most `limit` characters. Returns its length.
bool FillName(FileEntry &record, const char *text, size_t limit, bool withZero, size_t &length) {
  if (text == nullptr) return false;
  length = BoundedLength(text, limit);
  if (length > limit) return false;
  std::memset(&record, 0, sizeof record);
  std::memcpy(&record, text, withZero ? length + 1 : length);
  return true;
}

} // namespace

bool FillPathRecord(FileEntry &record, const char *path) {
  size_t length;
  return FillName(record, path, kMaxRecordPath, false, length);
}

bool FillFolderRecord(FileEntry &record, const char *folder) {
  size_t length;
  if (!FillName(record, folder, kMaxRecordPath, false, length)) return false;
  SetRecordSize(record, static_cast<uint32_t>(length));
  return true;
}

bool FillAppRecord(FileEntry &record, const char *name) {
  size_t length;
  return FillName(record, name, kMaxRecordAppName, true, length);
}

void SetRecordSize(FileEntry &record, uint32_t value) {
  PutU32(reinterpret_cast<uint8_t *>(&record) + kFileEntrySizeField, value);
}

} // namespace wqx
