/*
 * Asks the C library for the processor, turning failure into kUnknownProcessor.
 */
#include "platform/current_processor.h"

#include <sched.h>

namespace wqx {

int CurrentProcessor() {
  int cpu = sched_getcpu();
  return cpu < 0 ? kUnknownProcessor : cpu;
}

} // namespace wqx
