#include "api/library.h"

#include "api/client_interface.h"
#include "platform/library_detach.h"

namespace wqx {
namespace {

// The client in static storage: constructed when the library is loaded and
// destroyed when it is unloaded, which stops the receive thread and closes
// the link. When the process is ending the system has already ended that
// thread, maybe inside a lock or a read; the destruction would wait for it
// without end, so the client is left to the system then.
union TClientStorage {
  TClientStorage() : client() {}
  ~TClientStorage() {
    if (!ProcessEnding()) client.~TUSBWQXEFS();
  }
  TUSBWQXEFS client;
};

TClientStorage g_storage;
// What CreateUSBWQXEFS hands out: the client's operations behind the call
// boundary. It holds nothing but the client's address.
TClientInterface g_interface{g_storage.client};

} // namespace

TUSBWQXEFS &TheClient() { return g_storage.client; }

IWQXEFS &TheInterface() { return g_interface; }

} // namespace wqx
