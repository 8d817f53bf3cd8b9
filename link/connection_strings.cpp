#include "link/connection_strings.h"

#include "wqxefs.h"
#include "base/mutex.h"
#include "base/trace.h"
#include "base/trace_texts.h"
#include "platform/device_discovery.h"

#include <array>
#include <cstring>

namespace wqx {
namespace {
// Calls from several threads fill the one table one after the other.
Mutex g_tableLock;
std::array<char, WQXEFS_CONNECTION_SLOTS * WQXEFS_CONNECTION_SLOT_SIZE> g_table GUARDED_BY(g_tableLock);
} // namespace

char *GetConnectionString(uint32_t *totalCount) {
  Trace(texts::kGetConnectionStringCalled);
  MutexLock hold(g_tableLock);
  g_table.fill(0);
  uint32_t filled = 0;
  for (uint32_t index = 0; filled < WQXEFS_CONNECTION_SLOTS; ++index) {
    std::optional<std::string> path = GetDevicePath(&kPhoneInterfaceClass, index);
    if (!path) break;
    // A path that cannot keep its terminating zero inside a slot is left out.
    if (path->size() >= WQXEFS_CONNECTION_SLOT_SIZE) continue;
    std::memcpy(g_table.data() + filled * WQXEFS_CONNECTION_SLOT_SIZE, path->c_str(), path->size() + 1);
    ++filled;
  }
  *totalCount = filled;
  return filled > 0 ? g_table.data() : nullptr;
}

} // namespace wqx
