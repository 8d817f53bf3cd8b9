// The Extensions: the exports beyond the original 33. Each enters the library
// through the same call boundary as those: no exception leaves it, and those
// that send requests run as operations, one at a time.
#include "wqxefs.h"

#include "api/call_boundary.h"
#include "api/error_texts.h"
#include "api/library.h"
#include "platform/alert.h"

#include <string>

using wqx::TheClient;

FileEntry *WQXEFS_CALL WQXEFSX_ListFolder(const char *folder, uint32_t list, uint32_t mode, uint32_t *count,
                                          uint32_t *kept) {
  return wqx::Operation(TheClient(), "ListFolder", static_cast<FileEntry *>(nullptr),
                        [&] { return TheClient().ListFolder(folder, list, mode, count, kept); });
}

// Reads only the static table: any thread, at any time, and nothing to fail.
const char *WQXEFS_CALL WQXEFSX_ErrorName(int32_t code) {
  const wqx::TErrorText *entry = wqx::FindErrorText(code);
  return entry ? entry->name : "";
}

const char *WQXEFS_CALL WQXEFSX_ErrorText(int32_t code) {
  const wqx::TErrorText *entry = wqx::FindErrorText(code);
  return entry ? entry->text : "an error code the library does not know (the phone's own, perhaps)";
}

// The handler takes the place of the box through the alert hook, the one
// place every alert of the library passes.
void WQXEFS_CALL WQXEFSX_SetAlertHandler(WQXEFSX_AlertHandler handler, void *context) {
  try {
    if (handler == nullptr) {
      wqx::SetAlertHook({});
      return;
    }
    wqx::SetAlertHook([handler, context](const std::string &utf8Text) { handler(context, utf8Text.c_str()); });
  } catch (...) {
    // Storing two pointers needs no memory: nothing to report.
  }
}

WQXBOOL WQXEFS_CALL WQXEFSX_WriteFileFrom(const char *path, uint32_t size, WQXEFSX_WriteSource source,
                                          void *context) {
  return wqx::Operation(TheClient(), "WriteFileFrom", WQXBOOL{0},
                        [&] { return TheClient().WriteFileFrom(path, size, source, context); });
}
