#include "base/time_limits.h"

#include "base/mutex.h"

#include <atomic>
#include <cstring>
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

bool InTable(const char *name) {
  for (const TNamedLimit *limit : limits::kAll)
    if (std::strcmp(limit->name, name) == 0) return true;
  return false;
}

} // namespace

uint32_t TimeLimit(const TNamedLimit &limit) {
  if (g_anyNamed.load()) {
    MutexLock hold(g_namedLock);
    auto found = g_named.find(limit.name);
    if (found != g_named.end()) return found->second;
  }
  uint32_t scaled = limit.nominalMs / g_divisor.load();
  return scaled < 1 ? 1 : scaled;
}

// A divisor of 0 is stored as 1, since TimeLimit divides by it unchecked.
void SetTimeLimitDivisor(uint32_t divisor) { g_divisor.store(divisor < 1 ? 1 : divisor); }

bool SetTimeLimit(const char *name, uint32_t limitMs) {
  if (name == nullptr || !InTable(name)) return false;
  MutexLock hold(g_namedLock);
  if (limitMs == 0)
    g_named.erase(name);
  else
    g_named[name] = limitMs;
  g_anyNamed.store(!g_named.empty());
  return true;
}

void RestoreTimeLimits() {
  MutexLock hold(g_namedLock);
  g_named.clear();
  g_anyNamed.store(false);
}

} // namespace wqx
