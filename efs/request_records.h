// The 141-byte records that name a file, a folder or an application in a
// request. Each starts as 141 zero bytes. A text that is null or does not fit
// the record's name field is refused (false) and nothing is filled: cutting
// it would name another file than the one meant.
#pragma once

#include "wqxefs.h"

namespace wqx {

// Paths of at most 128 characters fit a path or folder record; names of at
// most 140 characters fit an application record.
constexpr unsigned kMaxRecordPath = 128;
constexpr unsigned kMaxRecordAppName = 140;

// The path at byte 0; bytes 128 to 140 stay zero. The size field is 0; a
// file write stores its total length there afterwards (SetRecordSize).
bool FillPathRecord(FileEntry &record, const char *path);

// The folder's characters at byte 0 and their count in the size field.
bool FillFolderRecord(FileEntry &record, const char *folder);

// The name with its terminating zero at byte 0; nothing else.
bool FillAppRecord(FileEntry &record, const char *name);

// Stores value little-endian in the record's size field (bytes 129 to 132).
void SetRecordSize(FileEntry &record, uint32_t value);

} // namespace wqx
