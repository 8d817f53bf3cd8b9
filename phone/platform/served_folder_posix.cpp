// The served folder on POSIX systems. Paths are resolved part by part with
// openat from the served folder's descriptor, every folder opened with
// O_NOFOLLOW | O_DIRECTORY and every final entry examined without following
// it, so a link is never followed and nothing outside the folder is reached.
#include "phone/platform/served_folder.h"

#include "platform/file_descriptor_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace wqx {
namespace {

// Turns lists of path parts into file operations below one open root folder and reports each
// outcome as a FolderStatus. An operation first walks to the right folder with OpenFolder, or with
// OpenLeaf, which also classifies the final entry, and then makes its system call relative to the
// descriptor that the walk gave back. The classification decides the specific refusal (missing,
// link, wrong kind), and FromErrno translates what the system itself refuses. Writing takes two
// stages: BeginWrite creates a temporary file beside the target, and the object it hands out fills
// that file and renames it at Commit or removes it on destruction.
constexpr const char *kPartialPrefix = ".wqxefs-partial-";
// The largest size that fits in 32 bits: a file of 4,294,967,295 bytes is still opened, one of
// 4,294,967,296 is TooLarge.
constexpr uint64_t kMaxPhoneFileSize = 0xFFFFFFFFull;

FolderStatus FromErrno(int error) {
  switch (error) {
  case ENOENT: return FolderStatus::NotFound;
  case EEXIST: return FolderStatus::Exists;
  case ENOTEMPTY: return FolderStatus::NotEmpty;
  case ENOTDIR: return FolderStatus::NotAFolder;
  case EISDIR: return FolderStatus::NotAFile;
  // A used-up quota looks the same to the writer as a full disk.
  case ENOSPC:
  case EDQUOT: return FolderStatus::NoSpace;
  case EFBIG: return FolderStatus::TooLarge;
  case ENAMETOOLONG: return FolderStatus::NameTooLong;
  case EACCES:
  case EPERM:
  case EROFS: return FolderStatus::AccessDenied;
  case EBUSY:
  case ETXTBSY: return FolderStatus::Busy;
  // ELOOP is what an open with O_NOFOLLOW reports for a link, EINVAL what a rename of a folder
  // into its own subfolder reports, and EXDEV a rename across file systems.
  case ELOOP:
  case EINVAL:
  case EXDEV: return FolderStatus::BadPath;
  default: return FolderStatus::IoError;
  }
}

enum class Kind { Missing, File, Folder, Link, Other };

// What the entry name in the folder dir is, without following a link.
// Blocks for the file system. On failure the kind is Other.
FolderStatus KindOf(int dir, const std::string &name, Kind *kind, struct stat *info = nullptr) {
  *kind = Kind::Other;
  struct stat local;
  struct stat *st = info != nullptr ? info : &local;
  if (::fstatat(dir, name.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0) {
    // A missing entry is an answer, not a failure: the status is Ok with kind Missing, so that
    // BeginWrite, Commit and Rename can go on with a free name. In that case info holds nothing
    // usable.
    if (errno != ENOENT) return FromErrno(errno);
    *kind = Kind::Missing;
    return FolderStatus::Ok;
  }
  *kind = S_ISREG(st->st_mode) ? Kind::File
          : S_ISDIR(st->st_mode) ? Kind::Folder
          : S_ISLNK(st->st_mode) ? Kind::Link
                                 : Kind::Other;
  return FolderStatus::Ok;
}

// The status for an entry that is not what was wanted.
FolderStatus Unwanted(Kind kind, FolderStatus otherwise) {
  // Missing and Link have the same meaning for all callers; only the remaining kinds need the
  // caller's own status, such as NotAFile or NotAFolder.
  if (kind == Kind::Missing) return FolderStatus::NotFound;
  if (kind == Kind::Link) return FolderStatus::BadPath;
  return otherwise;
}

class PosixReadableFile final : public ReadableFile {
public:
  // The size is a snapshot from the open. Read does not stop at it, so a file that grows meanwhile
  // can yield more bytes than Size() told, and one that shrinks fewer.
  PosixReadableFile(FileDescriptor fd, uint64_t size) : fd_(std::move(fd)), size_(size) {}
  uint64_t Size() const override { return size_; }
  int64_t Read(uint8_t *buffer, uint32_t count) override {
    for (;;) {
      ssize_t got = ::read(fd_.Get(), buffer, count);
      // A signal that interrupts the read before it has data is no failure, so the read is
      // repeated. Otherwise got is passed on as it is: a count, 0 at the end, or -1.
      if (got >= 0 || errno != EINTR) return got;
    }
  }

private:
  FileDescriptor fd_;
  uint64_t size_;
};

class PosixPartialFile final : public PartialFile {
public:
  PosixPartialFile(FileDescriptor dir, std::string partialName, std::string targetName, FileDescriptor fd)
      : dir_(std::move(dir)), partialName_(std::move(partialName)), targetName_(std::move(targetName)),
        fd_(std::move(fd)) {}

  // Covers an abandoned write as well as a failed Commit. After a successful Commit the temporary
  // name no longer belongs to this object, so nothing may be unlinked.
  ~PosixPartialFile() override {
    if (committed_) return;
    fd_.Reset();
    ::unlinkat(dir_.Get(), partialName_.c_str(), 0);
  }

  // The system may take fewer bytes than offered: of 10,000 bytes a first write may take 4,096,
  // and the loop goes on with the other 5,904. Once failure_ is set, later calls write nothing and
  // return false, so no data can follow a gap.
  bool Write(const uint8_t *data, size_t count) override {
    while (failure_ == FolderStatus::Ok && count > 0) {
      ssize_t put = ::write(fd_.Get(), data, count);
      if (put < 0 && errno == EINTR) continue;
      // A write that takes 0 bytes without an error is treated as a full disk; repeating it could
      // loop forever.
      if (put <= 0) {
        failure_ = put < 0 ? FromErrno(errno) : FolderStatus::NoSpace;
        break;
      }
      data += put;
      count -= static_cast<size_t>(put);
    }
    return failure_ == FolderStatus::Ok;
  }

  FolderStatus Commit() override {
    // An incomplete file must not replace the target, so the first failure of Write is returned
    // before the target is touched.
    if (failure_ != FolderStatus::Ok) return failure_;
    Kind kind;
    FolderStatus status = KindOf(dir_.Get(), targetName_, &kind);
    if (status != FolderStatus::Ok) return status;
    // The target is examined again because it can have changed since BeginWrite. The rename below
    // would replace a link or a fifo without complaint, so these are refused here.
    if (kind != Kind::Missing && kind != Kind::File) return Unwanted(kind, FolderStatus::NotAFile);
    fd_.Reset();
    if (::renameat(dir_.Get(), partialName_.c_str(), dir_.Get(), targetName_.c_str()) != 0)
      return FromErrno(errno);
    // Set only after the rename has succeeded; on each earlier return the destructor still removes
    // the temporary file.
    committed_ = true;
    return FolderStatus::Ok;
  }

private:
  // Both names are relative to this one folder, so the rename stays within it, and the descriptor
  // keeps pointing to the folder even if it is renamed during the write.
  FileDescriptor dir_;
  std::string partialName_;
  std::string targetName_;
  FileDescriptor fd_;
  FolderStatus failure_ = FolderStatus::Ok;
  bool committed_ = false;
};

// Keeps no state between operations but the root descriptor and the random generator; each path is
// walked anew from the root, so changes made on the host in between are seen.
class PosixServedFolder final : public ServedFolder {
public:
  explicit PosixServedFolder(FileDescriptor root) : root_(std::move(root)), random_(std::random_device{}()) {}

  FolderStatus List(const PathParts &folder, std::vector<FolderEntry> *entries) override {
    FileDescriptor dir;
    FolderStatus status = OpenFolder(folder, folder.size(), &dir);
    if (status != FolderStatus::Ok) return status;
    // The stream takes a descriptor of its own and closes it.
    int own = ::fcntl(dir.Get(), F_DUPFD_CLOEXEC, 0);
    // The duplicate shares its read position with dir, which OpenFolder has just opened, so the
    // listing starts at the first entry.
    DIR *stream = own >= 0 ? ::fdopendir(own) : nullptr;
    if (stream == nullptr) {
      int error = errno;
      // Without a stream nobody else closes the duplicate. The error is saved first because close
      // may overwrite errno.
      if (own >= 0) ::close(own);
      return FromErrno(error);
    }
    return ReadEntries(stream, entries);
  }

  FolderStatus OpenRead(const PathParts &file, std::unique_ptr<ReadableFile> *out) override {
    FileDescriptor dir;
    Kind kind;
    FolderStatus status = OpenLeaf(file, &dir, &kind);
    if (status != FolderStatus::Ok) return status;
    if (kind != Kind::File) return Unwanted(kind, FolderStatus::NotAFile);
    // O_NONBLOCK: an entry swapped for a fifo meanwhile must not block the open.
    FileDescriptor fd(::openat(dir.Get(), file.back().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat info;
    if (!fd.Valid() || ::fstat(fd.Get(), &info) != 0) return FromErrno(errno);
    // The kind found by OpenLeaf may be out of date by now; this check is on the file actually
    // opened, as is the size check after it.
    if (!S_ISREG(info.st_mode)) return FolderStatus::NotAFile;
    if (static_cast<uint64_t>(info.st_size) > kMaxPhoneFileSize) return FolderStatus::TooLarge;
    *out = std::make_unique<PosixReadableFile>(std::move(fd), static_cast<uint64_t>(info.st_size));
    return FolderStatus::Ok;
  }

  FolderStatus BeginWrite(const PathParts &file, std::unique_ptr<PartialFile> *out) override {
    FileDescriptor dir;
    Kind kind;
    FolderStatus status = OpenLeaf(file, &dir, &kind);
    if (status != FolderStatus::Ok) return status;
    if (kind != Kind::Missing && kind != Kind::File) return Unwanted(kind, FolderStatus::NotAFile);
    // Only a name already taken leads to another attempt. With the random value 0x1a2b the name is
    // ".wqxefs-partial-00001a2b".
    for (int attempt = 0; attempt < 16; ++attempt) {
      char suffix[16];
      std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random_()));
      std::string partial = kPartialPrefix + std::string(suffix);
      // O_EXCL makes the open fail if the name exists, so another write's temporary file is never
      // opened or truncated.
      FileDescriptor fd(
          ::openat(dir.Get(), partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
      if (fd.Valid()) {
        *out = std::make_unique<PosixPartialFile>(std::move(dir), partial, file.back(), std::move(fd));
        return FolderStatus::Ok;
      }
      if (errno != EEXIST) return FromErrno(errno);
    }
    return FolderStatus::IoError;
  }

  FolderStatus RemoveFile(const PathParts &file) override {
    FileDescriptor dir;
    Kind kind;
    FolderStatus status = OpenLeaf(file, &dir, &kind);
    if (status != FolderStatus::Ok) return status;
    if (kind != Kind::File) return Unwanted(kind, FolderStatus::NotAFile);
    return ::unlinkat(dir.Get(), file.back().c_str(), 0) == 0 ? FolderStatus::Ok : FromErrno(errno);
  }

  FolderStatus Rename(const PathParts &from, const PathParts &to) override {
    FileDescriptor fromDir, toDir;
    Kind fromKind, toKind;
    FolderStatus status = OpenLeaf(from, &fromDir, &fromKind);
    if (status == FolderStatus::Ok) status = OpenLeaf(to, &toDir, &toKind);
    if (status != FolderStatus::Ok) return status;
    if (fromKind != Kind::File && fromKind != Kind::Folder) return Unwanted(fromKind, FolderStatus::NotAFile);
    // Whatever stands at the new name counts, even a link; renaming an entry to its own name
    // therefore gives Exists too.
    if (toKind != Kind::Missing) return FolderStatus::Exists;
    return RenameKeepingTarget(fromDir.Get(), from.back(), toDir.Get(), to.back());
  }

  FolderStatus MakeFolder(const PathParts &folder) override {
    // The served folder itself is always there, and folder.size() - 1 below would wrap around for
    // an empty path.
    if (folder.empty()) return FolderStatus::Exists;
    FileDescriptor dir;
    FolderStatus status = OpenFolder(folder, folder.size() - 1, &dir);
    if (status != FolderStatus::Ok) return status;
    return ::mkdirat(dir.Get(), folder.back().c_str(), 0777) == 0 ? FolderStatus::Ok : FromErrno(errno);
  }

  FolderStatus RemoveFolder(const PathParts &folder) override {
    FileDescriptor dir;
    Kind kind;
    FolderStatus status = OpenLeaf(folder, &dir, &kind);
    if (status != FolderStatus::Ok) return status;
    if (kind != Kind::Folder) return Unwanted(kind, FolderStatus::NotAFolder);
    if (::unlinkat(dir.Get(), folder.back().c_str(), AT_REMOVEDIR) == 0) return FolderStatus::Ok;
    // POSIX lets a system report a folder with entries as EEXIST or ENOTEMPTY; FromErrno alone
    // would turn the first into Exists.
    return errno == EEXIST ? FolderStatus::NotEmpty : FromErrno(errno);
  }

  FolderStatus FreeSpace(const PathParts &entry, uint64_t *bytes) override {
    FileDescriptor dir;
    FolderStatus status = FolderStatus::Ok;
    // OpenLeaf refuses an empty path, but the free space of the served folder itself is a valid
    // question.
    if (entry.empty()) {
      status = OpenFolder(entry, 0, &dir);
    } else {
      Kind kind;
      status = OpenLeaf(entry, &dir, &kind);
      if (status == FolderStatus::Ok && kind != Kind::File && kind != Kind::Folder)
        status = Unwanted(kind, FolderStatus::NotAFile);
      // A folder may be the mount point of another file system, so it is opened itself; for a
      // file, the folder holding it is asked.
      if (status == FolderStatus::Ok && kind == Kind::Folder) status = OpenFolder(entry, entry.size(), &dir);
    }
    if (status != FolderStatus::Ok) return status;
    struct statvfs info;
    // f_bavail leaves out blocks reserved for privileged users and counts in units of f_frsize:
    // 1,000 blocks of 4,096 bytes give 4,096,000.
    if (::fstatvfs(dir.Get(), &info) != 0) return FromErrno(errno);
    *bytes = static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
    return FolderStatus::Ok;
  }

private:
  // Opens the folder named by the first count parts, never following a
  // link. Blocks for the file system.
  FolderStatus OpenFolder(const PathParts &parts, size_t count, FileDescriptor *out) const {
    // Opening "." gives the walk a descriptor of its own, so root_ stays in place; with count 0
    // this is already the result. For the parts a, b, c and count 2, the loop opens a, then b
    // inside it.
    FileDescriptor dir(::openat(root_.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.Valid()) return FromErrno(errno);
    for (size_t i = 0; i < count; ++i) {
      FileDescriptor next(::openat(dir.Get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!next.Valid()) {
        int error = errno;
        Kind kind;
        // A link and a plain file can fail with the same error here, so the entry is examined to
        // tell BadPath from NotAFolder. KindOf may change errno, hence the saved copy.
        if ((error == ENOTDIR || error == ELOOP) && KindOf(dir.Get(), parts[i], &kind) == FolderStatus::Ok)
          return Unwanted(kind, FolderStatus::NotAFolder);
        return FromErrno(error);
      }
      dir = std::move(next);
    }
    *out = std::move(dir);
    return FolderStatus::Ok;
  }

  // Opens the folder that holds the final part and tells what that part is.
  // The served folder itself is no final entry: BadPath.
  FolderStatus OpenLeaf(const PathParts &parts, FileDescriptor *dir, Kind *kind) const {
    if (parts.empty()) return FolderStatus::BadPath;
    FolderStatus status = OpenFolder(parts, parts.size() - 1, dir);
    if (status != FolderStatus::Ok) return status;
    return KindOf(dir->Get(), parts.back(), kind);
  }

  static FolderStatus ReadEntries(DIR *stream, std::vector<FolderEntry> *entries) {
    entries->clear();
    // readdir returns null both at the end and on a failure; only errno tells them apart, so it
    // must be 0 beforehand.
    errno = 0;
    while (dirent *entry = ::readdir(stream)) {
      std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      Kind kind;
      struct stat info;
      if (KindOf(::dirfd(stream), name, &kind, &info) != FolderStatus::Ok) continue;
      if (kind == Kind::File || kind == Kind::Folder)
        entries->push_back({name, kind == Kind::Folder, kind == Kind::File ? static_cast<uint64_t>(info.st_size) : 0});
      errno = 0;
    }
    int error = errno;
    ::closedir(stream);
    if (error != 0) return FromErrno(error);
    // Strings compare by unsigned byte values, without regard to locale: "B" (0x42) comes before
    // "a" (0x61).
    std::sort(entries->begin(), entries->end(),
              [](const FolderEntry &a, const FolderEntry &b) { return a.name < b.name; });
    return FolderStatus::Ok;
  }

  // Renames without ever replacing an entry that appears at the target.
  static FolderStatus RenameKeepingTarget(int fromDir, const std::string &from, int toDir, const std::string &to) {
#if defined(__linux__)
    // The kernel checks the target and renames in one step, so an entry created after the check in
    // Rename makes this call fail with EEXIST.
    if (::renameat2(fromDir, from.c_str(), toDir, to.c_str(), RENAME_NOREPLACE) == 0) return FolderStatus::Ok;
    // ENOSYS means that the kernel lacks the call, EINVAL that the file system does not take the
    // flag; both go on to the plain rename. EINVAL for a folder moved into itself comes back from
    // there and ends as BadPath.
    if (errno != ENOSYS && errno != EINVAL) return FromErrno(errno);
#endif
    return ::renameat(fromDir, from.c_str(), toDir, to.c_str()) == 0 ? FolderStatus::Ok : FromErrno(errno);
  }

  FileDescriptor root_;
  std::mt19937 random_;
};

} // namespace

std::unique_ptr<ServedFolder> OpenServedFolder(const std::string &root, std::string *error) {
  // Opened without O_NOFOLLOW, unlike the folders below it: the root may itself be given as a
  // link. The descriptor stays with the folder found now, even if the path later names another
  // one.
  FileDescriptor fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.Valid()) {
    *error = "cannot serve " + root + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<PosixServedFolder>(std::move(fd));
}

} // namespace wqx
