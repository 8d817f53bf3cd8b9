/*
 * Joins the prefix, a random number drawn once per process and an atomic counter, so threads may
 * call concurrently.
 */
#include "tests/support/unique_name.h"

#include <atomic>
#include <random>

namespace wqxtest {

std::string UniqueName(const std::string &prefix) {
  static const unsigned processPart = std::random_device{}() % 100000000;
  static std::atomic<unsigned> serial{0};
  return prefix + std::to_string(processPart) + "-" + std::to_string(serial++);
}

} // namespace wqxtest
