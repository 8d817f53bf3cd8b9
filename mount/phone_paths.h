// Paths as FUSE hands them to the mount ("/", "/a/b") and as the phone takes
// them. The phone's records hold 128 bytes: a path, and the record of the
// entry in its folder's listing (the folder, "/", the name), must fit.
#pragma once

#include <cstdint>
#include <string>

namespace wqxmount {

// The largest file the phone takes: its records carry sizes in 32 bits.
constexpr uint64_t kLargestFile = 0xFFFFFFFFu;

// The folder that holds the entry: "/a/b" is in "/a", "/b" in "/".
std::string ParentOf(const std::string &path);

// The last part: "b" of "/a/b".
std::string NameOf(const std::string &path);

// "/a" and "b" make "/a/b"; "/" and "b" make "/b".
std::string Join(const std::string &folder, const std::string &name);

// Whether the phone can hold the entry: its path and its listing record fit
// the 128 bytes of a record.
bool FitsPhone(const std::string &path);

// Whether `path` is `folder` itself or lies below it.
bool IsWithin(const std::string &path, const std::string &folder);

// `path` (within `from`) moved to `to`: "/a/x" from "/a" to "/b" is "/b/x".
std::string Moved(const std::string &path, const std::string &from, const std::string &to);

} // namespace wqxmount
