// Paths on the phone as the user writes them.
#pragma once

#include <string>

namespace wqxcli {

// The phone's records hold a path of at most 128 bytes; the library cuts a
// longer one, which would name another file. Throws a usage CliFailure for
// an empty path or one that does not fit.
void CheckRemotePath(const std::string &path);

// Application names travel with their terminating zero in 141 bytes.
void CheckApplicationName(const std::string &name);

// The last part of a path, after the last "/" or "\"; empty when the path
// ends with a separator.
std::string LastPart(const std::string &path);

// `remote`, or `remote` + the last part of `local` when `remote` ends with
// a separator (a folder).
std::string RemoteTarget(const std::string &remote, const std::string &local);

} // namespace wqxcli
