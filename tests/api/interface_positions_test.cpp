// Operation n of the interface, called by its position in the table of
// virtual operations as a host calls it, has the same effect and result as
// the export that forwards to it. Only exports are used, so the test also
// runs linked against the DLL; the four setters, whose effect is the callback
// they stored inside the client, are in interface_setters_test.cpp.
#include "wqxefs.h"

#include "tests/api/call_at.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using wqxtest::CallAt;
using wqxtest::Object;

// What one call did: its result and the last error it left.
struct Outcome {
  // Wide enough for a pointer, a boolean or a size, so that operations of different return types
  // share one comparison.
  uintptr_t result;
  int32_t lastError;
  bool operator==(const Outcome &o) const { return result == o.result && lastError == o.lastError; }
};

template <typename F> Outcome Observe(F call) {
  // An operation that leaves the last error alone would otherwise show what the previous call
  // left, and the two sides could differ, or agree, by accident.
  WQXEFS_SetCmd(0); // last error 0 before every call
  uintptr_t result = call();
  // The result was taken on the line before, because the last error has to be read after the
  // operation has run.
  return Outcome{result, WQXEFS_GetLastError()};
}

// One row of the comparison: a slot number in the virtual table and two ways to run the operation
// behind it. Both closures take no argument and return the widened result, so one loop can drive
// operations of different signatures.
struct Position {
  int index;
  std::string name;
  std::function<uintptr_t()> byExport;
  std::function<uintptr_t()> byPosition;
};

// These live outside Positions() because the closures run after it has returned and pass their
// addresses on. The export and the call by position write to the same variables.
uint32_t g_count = 99;
int32_t g_level = 55;
UserCmd g_userCmd{};
const uint8_t g_bytes[4] = {1, 2, 3, 4};

// The C-style cast takes both pointers and integers, which no single named cast does. A negative
// int32_t is sign-extended, equally on both sides, so equal results stay equal.
template <typename T> uintptr_t U(T value) { return (uintptr_t)(value); }

// CallAt deduces the parameter types from the arguments, and nothing converts them to the
// operation's own types. Hence 4u and 1u for unsigned lengths and flags, and the explicit const
// void * for data: a plain 4 would call through a signature with a signed parameter. Rows 14 and
// 16 compare with the named method on the object instead of an export. Row 27 adds twice the level
// to the result, so that the value written through the pointer counts too.
std::vector<Position> Positions() {
  // The closures copy this pointer, not the text; the literal lives for the whole program, so it
  // is still valid when they run.
  const char *path = "/nowhere/file";
  return {
      {0, "Init", [] { return U(WQXEFS_Init()); }, [] { return U(CallAt<WQXBOOL>(0)); }},
      {1, "GetConnectionString", [] { return U(WQXEFS_GetConnectionString(&g_count)); },
       [] { return U(CallAt<char *>(1, &g_count)); }},
      {2, "Open", [=] { return U(WQXEFS_Open(path)); }, [=] { return U(CallAt<WQXBOOL>(2, path)); }},
      {3, "IsOpen", [] { return U(WQXEFS_IsOpen()); }, [] { return U(CallAt<WQXBOOL>(3)); }},
      {4, "Close", [] { return U(WQXEFS_Close()); }, [] { return U(CallAt<WQXBOOL>(4)); }},
      {5, "SetDefaultMode", [] { return U(WQXEFS_SetDefaultMode()); }, [] { return U(CallAt<WQXBOOL>(5)); }},
      {6, "GetFileList", [] { return U(WQXEFS_GetFileList("/", &g_count, 1)); },
       [] { return U(CallAt<FileEntry *>(6, "/", &g_count, 1u)); }},
      {7, "ReadFile", [=] { return U(WQXEFS_ReadFile(path)); }, [=] { return U(CallAt<WQXBOOL>(7, path)); }},
      {9, "ReadFileStop", [] { return U(WQXEFS_ReadFileStop()); }, [] { return U(CallAt<WQXBOOL>(9)); }},
      {10, "WriteFile", [=] { return U(WQXEFS_WriteFile(path, g_bytes, 4)); },
       [=] { return U(CallAt<WQXBOOL>(10, path, static_cast<const void *>(g_bytes), 4u)); }},
      {12, "WriteFileStop", [] { return U(WQXEFS_WriteFileStop()); }, [] { return U(CallAt<WQXBOOL>(12)); }},
      {13, "RemoveFile", [=] { return U(WQXEFS_RemoveFile(path)); }, [=] { return U(CallAt<WQXBOOL>(13, path)); }},
      {14, "RenameFile", [=] { return U(Object()->RenameFile(path, "/b")); },
       [=] { return U(CallAt<WQXBOOL>(14, path, "/b")); }},
      {15, "Reset", [] { return U(WQXEFS_Reset()); }, [] { return U(CallAt<WQXBOOL>(15)); }},
      {16, "GetWQXInfo", [] { return U(Object()->GetWQXInfo()); }, [] { return U(CallAt<WQXConfig *>(16)); }},
      {17, "GetAppInfo", [] { return U(WQXEFS_GetAppInfo("app")); }, [] { return U(CallAt<char *>(17, "app")); }},
      {18, "GetFreeMemSize", [=] { return U(WQXEFS_GetFreeMemSize(path)); },
       [=] { return U(CallAt<uint32_t>(18, path)); }},
      {19, "GetLastError", [] { return U(WQXEFS_GetLastError()); }, [] { return U(CallAt<int32_t>(19)); }},
      {20, "Free", [] { WQXEFS_Free(); return U(0); }, [] { CallAt<void>(20); return U(0); }},
      {22, "SendUserCmd", [] { return U(SendUserCmd(&g_userCmd)); }, [] { return U(CallAt<WQXBOOL>(22, &g_userCmd)); }},
      {23, "WriteStream", [] { return U(WriteStream(g_bytes, 4)); },
       [] { return U(CallAt<WQXBOOL>(23, static_cast<const void *>(g_bytes), 4u)); }},
      {24, "MakeDirectory", [=] { return U(MakeDirectory(path)); }, [=] { return U(CallAt<WQXBOOL>(24, path)); }},
      {25, "DeleteDirectory", [=] { return U(DeleteDirectory(path)); }, [=] { return U(CallAt<WQXBOOL>(25, path)); }},
      {26, "ChangePacketMode", [] { return U(ChangePacketMode()); }, [] { return U(CallAt<WQXBOOL>(26)); }},
      {27, "GetBatteryLevel", [] { return U(GetBatteryLevel(&g_level)) + U(g_level) * 2; },
       [] { return U(CallAt<WQXBOOL>(27, &g_level)) + U(g_level) * 2; }},
      {28, "GetUIFileList", [] { return U(WQXEFS_GetUIFileList("/", &g_count, 1)); },
       [] { return U(CallAt<FileEntry *>(28, "/", &g_count, 1u)); }},
  };
}

TEST(InterfacePositions, EveryPositionActsAsItsExport) {
  std::vector<Position> positions = Positions();
  // A row dropped from the table fails here instead of quietly leaving its position untested. The
  // indexes run from 0 to 29 without 8, 11, 21 and 29.
  ASSERT_EQ(positions.size(), 26u); // 30 operations less the four setters
  for (const Position &p : positions) {
    // Names the row in a failure, for example "13 RemoveFile", since the checks below are the same
    // for all rows.
    SCOPED_TRACE(std::to_string(p.index) + " " + p.name);
    Outcome byExport = Observe(p.byExport);
    Outcome byPosition = Observe(p.byPosition);
    // Result and last error are checked separately, so that a failure tells which of the two
    // differs and prints both values.
    EXPECT_EQ(byExport.result, byPosition.result);
    EXPECT_EQ(byExport.lastError, byPosition.lastError);
  }
}

} // namespace
