/*
 * Sorts its own copy of the samples and picks each percentile by position, without interpolating
 * between neighbours.
 */
#include "bench/spread.h"

#include <algorithm>
#include <cmath>

namespace wqxbench {
namespace {

double Rank(const std::vector<double> &sorted, double fraction) {
  // Ranks count from 1: of five samples, 0.5 gives ceil(2.5) = 3, so index 2.
  size_t rank = static_cast<size_t>(std::ceil(fraction * static_cast<double>(sorted.size())));
  return sorted[rank == 0 ? 0 : rank - 1];
}

} // namespace

Spread SpreadOf(std::vector<double> samples) {
  Spread spread;
  spread.count = samples.size();
  if (samples.empty()) return spread;
  std::sort(samples.begin(), samples.end());
  spread.median = Rank(samples, 0.5);
  spread.p99 = Rank(samples, 0.99);
  return spread;
}

} // namespace wqxbench
