#include "cli/source_file.h"

#include "cli/cli_failure.h"
#include "platform/owned_handle_win32.h"

#include <windows.h>

namespace wqxcli {

struct SourceFile::State {
  std::string name;
  wqx::OwnedHandle file;
  uint64_t size = 0;
  std::string error;
};

namespace {

std::string SystemError() { return "system error " + std::to_string(::GetLastError()); }

[[noreturn]] void Fail(const std::string &name) { throw CliFailure("cannot read " + name + ": " + SystemError()); }

} // namespace

SourceFile::SourceFile(const std::filesystem::path &path) : state_(std::make_unique<State>()) {
  state_->name = path.u8string();
  DWORD attributes = ::GetFileAttributesW(path.wstring().c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    throw CliFailure("cannot read " + state_->name + ": it is a folder (put -r copies folders)");
  state_->file = wqx::OwnedHandle(::CreateFileW(path.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!state_->file.Valid()) Fail(state_->name);
  if (::GetFileType(state_->file.Get()) != FILE_TYPE_DISK)
    throw CliFailure("cannot read " + state_->name + ": not a regular file");
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(state_->file.Get(), &size)) Fail(state_->name);
  state_->size = static_cast<uint64_t>(size.QuadPart);
}

SourceFile::~SourceFile() = default;

uint64_t SourceFile::Size() const { return state_->size; }

// The offset travels in the OVERLAPPED record; on a handle opened for
// plain reads the call still waits for the bytes.
bool SourceFile::ReadAt(uint64_t offset, uint8_t *buffer, uint32_t length) {
  uint32_t done = 0;
  while (done < length) {
    uint64_t at = offset + done;
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD got = 0;
    if (!::ReadFile(state_->file.Get(), buffer + done, length - done, &got, &where) && ::GetLastError() != ERROR_HANDLE_EOF) {
      state_->error = "cannot read " + state_->name + ": " + SystemError();
      return false;
    }
    if (got == 0) {
      state_->error = "cannot read " + state_->name + ": it became shorter while it was sent (it ends at byte " +
                      std::to_string(at) + " of the " + std::to_string(state_->size) + " announced)";
      return false;
    }
    done += got;
  }
  return true;
}

const std::string &SourceFile::Error() const { return state_->error; }

} // namespace wqxcli
