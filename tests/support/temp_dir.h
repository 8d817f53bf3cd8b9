// A temporary folder that is removed with everything in it at the end of
// its scope.
#pragma once

#include <string>

namespace wqxtest {

class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::string &Path() const { return path_; }

private:
  std::string path_;
};

} // namespace wqxtest
