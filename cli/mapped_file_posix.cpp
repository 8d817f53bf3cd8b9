/*
 * Opens a regular file, maps it whole on request and gives pages back as the caller moves on. The
 * order is constructor, Map, then Release with growing offsets; the destructor unmaps. The size
 * taken at opening is used for both mapping and unmapping. An empty file leaves base null, which
 * turns Release and the unmapping into no-ops.
 */
#include "cli/mapped_file.h"

#include "cli/cli_failure.h"
#include "platform/file_descriptor_posix.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace wqxcli {

struct MappedFile::State {
  std::string name;
  wqx::FileDescriptor fd;
  uint64_t size = 0;
  void *base = nullptr;
  uint64_t released = 0;
};

namespace {

// Reads errno, so call it before anything else can change it.
[[noreturn]] void Fail(const std::string &what, const std::string &name) {
  throw CliFailure(what + " " + name + ": " + std::strerror(errno));
}

} // namespace

// O_NONBLOCK keeps a fifo in the file's place from blocking the open; it
// is refused right after.
MappedFile::MappedFile(const std::filesystem::path &path) : state_(std::make_unique<State>()) {
  state_->name = path.u8string();
  state_->fd = wqx::FileDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!state_->fd.Valid()) Fail("cannot read", state_->name);
  struct stat info;
  // Asks the open descriptor, not the path, so the checks hold for the very file that is mapped
  // later.
  if (::fstat(state_->fd.Get(), &info) != 0) Fail("cannot read", state_->name);
  if (S_ISDIR(info.st_mode)) throw CliFailure("cannot read " + state_->name + ": it is a folder (put -r copies folders)");
  if (!S_ISREG(info.st_mode)) throw CliFailure("cannot read " + state_->name + ": not a regular file");
  state_->size = static_cast<uint64_t>(info.st_size);
}

MappedFile::~MappedFile() {
  if (state_->base != nullptr) ::munmap(state_->base, state_->size);
}

uint64_t MappedFile::Size() const { return state_->size; }

const uint8_t *MappedFile::Map() {
  // mmap refuses a length of zero.
  if (state_->size == 0) return nullptr;
  void *base = ::mmap(nullptr, state_->size, PROT_READ, MAP_PRIVATE, state_->fd.Get(), 0);
  // MAP_FAILED is not null, so it must not reach base, where the destructor would unmap it.
  if (base == MAP_FAILED) Fail("cannot map", state_->name);
  state_->base = base;
  ::madvise(base, state_->size, MADV_SEQUENTIAL);
  return static_cast<const uint8_t *>(base);
}

void MappedFile::Release(uint64_t upTo) {
  static const uint64_t page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  if (state_->base == nullptr) return;
  // Rounds down to whole pages: with pages of 4096, an upTo of 10000 gives 8192, and the page
  // still in use stays.
  uint64_t end = upTo / page * page;
  if (end <= state_->released) return;
  ::madvise(static_cast<uint8_t *>(state_->base) + state_->released, end - state_->released, MADV_DONTNEED);
  state_->released = end;
}

} // namespace wqxcli
