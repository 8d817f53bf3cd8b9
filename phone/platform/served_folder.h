// The folder of the host that the phone emulator serves as the phone's file
// system. Every path reaches it already taken apart (PathParts); the backend
// resolves the parts one by one below the served folder and never follows a
// link, so nothing outside the folder is ever reached.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace wqx {

// The names of the folders and the final entry below the served folder,
// none of them empty, ".", ".." or holding a separator. No parts: the served
// folder itself.
using PathParts = std::vector<std::string>;

enum class FolderStatus {
  Ok,
  NotFound,     // no such file or folder (also a missing folder on the way)
  Exists,       // the name is taken
  NotEmpty,     // the folder holds entries
  BadPath,      // the path goes through a link, or names the served folder where it cannot
  NotAFile,     // a file was wanted; the entry is a folder or something else
  NotAFolder,   // a folder was wanted (also on the way)
  NoSpace,      // the file system is full
  TooLarge,     // a file too large for the phone's 32-bit sizes
  NameTooLong,  // a name longer than the file system takes
  AccessDenied, // the host's system refuses the access
  Busy,         // the entry is in use
  IoError,      // any other failure of the file system
};

// One entry of a listing: a file or a folder (links and other kinds are not
// listed).
struct FolderEntry {
  std::string name;
  bool isFolder = false;
  uint64_t size = 0; // files only
};

// A file open for reading from its start.
class ReadableFile {
public:
  virtual ~ReadableFile() = default;
  // The file's size when it was opened. Never blocks.
  virtual uint64_t Size() const = 0;
  // Reads up to count bytes. Returns the bytes read, 0 at the end of the
  // file, -1 on a failure. Blocks for the file system; one thread at a time.
  virtual int64_t Read(uint8_t *buffer, uint32_t count) = 0;
};

// A file being written under a temporary name beside its target. It takes
// the target's name only at Commit; destroyed before, it is removed.
class PartialFile {
public:
  virtual ~PartialFile() = default;
  // Appends count bytes. Returns false on a failure, which Commit then
  // reports. Blocks for the file system; one thread at a time.
  virtual bool Write(const uint8_t *data, size_t count) = 0;
  // Gives the file its target's name, replacing a file of that name.
  // Returns Ok, or why the file was not written (and is gone). Blocks.
  virtual FolderStatus Commit() = 0;
};

// Every operation blocks for the file system and returns Ok or why it
// failed; one thread at a time uses a served folder.
class ServedFolder {
public:
  virtual ~ServedFolder() = default;
  // The files and folders of a folder, in byte order of their names.
  virtual FolderStatus List(const PathParts &folder, std::vector<FolderEntry> *entries) = 0;
  virtual FolderStatus OpenRead(const PathParts &file, std::unique_ptr<ReadableFile> *out) = 0;
  // Prepares writing a file (a new one, or in place of an existing file).
  virtual FolderStatus BeginWrite(const PathParts &file, std::unique_ptr<PartialFile> *out) = 0;
  virtual FolderStatus RemoveFile(const PathParts &file) = 0;
  // Renames a file or folder; an existing entry at the new name is kept and
  // the rename refused.
  virtual FolderStatus Rename(const PathParts &from, const PathParts &to) = 0;
  virtual FolderStatus MakeFolder(const PathParts &folder) = 0;
  virtual FolderStatus RemoveFolder(const PathParts &folder) = 0;
  // The bytes free for the host's user on the file system holding the entry.
  virtual FolderStatus FreeSpace(const PathParts &entry, uint64_t *bytes) = 0;
};

// Opens the folder at root for serving. Null with a reason in *error when it
// is not a folder that can be opened. Blocks; any thread.
std::unique_ptr<ServedFolder> OpenServedFolder(const std::string &root, std::string *error);

} // namespace wqx
