/*
 * Reports the process's real user and group ids, not the effective ones.
 */
#include "mount/process_owner.h"

#include <unistd.h>

namespace wqxmount {

Owner ProcessOwner() { return {::getuid(), ::getgid()}; }

} // namespace wqxmount
