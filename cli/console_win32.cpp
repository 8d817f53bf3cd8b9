#include "cli/console.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace wqxcli {
namespace {

HANDLE HandleOf(std::FILE *stream) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))); }

} // namespace

bool IsTerminal(std::FILE *stream) { return _isatty(_fileno(stream)) != 0; }

int TerminalColumns(std::FILE *stream) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(HandleOf(stream), &info)) return info.srWindow.Right - info.srWindow.Left + 1;
  return 80;
}

void UseBinaryMode(std::FILE *stream) { _setmode(_fileno(stream), _O_BINARY); }

// The write end of a pipe that was closed reports ERROR_BROKEN_PIPE: the end
// of the input, not a failure.
long ReadAvailable(std::FILE *stream, void *buffer, unsigned long size) {
  DWORD got = 0;
  if (::ReadFile(HandleOf(stream), buffer, size, &got, nullptr)) return static_cast<long>(got);
  return ::GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
}

} // namespace wqxcli
