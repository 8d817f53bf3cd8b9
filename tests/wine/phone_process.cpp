/*
 * Runs the phone executable as a child process that serves a temporary folder. The constructor
 * builds the command line, starts the process and polls until its first pipe exists. The
 * destructor kills the process before it closes the handles, because both the running check and
 * the kill work through the process handle.
 */
#include "tests/wine/phone_process.h"

#include "tests/support/unique_name.h"

#include <gtest/gtest.h>


namespace wqxtest {
namespace {

constexpr DWORD kStartBoundMs = 10000;

std::string Quoted(const std::string &argument) { return "\"" + argument + "\""; }

} // namespace

std::string BuiltProgram(const std::string &buildPath) {
  std::string path = "Z:" + buildPath;
  for (char &c : path)
    if (c == '/') c = '\\';
  return path;
}

PhoneProcess::PhoneProcess(const std::vector<std::string> &options) {
  std::string name = wqxtest::UniqueName("w");
  devicePath_ = "\\\\.\\pipe\\wqxefs\\" + name;
  std::string command = Quoted(BuiltProgram(WQXEFS_PHONE_EXE)) + " --root " + Quoted(root_.Path()) + " --name " + name;
  for (const std::string &option : options) command += " " + Quoted(option);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  // CreateProcessA wants a writable, null-terminated command line, so the string is copied into a
  // buffer.
  std::vector<char> line(command.begin(), command.end());
  line.push_back('\0');
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process_)) {
    ADD_FAILURE() << "cannot start " << command << ": system error " << GetLastError();
    return;
  }
  std::string in = devicePath_ + "\\10";
  for (DWORD waited = 0; waited < kStartBoundMs; waited += 10) {
    // A timeout also proves that the pipe exists, with no instance free; other errors mean it is
    // not there yet.
    if (WaitNamedPipeA(in.c_str(), 1) || GetLastError() == ERROR_SEM_TIMEOUT) return; // published
    if (!Running()) break;
    Sleep(10);
  }
  ADD_FAILURE() << "the phone did not come up: " << command;
}

PhoneProcess::~PhoneProcess() {
  Kill();
  if (process_.hThread != nullptr) CloseHandle(process_.hThread);
  if (process_.hProcess != nullptr) CloseHandle(process_.hProcess);
}

bool PhoneProcess::Running() const {
  return process_.hProcess != nullptr && WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT;
}

std::string PhoneProcess::Served(const std::string &relative) const {
  return relative.empty() ? root_.Path() : root_.Path() + "\\" + relative;
}

void PhoneProcess::Kill() {
  if (!Running()) return;
  TerminateProcess(process_.hProcess, 1);
  // TerminateProcess returns before the process has ended, so wait for the end itself.
  WaitForSingleObject(process_.hProcess, kStartBoundMs);
}

} // namespace wqxtest
