// The table of operations that libfuse calls, each handing its request to
// the mounted phone (the private data of the FUSE context).
#pragma once

#define FUSE_USE_VERSION 314
#include <fuse.h>

namespace wqxmount {

// The largest read and write of one request: 256 pages, the most libfuse
// 3.14 takes and the kernel's default limit (max_pages).
constexpr unsigned kLargestTransfer = 256u << 12;

const fuse_operations &MountOperations();

} // namespace wqxmount
