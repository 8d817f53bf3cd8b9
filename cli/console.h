// The standard streams as the operating system sees them: whether one is a
// terminal, how wide the terminal is, and binary mode for raw bytes.
#pragma once

#include <cstdio>

namespace wqxcli {

// True when the stream is connected to a terminal (a console on Windows).
// Does not block; any thread may call it.
bool IsTerminal(std::FILE *stream);

// The width of the terminal behind the stream in columns, or 80 when it is
// not known. Does not block.
int TerminalColumns(std::FILE *stream);

// Makes the stream pass bytes unchanged (no newline translation). Call it
// before the first read or write of the stream.
void UseBinaryMode(std::FILE *stream);

// Reads what the stream has now, at least one byte, up to `size`, bypassing
// the stream's buffer (use no other read on it). Blocks until bytes come.
// Returns the count, 0 at the end of the input, or -1 when the read failed
// or a signal broke it off (look at Interrupted()).
long ReadAvailable(std::FILE *stream, void *buffer, unsigned long size);

} // namespace wqxcli
