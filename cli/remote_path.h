// Paths on the phone as the user writes them. Parts are separated by "/" or
// "\"; a leading separator starts from the phone's top folder, which "/",
// "." and "" all name.
#pragma once

#include "wqxefs.h"

#include <string>
#include <vector>

namespace wqxcli {

// The bytes of a path that the phone's records hold.
constexpr size_t kPathRoom = sizeof(FileEntry{}.name);

bool IsSeparator(char c);

// Whether the path fits the phone's records, which hold at most 128 bytes
// (the library cuts a longer path, which would name another file).
bool FitsRecord(const std::string &path);

// Throws a usage CliFailure for an empty path or one that does not fit.
void CheckRemotePath(const std::string &path);

// Application names travel with their terminating zero in 141 bytes.
void CheckApplicationName(const std::string &name);

// The last part of a path, after the last "/" or "\"; empty when the path
// ends with a separator.
std::string LastPart(const std::string &path);

// The path without the separators at its end; a path of separators only
// keeps its first.
std::string TrimSeparators(const std::string &path);

// The folder that holds the entry: "a/b" is in "a", "/b" in "/", "b" in
// the top folder ".".
std::string ParentFolder(const std::string &path);

// The entry `name` inside `folder` ("a" and "b.txt" make "a/b.txt"; the top
// folder "." or "" adds nothing).
std::string JoinRemote(const std::string &folder, const std::string &name);

// Whether the path names the phone's top folder once "." and ".." are
// taken into account ("/", ".", "a/..", "//"); a ".." above the top counts
// as the top too.
bool IsTopFolder(const std::string &path);

// Whether `path` names an entry below `folder`, once "." and ".." are taken
// into account and either separator is read as one ("/a/b" and "a\\b/c" are
// below "/a"; "/ab" and "/a" itself are not).
bool IsBelow(const std::string &path, const std::string &folder);

// The path up to the end of each of its parts: "/a/b" gives "/a" and
// "/a/b". For making a folder with its parents.
std::vector<std::string> PathPrefixes(const std::string &path);

} // namespace wqxcli
