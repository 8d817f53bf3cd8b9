// The mount's files on local disk: a private folder for the session, and in
// it one file per phone file that is read or written through the mount (its
// read cache, or the spool of a write).
#pragma once

#include "platform/file_descriptor_posix.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace wqxmount {

// A new folder only this user can enter, removed with everything in it when
// the object goes. Throws CliFailure when it cannot be made.
class LocalFolder {
public:
  // Made inside `under` (default: $TMPDIR, else /var/tmp).
  explicit LocalFolder(const std::string &under);
  ~LocalFolder();
  LocalFolder(const LocalFolder &) = delete;
  LocalFolder &operator=(const LocalFolder &) = delete;

  const std::string &Path() const { return path_; }

private:
  std::string path_;
};

// A file of the folder, removed when the object goes. Each call returns 0 or
// a negative errno value.
class LocalCopy {
public:
  // Creates a new empty file in the folder; Valid() tells whether it could.
  explicit LocalCopy(const LocalFolder &folder);
  ~LocalCopy();
  LocalCopy(const LocalCopy &) = delete;
  LocalCopy &operator=(const LocalCopy &) = delete;

  bool Valid() const { return fd_.Valid(); }
  // For splicing bytes in and out; valid while the object lives.
  int Fd() const { return fd_.Get(); }
  const std::string &Path() const { return path_; }

  // Writes all length bytes at offset.
  int Write(const char *data, size_t length, uint64_t offset) const;
  int Truncate(uint64_t size) const;

private:
  std::string path_;
  wqx::FileDescriptor fd_;
};

} // namespace wqxmount
