#include "cli/source_file.h"

#include "cli/cli_failure.h"
#include "platform/file_descriptor_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace wqxcli {

struct SourceFile::State {
  std::string name;
  wqx::FileDescriptor fd;
  uint64_t size = 0;
  std::string error;
};

namespace {

[[noreturn]] void Fail(const std::string &name) { throw CliFailure("cannot read " + name + ": " + std::strerror(errno)); }

} // namespace

// O_NONBLOCK keeps a fifo in the file's place from blocking the open; it
// is refused right after.
SourceFile::SourceFile(const std::filesystem::path &path) : state_(std::make_unique<State>()) {
  state_->name = path.u8string();
  state_->fd = wqx::FileDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!state_->fd.Valid()) Fail(state_->name);
  struct stat info;
  if (::fstat(state_->fd.Get(), &info) != 0) Fail(state_->name);
  if (S_ISDIR(info.st_mode)) throw CliFailure("cannot read " + state_->name + ": it is a folder (put -r copies folders)");
  if (!S_ISREG(info.st_mode)) throw CliFailure("cannot read " + state_->name + ": not a regular file");
  state_->size = static_cast<uint64_t>(info.st_size);
  ::posix_fadvise(state_->fd.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
}

SourceFile::~SourceFile() = default;

uint64_t SourceFile::Size() const { return state_->size; }

bool SourceFile::ReadAt(uint64_t offset, uint8_t *buffer, uint32_t length) {
  uint32_t done = 0;
  while (done < length) {
    ssize_t got = ::pread(state_->fd.Get(), buffer + done, length - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      state_->error = "cannot read " + state_->name + ": " + std::strerror(errno);
      return false;
    }
    if (got == 0) {
      state_->error = "cannot read " + state_->name + ": it became shorter while it was sent (it ends at byte " +
                      std::to_string(offset + done) + " of the " + std::to_string(state_->size) + " announced)";
      return false;
    }
    done += static_cast<uint32_t>(got);
  }
  return true;
}

const std::string &SourceFile::Error() const { return state_->error; }

} // namespace wqxcli
