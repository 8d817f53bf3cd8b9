/*
 * Makes a randomly named folder under the system's temporary path and owns it until destruction.
 */
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <random>
#include <stdexcept>

namespace wqxtest {

TempDir::TempDir() {
  std::random_device seed;
  // Short paths: a socket path has at most 107 bytes.
  auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = base / ("wqx" + std::to_string(seed() % 100000000));
    // False means the name is already taken, so another number is tried.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate.string();
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
  // With an error code, remove_all reports failure without throwing from the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

} // namespace wqxtest
