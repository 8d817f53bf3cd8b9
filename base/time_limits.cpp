/*
 * Turns a nominal time limit into the one in force. A limit set for the request's name is used as
 * it is; otherwise the nominal limit is divided by a shared divisor. The settings may be changed
 * while other threads look limits up.
 */
#include "base/time_limits.h"

#include "base/mutex.h"

#include <atomic>
#include <map>
#include <string>

namespace wqx {
namespace {

std::atomic<uint32_t> g_divisor{1};

// The limits tests set by name. g_anyNamed spares every request the lock
// while none is set.
Mutex g_namedLock;
std::map<std::string, uint32_t, std::less<>> g_named GUARDED_BY(g_namedLock);
std::atomic<bool> g_anyNamed{false};

} // namespace

uint32_t TimeLimit(uint32_t nominalMs) {
  uint32_t scaled = nominalMs / g_divisor.load();
  // With a divisor of 1000, 10000 ms becomes 10, while 500 ms becomes 0 and is raised to 1.
  return scaled < 1 ? 1 : scaled;
}

uint32_t TimeLimit(const char *name, uint32_t nominalMs) {
  if (g_anyNamed.load() && name != nullptr) {
    MutexLock hold(g_namedLock);
    auto found = g_named.find(name);
    if (found != g_named.end()) return found->second;
  }
  return TimeLimit(nominalMs);
}

// A divisor of 0 is stored as 1, since TimeLimit divides by it unchecked.
void SetTimeLimitDivisor(uint32_t divisor) { g_divisor.store(divisor < 1 ? 1 : divisor); }

void SetTimeLimit(const char *name, uint32_t limitMs) {
  MutexLock hold(g_namedLock);
  if (limitMs == 0)
    g_named.erase(name);
  else
    g_named[name] = limitMs;
  // Stored under the lock to stay in step with the map; erasing the last name lets lookups skip
  // the lock again.
  g_anyNamed.store(!g_named.empty());
}

void RestoreTimeLimits() {
  MutexLock hold(g_namedLock);
  g_named.clear();
  g_anyNamed.store(false);
}

} // namespace wqx
