// What the phone's pipes do differently on each system, for the tests that
// check it. On POSIX systems the pipes are the stand-in driver's sockets; on
// Windows, named pipes.
//
//   - An unplugged phone reads as gone on both systems; only the system's
//     code kept beside it (the trace line and the alert show it) differs: the
//     sockets end with the link's own "device gone" (31) both ways; a named
//     pipe fails a pending or later read with ERROR_BROKEN_PIPE (109) and a
//     later write with ERROR_NO_DATA (232).
//   - One write: the stand-in driver takes at most 65,536 bytes as one
//     message; a named pipe takes the whole write.
#pragma once

#include <cstdint>

namespace wqxtest {

#ifdef _WIN32
constexpr uint32_t kUnpluggedReadCode = 109;
constexpr uint32_t kUnpluggedWriteCode = 232;
constexpr uint32_t kPipeWriteMax = UINT32_MAX;
constexpr bool kPipesCanBeRemoved = false; // a published pipe name stays while its phone lives
#else
constexpr uint32_t kUnpluggedReadCode = 31;
constexpr uint32_t kUnpluggedWriteCode = 31;
constexpr uint32_t kPipeWriteMax = 65536;
constexpr bool kPipesCanBeRemoved = true;
#endif

} // namespace wqxtest
