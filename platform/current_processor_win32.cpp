#include "platform/current_processor.h"

#include <windows.h>

namespace wqx {

// The number within the thread's processor group: on a machine of more than
// 64 processors two threads may then look alike, which costs a wait only its
// spin.
int CurrentProcessor() { return static_cast<int>(GetCurrentProcessorNumber()); }

} // namespace wqx
