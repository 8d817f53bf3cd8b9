// The bytes the write workloads send: made once per size, kept for the run.
#pragma once

#include <cstdint>
#include <vector>

namespace wqxbench {

const std::vector<uint8_t> &WrittenData(uint32_t size);

} // namespace wqxbench
