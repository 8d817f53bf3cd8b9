// The library opened on a phone for one benchmark, through its exports.
#pragma once

#include <stdexcept>
#include <string>

#include "include/wqxefs.h"

namespace wqxbench {

class LibrarySession {
public:
  explicit LibrarySession(const std::string &devicePath) {
    if (!WQXEFS_Open(devicePath.c_str())) {
      int32_t error = WQXEFS_GetLastError();
      WQXEFS_Close();
      throw std::runtime_error("WQXEFS_Open failed, last error " + std::to_string(error));
    }
  }
  ~LibrarySession() { WQXEFS_Close(); }
  LibrarySession(const LibrarySession &) = delete;
  LibrarySession &operator=(const LibrarySession &) = delete;
};

// Throws with the library's last error when ok is false.
inline void Check(bool ok, const char *what) {
  if (!ok) throw std::runtime_error(std::string(what) + " failed, last error " + std::to_string(WQXEFS_GetLastError()));
}

} // namespace wqxbench
