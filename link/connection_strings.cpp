#include "link/connection_strings.h"

#include "wqxefs.h"
#include "base/trace.h"
#include "platform/device_discovery.h"

#include <cstring>
#include <mutex>

namespace wqx {
namespace {
// Calls from several threads fill the one table one after the other.
std::mutex g_tableLock;
char g_table[WQXEFS_CONNECTION_SLOTS * WQXEFS_CONNECTION_SLOT_SIZE]; // filled under g_tableLock
} // namespace

char *GetConnectionString(uint32_t *totalCount) {
  Trace("GetConnectionString called");
  std::lock_guard<std::mutex> hold(g_tableLock);
  std::memset(g_table, 0, sizeof g_table);
  uint32_t filled = 0;
  for (uint32_t index = 0; filled < WQXEFS_CONNECTION_SLOTS; ++index) {
    std::optional<std::string> path = GetDevicePath(&kPhoneInterfaceClass, index);
    if (!path) break;
    // A path that cannot keep its terminating zero inside a slot is left out.
    if (path->size() >= WQXEFS_CONNECTION_SLOT_SIZE) continue;
    std::memcpy(g_table + filled * WQXEFS_CONNECTION_SLOT_SIZE, path->c_str(), path->size() + 1);
    ++filled;
  }
  *totalCount = filled;
  return filled > 0 ? g_table : nullptr;
}

} // namespace wqx
