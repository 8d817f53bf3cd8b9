#include "api/library.h"

namespace wqx {
namespace {
// Static storage: constructed at load, destroyed at unload.
TUSBWQXEFS g_client;
} // namespace

TUSBWQXEFS &TheClient() { return g_client; }

} // namespace wqx
