#include "mount/fuse_operations.h"

#include "mount/mounted_phone.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace wqxmount {
namespace {

// The kernel's read-ahead for the mount's files.
constexpr unsigned kReadAhead = 64u << 10;
// Requests the kernel may have under way for the mount in the background.
constexpr unsigned kBackgroundRequests = 64;

MountedPhone &Phone() { return *static_cast<MountedPhone *>(fuse_get_context()->private_data); }

OpenFile *OpenOf(const fuse_file_info *info) {
  return info != nullptr && info->fh != 0 ? reinterpret_cast<OpenFile *>(info->fh) : nullptr;
}

// Attributes live as long as a listing; the kernel asks again after that.
// Reads and writes of up to kLargestTransfer (the mount's max_read); reads
// through the kernel's cache come as its read-ahead makes them (128 KiB).
void *Init(fuse_conn_info *connection, fuse_config *config) {
  connection->max_read = kLargestTransfer;
  connection->max_write = kLargestTransfer;
  // The kernel's read-ahead goes out as background requests, at most
  // max_background of them under way, and past the congestion threshold
  // the kernel takes the mount as congested. With more than the defaults
  // (12, 9), cp out of a file that is still arriving ran faster.
  // A read-ahead of 64 KiB (the kernel's default for a mount is 128 KiB;
  // the mount may only lower it): while the file arrives, a request is
  // answered once its few chunks are in, and cp, which waits for each,
  // keeps closer behind the fill.
  connection->max_readahead = kReadAhead;
  connection->max_background = kBackgroundRequests;
  connection->congestion_threshold = kBackgroundRequests * 3 / 4;
  // Reads go from the local copy to FUSE by splice (no copy through the
  // mount); writes come in plain (splicing them in measured no faster).
  connection->want |= connection->capable & (FUSE_CAP_SPLICE_WRITE | FUSE_CAP_SPLICE_MOVE);
  // Every listing hands the kernel each entry's attributes, so that ls -l
  // of a big folder asks nothing more (by default only its first part
  // would).
  connection->want &= ~FUSE_CAP_READDIRPLUS_AUTO;
  config->attr_timeout = 1.0;
  config->entry_timeout = 1.0;
  config->negative_timeout = 0;
  config->hard_remove = 1; // an open file that is removed is removed, not hidden
  config->use_ino = 0;
  return fuse_get_context()->private_data;
}

int GetAttr(const char *path, struct stat *attributes, fuse_file_info *info) {
  return Phone().GetAttr(path, OpenOf(info), attributes);
}

// Entries go with their places, so that libfuse hands each one's
// attributes to the kernel (it drops them for a listing filled in one go)
// and a big folder goes out in as many replies as the kernel asks for.
int ReadDir(const char *path, void *buffer, fuse_fill_dir_t fill, off_t offset, fuse_file_info *,
            fuse_readdir_flags flags) {
  fuse_fill_dir_flags plus = (flags & FUSE_READDIR_PLUS) != 0 ? FUSE_FILL_DIR_PLUS : fuse_fill_dir_flags(0);
  return Phone().ReadFolder(path, static_cast<uint64_t>(offset),
                            [&](const std::string &name, const struct stat &attributes, uint64_t next) {
                              return fill(buffer, name.c_str(), &attributes, static_cast<off_t>(next), plus) != 0;
                            });
}

// A file opened only for writing skips the kernel's cache: its bytes go
// from the writer's buffer into the request without a copy into pages that
// no one reads (and that the next read open drops anyway, the cache of a
// written file being new). Reads keep the cache, so that mmap works and a
// second read is served by the kernel.
void SetCaching(fuse_file_info *info) { info->direct_io = (info->flags & O_ACCMODE) == O_WRONLY ? 1 : 0; }

int Open(const char *path, fuse_file_info *info) {
  OpenFile *open = nullptr;
  bool keepCache = false;
  int result = Phone().Open(path, info->flags, &open, &keepCache);
  if (result != 0) return result;
  info->fh = reinterpret_cast<uint64_t>(open);
  info->keep_cache = keepCache ? 1 : 0;
  SetCaching(info);
  return 0;
}

int Create(const char *path, mode_t, fuse_file_info *info) {
  OpenFile *open = nullptr;
  int result = Phone().Create(path, info->flags, &open);
  if (result != 0) return result;
  info->fh = reinterpret_cast<uint64_t>(open);
  SetCaching(info);
  return 0;
}

// Reads hand FUSE the local copy's descriptor, so that libfuse can splice
// the bytes without copying them through the mount.
int ReadBuffer(const char *, fuse_bufvec **out, size_t length, off_t offset, fuse_file_info *info) {
  FileNode &node = *OpenOf(info)->node;
  long readable = node.Readable(length, static_cast<uint64_t>(offset));
  if (readable < 0) return static_cast<int>(readable);
  auto *buffers = static_cast<fuse_bufvec *>(std::malloc(sizeof(fuse_bufvec)));
  if (buffers == nullptr) return -ENOMEM;
  *buffers = FUSE_BUFVEC_INIT(static_cast<size_t>(readable));
  buffers->buf[0].flags = static_cast<fuse_buf_flags>(FUSE_BUF_IS_FD | FUSE_BUF_FD_SEEK);
  buffers->buf[0].fd = node.Fd();
  buffers->buf[0].pos = offset;
  *out = buffers;
  return 0;
}

// Requests are read into memory (never spliced), so a write's bytes lie in
// one buffer: the serving thread's.
int WriteBuffer(const char *, fuse_bufvec *from, off_t offset, fuse_file_info *info) {
  const fuse_buf &buffer = from->buf[from->idx];
  if (from->count != 1 || (buffer.flags & FUSE_BUF_IS_FD) != 0 || from->off > buffer.size) return -EIO;
  size_t length = buffer.size - from->off;
  const char *data = static_cast<const char *>(buffer.mem) + from->off;
  int result = Phone().Write(*OpenOf(info), data, length, static_cast<uint64_t>(offset));
  return result != 0 ? result : static_cast<int>(length);
}

int Flush(const char *, fuse_file_info *info) { return Phone().Flush(*OpenOf(info)); }

int Fsync(const char *, int, fuse_file_info *info) { return Phone().Flush(*OpenOf(info)); }

int Release(const char *, fuse_file_info *info) {
  Phone().Release(OpenOf(info));
  return 0;
}

int Truncate(const char *path, off_t size, fuse_file_info *info) {
  if (size < 0) return -EINVAL;
  return Phone().Truncate(path, OpenOf(info), static_cast<uint64_t>(size));
}

int MakeFolder(const char *path, mode_t) { return Phone().MakeFolder(path); }
int RemoveFolder(const char *path) { return Phone().RemoveFolder(path); }
int Remove(const char *path) { return Phone().Remove(path); }
int Rename(const char *from, const char *to, unsigned flags) { return Phone().Rename(from, to, flags); }
int StatFs(const char *, struct statvfs *space) { return Phone().FreeSpace(space); }

// The phone keeps no modes, owners or times: these succeed and change
// nothing, so that cp -a and rsync -a complete.
int ChangeMode(const char *, mode_t, fuse_file_info *) { return 0; }
int ChangeOwner(const char *, uid_t, gid_t, fuse_file_info *) { return 0; }
int ChangeTimes(const char *, const struct timespec[2], fuse_file_info *) { return 0; }

fuse_operations MakeOperations() {
  fuse_operations operations{};
  operations.init = Init;
  operations.getattr = GetAttr;
  operations.readdir = ReadDir;
  operations.open = Open;
  operations.create = Create;
  operations.read_buf = ReadBuffer;
  operations.write_buf = WriteBuffer;
  operations.flush = Flush;
  operations.fsync = Fsync;
  operations.release = Release;
  operations.truncate = Truncate;
  operations.mkdir = MakeFolder;
  operations.rmdir = RemoveFolder;
  operations.unlink = Remove;
  operations.rename = Rename;
  operations.statfs = StatFs;
  operations.chmod = ChangeMode;
  operations.chown = ChangeOwner;
  operations.utimens = ChangeTimes;
  return operations;
}

} // namespace

const fuse_operations &MountOperations() {
  static const fuse_operations operations = MakeOperations();
  return operations;
}

} // namespace wqxmount
