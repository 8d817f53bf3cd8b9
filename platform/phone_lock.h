// The claim of an emulated phone on its name, held for the phone's whole
// life: two phones of one name never run at once, and discovery tells a live
// phone from the files a dead one left behind.
#pragma once

#include <memory>
#include <string>

namespace wqx {

// Beside the sockets "N\10" and "N\11" in the device folder, the file
// "N.lock" that a live phone holds an exclusive advisory lock (flock) on.
// POSIX systems only.
constexpr const char *kPhoneLockSuffix = ".lock";

// A name claimed; destroying it gives the name up (and on POSIX systems
// removes the lock file).
class PhoneLock {
public:
  virtual ~PhoneLock() = default;
};

// Claims the name for a phone that serves the folder root.
//
// POSIX: takes the lock of "name.lock" in the device folder (created with the
// folder when missing) and writes root's full path into it. A lock file that
// nobody holds belongs to a phone that died: it is taken over, and the
// partial files of unfinished writes in the folder that phone served are
// removed, unless another live phone in the device folder serves a folder
// that overlaps it. Windows: a named object of the user's session.
//
// Returns null with *error when a live phone holds the name, or the claim
// cannot be made. Blocks for the file system, and up to a second while
// discovery probes the lock; any thread may call it.
std::unique_ptr<PhoneLock> LockPhoneName(const std::string &deviceFolder, const std::string &name,
                                         const std::string &root, std::string *error);

} // namespace wqx
