// The table of operations that libfuse calls, each handing its request to
// the mounted phone (the private data of the FUSE context).
#pragma once

#define FUSE_USE_VERSION 314
#include <fuse.h>

namespace wqxmount {

const fuse_operations &MountOperations();

} // namespace wqxmount
