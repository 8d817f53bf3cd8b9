// The claim of an emulated phone on its name, held for the phone's whole
// life: two phones of one name never run at once, and discovery tells a live
// phone from the files a dead one left behind.
#pragma once

#include "platform/device_discovery.h" // kPhoneLockSuffix: the lock file discovery probes

#include <memory>
#include <string>

namespace wqx {

// A name claimed; destroying it gives the name up (and on POSIX systems
// removes the lock file).
class PhoneLock {
public:
  virtual ~PhoneLock() = default;
  // Once the phone's sockets are published: takes the lock that tells
  // discovery the phone lives, and lets the next phone of the device folder
  // start. Returns false with *error when it cannot. Blocks while discovery
  // probes the lock (a moment); the claiming thread only.
  virtual bool Hold(std::string *error) = 0;
};

// Claims the name for a phone that serves the folder root.
//
// POSIX: holds the device folder (created when missing) against other
// starts until Hold, checks that no live phone holds "name.lock" there and
// writes root's full path into it. A lock file that nobody holds belongs to a
// phone that died: it is taken over, its sockets are removed, and the partial
// files of unfinished writes in the folder it served are removed, unless
// another live phone in the device folder serves a folder that overlaps it.
// Windows: a named object of the user's session.
//
// Returns null with *error when a live phone holds the name, or the claim
// cannot be made. Blocks for the file system and while another phone of the
// device folder starts; any thread may call it.
std::unique_ptr<PhoneLock> LockPhoneName(const std::string &deviceFolder, const std::string &name,
                                         const std::string &root, std::string *error);

} // namespace wqx
