// Byte counts and durations for people: "512 B", "1.5 KiB", "10.0 MiB",
// "0:07", "1:02:03".
#pragma once

#include <cstdint>
#include <string>

namespace wqxcli {

std::string BytesText(uint64_t bytes);
std::string DurationText(double seconds);

} // namespace wqxcli
