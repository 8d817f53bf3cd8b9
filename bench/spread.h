// The median and the 99th percentile of a set of timings.
#pragma once

#include <cstddef>
#include <vector>

namespace wqxbench {

struct Spread {
  double median = 0;
  double p99 = 0;
  size_t count = 0;
};

// Nearest-rank percentiles; all zero for no samples.
Spread SpreadOf(std::vector<double> samples);

} // namespace wqxbench
