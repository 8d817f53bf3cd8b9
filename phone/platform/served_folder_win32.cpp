// The served folder on Windows. Names are UTF-8; each is refused (BadPath)
// where Windows would give it another meaning: a stream (":"), a wildcard or
// reserved character, a trailing dot or space, a device name (CON, NUL,
// COM1, ...). Every operation first opens the folder that holds its entry,
// keeps it open without delete sharing (so it cannot be renamed or replaced
// meanwhile), and checks that the system's final path of that folder, and of
// every existing entry it touches, is exactly the served folder's final path
// followed by the requested names: a link or junction anywhere on the way
// resolves elsewhere and is refused, also where the system follows links
// without reporting them. Files are read through the handle that was checked.
#include "phone/platform/served_folder.h"

#include "platform/owned_handle_win32.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>

namespace wqx {
namespace {

// A file being written sits in its target's own folder under this prefix plus eight hex digits
// until Commit moves it to its real name.
constexpr const wchar_t *kPartialPrefix = L".wqxefs-partial-";
// 4294967295 bytes, the most that 32 bits can hold. OpenRead accepts a file of exactly this size
// and answers TooLarge for one byte more.
constexpr uint64_t kMaxPhoneFileSize = 0xFFFFFFFFull;
// Others may still read and write inside the folder, but while a handle with this share mode is
// open, Windows refuses to rename or delete the folder.
constexpr DWORD kShareNoDelete = FILE_SHARE_READ | FILE_SHARE_WRITE;

// Folds the many system codes into the few statuses callers know. A move to another volume
// (ERROR_NOT_SAME_DEVICE) counts as BadPath, and a code not named here becomes IoError.
FolderStatus FromError(DWORD error) {
  switch (error) {
  case ERROR_FILE_NOT_FOUND:
  case ERROR_PATH_NOT_FOUND: return FolderStatus::NotFound;
  case ERROR_FILE_EXISTS:
  case ERROR_ALREADY_EXISTS: return FolderStatus::Exists;
  case ERROR_DIR_NOT_EMPTY: return FolderStatus::NotEmpty;
  case ERROR_DIRECTORY: return FolderStatus::NotAFolder;
  case ERROR_DISK_FULL:
  case ERROR_HANDLE_DISK_FULL: return FolderStatus::NoSpace;
  case ERROR_FILE_TOO_LARGE: return FolderStatus::TooLarge;
  case ERROR_FILENAME_EXCED_RANGE:
  case ERROR_BUFFER_OVERFLOW: return FolderStatus::NameTooLong;
  case ERROR_ACCESS_DENIED:
  case ERROR_WRITE_PROTECT: return FolderStatus::AccessDenied;
  case ERROR_SHARING_VIOLATION:
  case ERROR_LOCK_VIOLATION:
  case ERROR_BUSY: return FolderStatus::Busy;
  case ERROR_INVALID_NAME:
  case ERROR_BAD_PATHNAME:
  case ERROR_NOT_SAME_DEVICE: return FolderStatus::BadPath;
  default: return FolderStatus::IoError;
  }
}

// Call it directly after the failed system call, since a further call, even one that closes a
// handle, may replace the thread's last error.
FolderStatus LastStatus() { return FromError(GetLastError()); }

// UTF-8 to UTF-16; false for bytes that are not UTF-8.
bool Widen(const std::string &utf8, std::wstring *wide) {
  // MultiByteToWideChar reports a length of 0 as an error, so empty text is answered here and not
  // mistaken for bad UTF-8.
  if (utf8.empty()) {
    wide->clear();
    return true;
  }
  // The first call only measures and the second converts. The flag makes invalid bytes fail
  // instead of turning into a replacement character. A zero byte inside the text survives, and
  // PlainName refuses it later as a control character.
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (n <= 0) return false;
  wide->assign(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), &(*wide)[0], n);
  return true;
}

// Measures, then converts, like Widen. With flags 0 an unpaired surrogate, which Windows allows in
// file names, does not fail but comes out as the replacement character.
std::string Narrow(const std::wstring &wide) {
  if (wide.empty()) return std::string();
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &utf8[0], n, nullptr, nullptr);
  return utf8;
}

// CON, PRN, AUX, NUL, COM1-9, LPT1-9, alone or before an extension.
bool DeviceName(const std::wstring &name) {
  // Only the part before the first dot counts, in any case: "nul.tar.gz" gives "NUL" and is
  // refused. Without a dot, find returns npos and the whole name is the stem.
  std::wstring stem = name.substr(0, name.find(L'.'));
  for (wchar_t &c : stem) c = static_cast<wchar_t>(towupper(c));
  if (stem == L"CON" || stem == L"PRN" || stem == L"AUX" || stem == L"NUL") return true;
  // "com1.txt" has the stem "COM1" and is a device, while "COM10" has five characters and "COM0"
  // is outside 1 to 9, so both pass.
  return stem.size() == 4 && (stem.compare(0, 3, L"COM") == 0 || stem.compare(0, 3, L"LPT") == 0) && stem[3] >= L'1' &&
         stem[3] <= L'9';
}

// A name Windows takes as that name and nothing else.
bool PlainName(const std::wstring &name) {
  // The trailing-dot test also refuses "." and "..", so no part can climb out of the served
  // folder.
  if (name.empty() || name.back() == L'.' || name.back() == L' ') return false;
  // Refusing both slashes keeps one part from becoming two path levels, and refusing characters
  // below 0x20 keeps a zero byte from cutting the path short where it is passed on as a C string.
  for (wchar_t c : name)
    if (c < 0x20 || std::wstring(L"<>:\"/\\|?*").find(c) != std::wstring::npos) return false;
  return !DeviceName(name);
}

// The system's final path of an open file or folder, empty on failure.
std::wstring FinalPath(HANDLE handle) {
  std::wstring path(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    // On success the result is the length without the terminator, hence smaller than the buffer.
    // If the buffer is too small, it is the size needed with the terminator, so the second attempt
    // has room. A path that grows again in between ends as a failure.
    DWORD n = GetFinalPathNameByHandleW(handle, &path[0], static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
    if (n == 0) return std::wstring();
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.assign(n + 1, L'\0');
  }
  return std::wstring();
}

// Compares ordinally but ignores case, so a request for "README.TXT" matches a file stored as
// "readme.txt". Nothing else may differ: a short name such as "PROGRA~1" resolves to its long form
// and no longer matches the request.
bool SamePath(const std::wstring &a, const std::wstring &b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

enum class Kind { Missing, File, Folder, Link };

// Turns a kind the caller cannot use into a status. The otherwise value is for an entry that
// exists and is no link but has the wrong type, such as a folder where a file is needed.
FolderStatus Unwanted(Kind kind, FolderStatus otherwise) {
  if (kind == Kind::Missing) return FolderStatus::NotFound;
  if (kind == Kind::Link) return FolderStatus::BadPath;
  return otherwise;
}

// Opens path without following a reparse point where the system can tell.
// Blocks for the file system.
OwnedHandle OpenEntry(const std::wstring &path, DWORD access, DWORD share, DWORD flags = 0) {
  // Without FILE_FLAG_BACKUP_SEMANTICS CreateFileW cannot open a folder. OPEN_EXISTING ensures
  // that a check never creates the entry it looks for.
  return OwnedHandle(CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT | flags, nullptr));
}

// The attributes of an open entry. (Not GetFileInformationByHandle: the
// volume's serial number it also fetches makes it several times slower
// under Wine, and a listing asks this of every entry.)
bool AttributesOf(HANDLE handle, DWORD *attributes) {
  FILE_BASIC_INFO info;
  if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &info, sizeof info)) return false;
  *attributes = info.FileAttributes;
  return true;
}

// What the open entry is, given the path it must have.
Kind KindOfOpen(HANDLE handle, const std::wstring &expected) {
  DWORD attributes = 0;
  if (!AttributesOf(handle, &attributes)) return Kind::Link;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || !SamePath(FinalPath(handle), expected)) return Kind::Link;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Kind::Folder : Kind::File;
}

// Owns the very handle that OpenRead checked, so a later change of the name cannot redirect the
// reads. Read moves forward through the file and returns the bytes got, 0 at the end or -1 on
// failure.
class Win32ReadableFile final : public ReadableFile {
public:
  Win32ReadableFile(OwnedHandle file, uint64_t size) : file_(std::move(file)), size_(size) {}
  uint64_t Size() const override { return size_; }
  int64_t Read(uint8_t *buffer, uint32_t count) override {
    DWORD got = 0;
    if (!ReadFile(file_.Get(), buffer, count, &got, nullptr)) return -1;
    return got;
  }

private:
  OwnedHandle file_;
  uint64_t size_;
};

// Collects the data under the partial name and gives it the target's name only in Commit.
// Destroying the object without a successful Commit removes the partial file, so callers abandon a
// write simply by dropping it.
class Win32PartialFile final : public PartialFile {
public:
  Win32PartialFile(OwnedHandle folder, std::wstring partial, std::wstring target, OwnedHandle file,
                   std::function<FolderStatus(Kind *)> targetKind)
      : folder_(std::move(folder)), partial_(std::move(partial)), target_(std::move(target)), file_(std::move(file)),
        targetKind_(std::move(targetKind)) {}

  ~Win32PartialFile() override {
    if (committed_) return;
    // The file was opened with no sharing, so it must be closed before DeleteFileW can remove it.
    // The folder handle is a member and closes only after this body has run.
    file_.Reset();
    DeleteFileW(partial_.c_str());
  }

  bool Write(const uint8_t *data, size_t count) override {
    // The first failure is kept: later calls write nothing and return false, and Commit reports
    // that status.
    while (failure_ == FolderStatus::Ok && count > 0) {
      // WriteFile takes a 32-bit count, so larger data goes out in pieces of at most 1 GiB; 2.5
      // GiB takes at least three calls.
      DWORD piece = count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count);
      DWORD put = 0;
      if (!WriteFile(file_.Get(), data, piece, &put, nullptr) || put == 0) {
        failure_ = put == 0 && GetLastError() == ERROR_SUCCESS ? FolderStatus::NoSpace : LastStatus();
        break;
      }
      data += put;
      count -= put;
    }
    return failure_ == FolderStatus::Ok;
  }

  FolderStatus Commit() override {
    if (failure_ != FolderStatus::Ok) return failure_;
    Kind kind;
    // The target is looked at again because it may have appeared or changed since BeginWrite. A
    // missing target or a plain file may be written over; a folder or link is refused.
    FolderStatus status = targetKind_(&kind);
    if (status != FolderStatus::Ok) return status;
    if (kind != Kind::Missing && kind != Kind::File) return Unwanted(kind, FolderStatus::NotAFile);
    // Close first: the handle shares nothing, so the move would otherwise fail with a sharing
    // violation. If the move fails, committed_ stays false and the destructor deletes the partial
    // file.
    file_.Reset();
    if (!MoveFileExW(partial_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING)) return LastStatus();
    committed_ = true;
    return FolderStatus::Ok;
  }

private:
  OwnedHandle folder_; // kept open: the folder stays where it was checked
  std::wstring partial_;
  std::wstring target_;
  OwnedHandle file_;
  std::function<FolderStatus(Kind *)> targetKind_;
  FolderStatus failure_ = FolderStatus::Ok;
  bool committed_ = false;
};

// The operations share one pattern: OpenFolder or OpenParent checks the names and holds the folder
// open in a local handle, KindAt classifies the entry, and only then does the system call act on
// its path. That handle must live until the call is done.
class Win32ServedFolder final : public ServedFolder {
public:
  Win32ServedFolder(OwnedHandle root, std::wstring rootPath)
      : root_(std::move(root)), rootPath_(std::move(rootPath)), random_(std::random_device{}()) {}

  FolderStatus List(const PathParts &folder, std::vector<FolderEntry> *entries) override {
    std::wstring path;
    OwnedHandle dir;
    FolderStatus status = OpenFolder(folder, folder.size(), &path, &dir);
    if (status != FolderStatus::Ok) return status;
    // Cleared only once the folder is open, so an earlier failure leaves the caller's list as it
    // was.
    entries->clear();
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileExW((path + L"\\*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return LastStatus();
    do {
      std::wstring name = found.cFileName;
      if (name == L"." || name == L".." || (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) continue;
      // The search data alone does not show where an entry resolves, so each one is opened and
      // checked too. One that vanished or cannot be opened is left out and does not fail the
      // listing.
      Kind kind = KindAt(path + L"\\" + name);
      if (kind == Kind::File || kind == Kind::Folder) {
        // The size comes in two 32-bit halves: high 1 and low 5 give 4294967301.
        uint64_t size = (static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
        entries->push_back({Narrow(name), kind == Kind::Folder, kind == Kind::File ? size : 0});
      }
    } while (FindNextFileW(search, &found));
    // Saved before FindClose, which may change it. ERROR_NO_MORE_FILES is the normal end; with
    // another code the entries gathered so far stay in the list, but the status is an error.
    DWORD error = GetLastError();
    FindClose(search);
    if (error != ERROR_NO_MORE_FILES) return FromError(error);
    // Orders by the bytes of the UTF-8 names, independent of locale, so "B" comes before "a".
    std::sort(entries->begin(), entries->end(),
              [](const FolderEntry &a, const FolderEntry &b) { return a.name < b.name; });
    return FolderStatus::Ok;
  }

  FolderStatus OpenRead(const PathParts &file, std::unique_ptr<ReadableFile> *out) override {
    std::wstring path;
    OwnedHandle dir;
    FolderStatus status = OpenParent(file, &path, &dir);
    if (status != FolderStatus::Ok) return status;
    // Sharing only reads keeps others from writing or deleting the file while it is served, so the
    // size taken below stays true. If someone already has it open for writing, the open fails and
    // the answer is Busy.
    OwnedHandle handle = OpenEntry(path, GENERIC_READ, FILE_SHARE_READ, FILE_FLAG_SEQUENTIAL_SCAN);
    if (!handle.Valid()) return LastStatus();
    Kind kind = KindOfOpen(handle.Get(), path);
    if (kind != Kind::File) return Unwanted(kind, FolderStatus::NotAFile);
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle.Get(), &size)) return LastStatus();
    if (static_cast<uint64_t>(size.QuadPart) > kMaxPhoneFileSize) return FolderStatus::TooLarge;
    *out = std::make_unique<Win32ReadableFile>(std::move(handle), static_cast<uint64_t>(size.QuadPart));
    return FolderStatus::Ok;
  }

  FolderStatus BeginWrite(const PathParts &file, std::unique_ptr<PartialFile> *out) override {
    std::wstring path;
    OwnedHandle dir;
    FolderStatus status = OpenParent(file, &path, &dir);
    if (status != FolderStatus::Ok) return status;
    // An existing file is no obstacle here: it stays untouched until Commit replaces it.
    Kind kind = KindAt(path);
    if (kind != Kind::Missing && kind != Kind::File) return Unwanted(kind, FolderStatus::NotAFile);
    std::wstring folder = path.substr(0, path.rfind(L'\\'));
    for (int attempt = 0; attempt < 16; ++attempt) {
      wchar_t suffix[16];
      std::swprintf(suffix, 16, L"%08x", static_cast<unsigned>(random_()));
      std::wstring partial = folder + L"\\" + kPartialPrefix + suffix;
      // CREATE_NEW fails if the name is taken, so another write's partial file is never
      // overwritten. Being in the target's folder, the file can later be moved by a rename without
      // copying data.
      OwnedHandle handle(CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
      if (handle.Valid()) {
        // The path is captured by copy because Commit calls this long after BeginWrite has
        // returned.
        auto targetKind = [this, path](Kind *k) {
          *k = KindAt(path);
          return FolderStatus::Ok;
        };
        *out = std::make_unique<Win32PartialFile>(std::move(dir), partial, path, std::move(handle), targetKind);
        return FolderStatus::Ok;
      }
      // Only a name collision is worth another random suffix; other errors would come back on each
      // of the 16 attempts.
      if (GetLastError() != ERROR_FILE_EXISTS) return LastStatus();
    }
    return FolderStatus::IoError;
  }

  FolderStatus RemoveFile(const PathParts &file) override {
    std::wstring path;
    OwnedHandle dir;
    FolderStatus status = OpenParent(file, &path, &dir);
    if (status != FolderStatus::Ok) return status;
    Kind kind = KindAt(path);
    if (kind != Kind::File) return Unwanted(kind, FolderStatus::NotAFile);
    return DeleteFileW(path.c_str()) ? FolderStatus::Ok : LastStatus();
  }

  FolderStatus Rename(const PathParts &from, const PathParts &to) override {
    std::wstring fromPath, toPath;
    OwnedHandle fromDir, toDir;
    FolderStatus status = OpenParent(from, &fromPath, &fromDir);
    // Both parent handles stay open until the move is done, so neither end can be swapped after
    // its check.
    if (status == FolderStatus::Ok) status = OpenParent(to, &toPath, &toDir);
    if (status != FolderStatus::Ok) return status;
    Kind fromKind = KindAt(fromPath);
    if (fromKind != Kind::File && fromKind != Kind::Folder) return Unwanted(fromKind, FolderStatus::NotAFile);
    if (KindAt(toPath) != Kind::Missing) return FolderStatus::Exists;
    // With flags 0 the move neither replaces a target that appeared after the check nor copies to
    // another volume; both cases come back as errors.
    return MoveFileExW(fromPath.c_str(), toPath.c_str(), 0) ? FolderStatus::Ok : LastStatus();
  }

  FolderStatus MakeFolder(const PathParts &folder) override {
    // The empty path is the served folder itself, which exists; OpenParent would answer BadPath
    // for it.
    if (folder.empty()) return FolderStatus::Exists;
    std::wstring path;
    OwnedHandle dir;
    FolderStatus status = OpenParent(folder, &path, &dir);
    if (status != FolderStatus::Ok) return status;
    return CreateDirectoryW(path.c_str(), nullptr) ? FolderStatus::Ok : LastStatus();
  }

  FolderStatus RemoveFolder(const PathParts &folder) override {
    std::wstring path;
    OwnedHandle dir;
    FolderStatus status = OpenParent(folder, &path, &dir);
    if (status != FolderStatus::Ok) return status;
    Kind kind = KindAt(path);
    if (kind != Kind::Folder) return Unwanted(kind, FolderStatus::NotAFolder);
    // RemoveDirectoryW removes only an empty folder, so one with contents is answered NotEmpty.
    // The served folder itself cannot get here, as OpenParent refuses the empty path.
    return RemoveDirectoryW(path.c_str()) ? FolderStatus::Ok : LastStatus();
  }

  FolderStatus FreeSpace(const PathParts &entry, uint64_t *bytes) override {
    std::wstring path;
    OwnedHandle dir;
    // The empty path is allowed here and means the served folder, so it goes to OpenFolder with 0
    // parts.
    FolderStatus status = entry.empty() ? OpenFolder(entry, 0, &path, &dir) : OpenParent(entry, &path, &dir);
    if (status != FolderStatus::Ok) return status;
    if (!entry.empty()) {
      Kind kind = KindAt(path);
      if (kind != Kind::File && kind != Kind::Folder) return Unwanted(kind, FolderStatus::NotAFile);
    }
    ULARGE_INTEGER available;
    // The query needs a folder, so for a file its parent is asked.
    std::wstring folder = entry.empty() || KindAt(path) == Kind::Folder ? path : path.substr(0, path.rfind(L'\\'));
    if (!GetDiskFreeSpaceExW((folder + L"\\").c_str(), &available, nullptr, nullptr)) return LastStatus();
    *bytes = available.QuadPart;
    return FolderStatus::Ok;
  }

private:
  // The path of the first count parts below the served folder; BadPath for
  // a name Windows would read otherwise.
  FolderStatus PathOf(const PathParts &parts, size_t count, std::wstring *path) const {
    *path = rootPath_;
    // With the parts "a" and "b.txt", a count of 1 gives the root path plus "\a", and 2 gives the
    // root path plus "\a\b.txt". A count of 0 leaves the root path alone.
    for (size_t i = 0; i < count; ++i) {
      std::wstring name;
      if (!Widen(parts[i], &name) || !PlainName(name)) return FolderStatus::BadPath;
      *path += L"\\" + name;
    }
    return FolderStatus::Ok;
  }

  // Opens the folder of the first count parts and checks that it is that
  // folder and no link. Blocks for the file system.
  FolderStatus OpenFolder(const PathParts &parts, size_t count, std::wstring *path, OwnedHandle *dir) const {
    FolderStatus status = PathOf(parts, count, path);
    if (status != FolderStatus::Ok) return status;
    // The right to list matters: Windows does not apply share modes to a handle opened for
    // attributes alone, so such a handle would not hold the folder in place.
    OwnedHandle handle = OpenEntry(*path, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, kShareNoDelete);
    if (!handle.Valid()) return LastStatus();
    Kind kind = KindOfOpen(handle.Get(), *path);
    if (kind != Kind::Folder) return Unwanted(kind, FolderStatus::NotAFolder);
    *dir = std::move(handle);
    return FolderStatus::Ok;
  }

  // Opens the folder holding the final part; *path is the final part's path.
  // The served folder itself is no final entry: BadPath.
  FolderStatus OpenParent(const PathParts &parts, std::wstring *path, OwnedHandle *dir) const {
    if (parts.empty()) return FolderStatus::BadPath;
    std::wstring folder;
    // For a single part the count is 0, so the served folder itself is opened and checked as the
    // parent.
    FolderStatus status = OpenFolder(parts, parts.size() - 1, &folder, dir);
    if (status != FolderStatus::Ok) return status;
    return PathOf(parts, parts.size(), path);
  }

  // What the entry at path is; a link, or an entry that resolves elsewhere,
  // is Link. Blocks for the file system.
  static Kind KindAt(const std::wstring &path) {
    // Asking only for attributes lets an entry be classified even while another program, or a
    // partial file's own handle, holds it without sharing.
    OwnedHandle handle = OpenEntry(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    if (!handle.Valid()) {
      DWORD error = GetLastError();
      // Only a clear "not found" counts as Missing. Other errors, such as denied access, become
      // Link, so callers never take an unreadable entry for a free name.
      return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Kind::Missing : Kind::Link;
    }
    return KindOfOpen(handle.Get(), path);
  }

  OwnedHandle root_; // kept open: the served folder stays where it was checked
  std::wstring rootPath_;
  std::mt19937 random_;
};

} // namespace

std::unique_ptr<ServedFolder> OpenServedFolder(const std::string &root, std::string *error) {
  std::wstring wide;
  if (!Widen(root, &wide)) {
    *error = "cannot serve " + root + ": the path is not UTF-8";
    return nullptr;
  }
  OwnedHandle handle(CreateFileW(wide.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, kShareNoDelete, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  DWORD attributes = 0;
  std::wstring path = handle.Valid() ? FinalPath(handle.Get()) : std::wstring();
  if (path.empty() || !AttributesOf(handle.Get(), &attributes) || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    *error = "cannot serve " + root + ": not a folder that can be opened (system error " +
             std::to_string(GetLastError()) + ")";
    return nullptr;
  }
  while (path.size() > 1 && path.back() == L'\\') path.pop_back(); // a drive's root ends in "\"
  return std::make_unique<Win32ServedFolder>(std::move(handle), std::move(path));
}

} // namespace wqx
