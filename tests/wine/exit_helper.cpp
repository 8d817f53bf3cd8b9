// A host that ends its process with a phone open, linked against wqxefs.dll
// through its import library. The unload tests start it and wait for its
// end: the process ends, and so the library's detach, while the receive
// thread reads.
//
//   wine_exit_helper DEVICE open            opens the phone, returns from main
//   wine_exit_helper DEVICE reading FILE    also reads FILE on another thread and
//                                           returns from main once the read is
//                                           inside its callback, where it stays
//
// Exit code 0 when the phone opened (and the read began); 3 otherwise.
#include "wqxefs.h"

#include <windows.h>

#include <cstring>

namespace {

HANDLE g_delivering = CreateEventA(nullptr, TRUE, FALSE, nullptr);
HANDLE g_never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
const char *g_file = nullptr;

void WQXEFS_CALL OnRead(int32_t kind, int32_t, int32_t, const uint8_t *, int32_t) {
  if (kind != 1) return;
  SetEvent(g_delivering);
  WaitForSingleObject(g_never, INFINITE);
}

DWORD WINAPI ReadOnThisThread(void *) {
  WQXEFS_ReadFile(g_file);
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 3 || !WQXEFS_Open(argv[1])) return 3;
  if (std::strcmp(argv[2], "reading") != 0) return 0;
  if (argc < 4) return 3;
  g_file = argv[3];
  WQXEFS_SetReadFileEvent(OnRead);
  if (CreateThread(nullptr, 0, ReadOnThisThread, nullptr, 0, nullptr) == nullptr) return 3;
  return WaitForSingleObject(g_delivering, 10000) == WAIT_OBJECT_0 ? 0 : 3;
}
