/*
 * Does the mapping with Windows handles: the constructor opens and measures the file, Map creates
 * the mapping and its view, and Release trims the part already used. A failed system call goes to
 * Fail, which throws with the system's code. The view is null until Map succeeds and for an empty
 * file, and Release and the destructor then do nothing.
 */
#include "cli/mapped_file.h"

#include "cli/cli_failure.h"
#include "platform/owned_handle_win32.h"

#include <windows.h>

namespace wqxcli {

struct MappedFile::State {
  std::string name;
  wqx::OwnedHandle file;
  // Members are destroyed in reverse order, so the mapping closes before the file; the view is
  // unmapped earlier still, in the destructor's body.
  wqx::OwnedHandle mapping;
  uint64_t size = 0;
  void *view = nullptr;
  uint64_t released = 0;
};

namespace {

[[noreturn]] void Fail(const std::string &what, const std::string &name) {
  // Taken first, before building the text can replace the thread's last error.
  DWORD code = ::GetLastError();
  std::string reason = code == ERROR_NOT_ENOUGH_MEMORY || code == ERROR_COMMITMENT_LIMIT
                           ? "not enough room in this 32-bit process"
                           : "system error " + std::to_string(code);
  throw CliFailure(what + " " + name + ": " + reason);
}

} // namespace

MappedFile::MappedFile(const std::filesystem::path &path) : state_(std::make_unique<State>()) {
  state_->name = path.u8string();
  // CreateFileW, as called below, fails on a folder with a plain access error, so folders are
  // recognised here to give a clearer message.
  DWORD attributes = ::GetFileAttributesW(path.wstring().c_str());
  // The invalid value has every bit set and would pass for a folder. A missing file goes on to
  // CreateFileW, whose error is the one reported.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    throw CliFailure("cannot read " + state_->name + ": it is a folder (put -r copies folders)");
  state_->file = wqx::OwnedHandle(::CreateFileW(path.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!state_->file.Valid()) Fail("cannot read", state_->name);
  // Turns away pipes and consoles, which open like files but cannot be mapped.
  if (::GetFileType(state_->file.Get()) != FILE_TYPE_DISK)
    throw CliFailure("cannot read " + state_->name + ": not a regular file");
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(state_->file.Get(), &size)) Fail("cannot read", state_->name);
  state_->size = static_cast<uint64_t>(size.QuadPart);
}

MappedFile::~MappedFile() {
  if (state_->view != nullptr) ::UnmapViewOfFile(state_->view);
}

uint64_t MappedFile::Size() const { return state_->size; }

const uint8_t *MappedFile::Map() {
  // CreateFileMappingW fails for a file of zero length.
  if (state_->size == 0) return nullptr;
  state_->mapping = wqx::OwnedHandle(::CreateFileMappingW(state_->file.Get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
  if (!state_->mapping.Valid()) Fail("cannot map", state_->name);
  // A length of zero maps everything to the end of the mapping.
  state_->view = ::MapViewOfFile(state_->mapping.Get(), FILE_MAP_READ, 0, 0, 0);
  if (state_->view == nullptr) Fail("cannot map", state_->name);
  return static_cast<const uint8_t *>(state_->view);
}

// Unlocking pages that were never locked takes them out of the working set,
// which is what is wanted here; the call reports ERROR_NOT_LOCKED for it.
void MappedFile::Release(uint64_t upTo) {
  static const uint64_t page = [] {
    SYSTEM_INFO info;
    ::GetSystemInfo(&info);
    return static_cast<uint64_t>(info.dwPageSize);
  }();
  if (state_->view == nullptr) return;
  // With pages of 4096, an upTo of 5000 releases the first page; a following 8191 also rounds to
  // 4096 and returns at the next check.
  uint64_t end = upTo / page * page;
  if (end <= state_->released) return;
  ::VirtualUnlock(static_cast<uint8_t *>(state_->view) + state_->released, static_cast<SIZE_T>(end - state_->released));
  state_->released = end;
}

} // namespace wqxcli
