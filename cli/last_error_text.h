// Puts a last-error code of the library into words, as the library names and
// explains it: its own codes and the device error codes that the phone sends.
#pragma once

#include <cstdint>
#include <string>

namespace wqxcli {

// "NAME (code): what it means", e.g.
// "EFS_ERR_TIMEOUT (263): the phone did not answer in time".
std::string DescribeLastError(int32_t code);

} // namespace wqxcli
