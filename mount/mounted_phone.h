// The phone's file system as the mount serves it: the operations FUSE asks
// for, by path, each answered with 0 (or a count) or a negative errno value.
// Calls of the phone go through the worker; folders come from the kept
// listings, open files from their local copies.
#pragma once

#include "mount/file_node.h"
#include "mount/folder_listings.h"
#include "mount/local_copy.h"
#include "mount/phone_worker.h"
#include "mount/process_owner.h"
#include "mount/spool_writer.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace wqxmount {

// What an open file hands back to FUSE.
struct OpenFile {
  std::shared_ptr<FileNode> node;
};

class MountedPhone {
public:
  // `mountTime` is every entry's time: the phone keeps none.
  MountedPhone(PhoneWorker &worker, const LocalFolder &cacheFolder, std::time_t mountTime);
  ~MountedPhone();
  MountedPhone(const MountedPhone &) = delete;
  MountedPhone &operator=(const MountedPhone &) = delete;

  // Cuts the fill under way short (its waiting reads get EIO) and keeps
  // queued ones from starting: for the end of the mount. Any thread.
  void StopFills();

  int GetAttr(const std::string &path, const OpenFile *open, struct stat *attributes);
  // Hands the folder's entries, from the one at `from` on (".", "..", the
  // phone's entries in its order, then new files not yet sent), to the sink
  // with the place of the next; stops when the sink returns true (full).
  using EntrySink = std::function<bool(const std::string &name, const struct stat &attributes, uint64_t next)>;
  int ReadFolder(const std::string &path, uint64_t from, const EntrySink &sink);

  // *keepCache: whether the system may keep what it read of the file before.
  int Open(const std::string &path, int flags, OpenFile **open, bool *keepCache);
  int Create(const std::string &path, int flags, OpenFile **open);
  // Writes into the open file's copy; the bytes at `data` must stay until
  // the call returns (the serving thread's buffer: it may be kept for the
  // spool writer).
  int Write(OpenFile &open, const char *data, size_t length, uint64_t offset);
  // Sends a dirty copy to the phone: ENOSPC, EIO, ENAMETOOLONG when it fails
  // (and the local disk's error when it refused a write's bytes).
  int Flush(OpenFile &open);
  void Release(OpenFile *open);
  int Truncate(const std::string &path, OpenFile *open, uint64_t size);

  int MakeFolder(const std::string &path);
  int RemoveFolder(const std::string &path);
  int Remove(const std::string &path);
  int Rename(const std::string &from, const std::string &to, unsigned flags);
  int FreeSpace(struct statvfs *space);

private:
  std::shared_ptr<FileNode> Held(const std::string &path);
  int Lookup(const std::string &path, PhoneEntry *entry);
  int OpenNode(const std::string &path, int flags, std::shared_ptr<FileNode> *node, bool *keepCache);
  std::shared_ptr<FileNode> NewNode(const std::string &path, uint64_t size, bool onPhone, bool fills);
  void Fill(const std::shared_ptr<FileNode> &node);
  int Send(const std::shared_ptr<FileNode> &node);
  int SendOnWorker(FileNode &node);
  int SendCopy(FileNode &node, uint64_t size);
  void Forget(const std::shared_ptr<FileNode> &node, int error);
  std::string PathOf(const FileNode &node);
  int Call(const std::function<bool()> &call);
  int RemoveEntry(const std::string &path, const PhoneEntry &entry);
  int CheckEmpty(const std::string &folder);
  void MoveNodes(const std::string &from, const std::string &to);
  void TrimCache();
  void Describe(bool folder, uint64_t size, struct stat *attributes) const;

  PhoneWorker &worker_;
  const LocalFolder &cacheFolder_;
  std::time_t mountTime_;
  Owner owner_;
  FolderListings listings_;
  // Open, create, release and the changes of the tree one at a time; each
  // waits at most for the phone's calls it makes.
  std::mutex changes_;
  // The nodes by path, and each node's path.
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<FileNode>> nodes_;
  std::map<const FileNode *, std::string> paths_;
  // Last, so that it has written what is queued before the nodes go.
  SpoolWriter spoolWriter_;
};

} // namespace wqxmount
