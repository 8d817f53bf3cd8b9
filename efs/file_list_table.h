// The result of the last listing: the entries kept, the count the phone
// announced and the number kept. The client owns it and hands the host the
// address of its first entry.
#pragma once

#include "wqxefs.h"

#include <cstdint>

namespace wqx {

constexpr uint32_t kFileListTableEntries = 1024;

struct TFileListTable {
  FileEntry Entries[kFileListTableEntries];
  uint16_t FileCount; // announced by the phone
  uint16_t Stored;    // entries kept
};

} // namespace wqx
