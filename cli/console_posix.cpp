/*
 * Answers for the standard streams through the file descriptor behind each, so reads here bypass
 * stdio's buffer.
 */
#include "cli/console.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace wqxcli {

bool IsTerminal(std::FILE *stream) { return isatty(fileno(stream)) == 1; }

int TerminalColumns(std::FILE *stream) {
  winsize size{};
  // A terminal may report zero columns, which counts as unknown.
  if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

// POSIX streams never translate bytes.
void UseBinaryMode(std::FILE *) {}

long ReadAvailable(std::FILE *stream, void *buffer, unsigned long size) {
  ssize_t got = read(fileno(stream), buffer, size);
  return got < 0 ? -1 : static_cast<long>(got);
}

} // namespace wqxcli
