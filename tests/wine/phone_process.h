// wqxefs-phone.exe started as a process of its own, serving a temporary
// folder under a name of its own, for tests linked against the DLL. The
// phone is published once the constructor returns; the destructor ends the
// process, which closes its pipes.
#pragma once

#include "tests/support/temp_dir.h"

#include <windows.h>

#include <string>
#include <vector>

namespace wqxtest {

// A program built beside the tests (a path of the build machine), as Wine
// names it.
std::string BuiltProgram(const std::string &buildPath);

class PhoneProcess {
public:
  // Starts the phone with these options besides --root and --name. Fails
  // the test (ADD_FAILURE) when it does not come up within 10 seconds.
  explicit PhoneProcess(const std::vector<std::string> &options = {});
  ~PhoneProcess();
  PhoneProcess(const PhoneProcess &) = delete;
  PhoneProcess &operator=(const PhoneProcess &) = delete;

  bool Running() const;
  // The device path the host opens: \\.\pipe\wqxefs\ and the name.
  const std::string &DevicePath() const { return devicePath_; }
  // The folder served, as this process names it.
  std::string Served(const std::string &relative = "") const;
  // Ends the phone at once: its pipes close, as when the phone is unplugged.
  void Kill();

private:
  TempDir root_;
  std::string devicePath_;
  PROCESS_INFORMATION process_{};
};

} // namespace wqxtest
