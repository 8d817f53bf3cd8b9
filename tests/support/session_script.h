// The session every kind of phone is put through by the tests of the
// exports: open already done, it makes, renames and removes entries of the
// served folder, runs every short command, and closes. The integration tests
// run it against an in-process phone; the Windows leg against
// wqxefs-phone.exe through wqxefs.dll. Uses the exports only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace wqxtest {

// What the phone was told to answer.
struct SessionPhone {
  uint16_t solutionVersion;
  uint32_t bufferLength;
  uint32_t freeSize;
  int32_t batteryLevel;
  std::string notesInfo; // the text of the application "Notes"
};

// Runs the session on the open phone that serves the folder at served,
// with GoogleTest's assertions; a fatal failure ends it early.
void RunSession(const SessionPhone &phone, const std::filesystem::path &served);

} // namespace wqxtest
