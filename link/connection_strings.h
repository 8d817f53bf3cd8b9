// The process-wide table of connection strings: the device paths of the
// phones attached now, 128 slots of 512 bytes, each zero-terminated.
#pragma once

#include <cstdint>

namespace wqx {

// Clears and refills the table; writes the number of filled slots to
// *totalCount and returns the table, or null when no phone was found. Calls
// from several threads fill it one after the other.
char *GetConnectionString(uint32_t *totalCount);

} // namespace wqx
