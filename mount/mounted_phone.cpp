#include "mount/mounted_phone.h"

#include "cli/cli_failure.h"
#include "cli/mapped_file.h"
#include "mount/phone_errors.h"
#include "mount/phone_paths.h"
#include "mount/process_owner.h"
#include "wqxefs.h"

#include <fcntl.h>
#include <linux/fs.h>

#include <atomic>
#include <cerrno>
#include <vector>

namespace wqxmount {
namespace {

// Local copies of closed files kept as read caches, at most this many bytes
// in all; the ones used longest ago go first.
constexpr uint64_t kCacheBudget = 1ull << 30;
// The block size the mount reports: large reads and writes for cp and the
// like.
constexpr blksize_t kBlockSize = 1 << 20;
constexpr unsigned long kStatfsBlock = 4096;

// The node whose read runs on the worker, for the read's callback (which
// carries no context). Set and read on the worker's thread only.
FileNode *filling = nullptr;
// Set once the mount ends: a fill under way stops at its next chunk, and one
// still queued does not start.
std::atomic<bool> fillsStopped{false};

void WQXEFS_CALL OnReadEvent(int32_t kind, int32_t, int32_t fileSize, const uint8_t *data, int32_t length) {
  if (filling == nullptr) return;
  if (fillsStopped) {
    WQXEFS_ReadFileStop();
    return;
  }
  if (kind == 0) filling->FillStarted(static_cast<uint32_t>(fileSize));
  if (kind == 1 && length > 0 && filling->Append(data, static_cast<size_t>(length)) != 0) WQXEFS_ReadFileStop();
}

IWQXEFS &Client() {
  IWQXEFS *client = nullptr;
  CreateUSBWQXEFS(&client);
  return *client;
}

} // namespace

MountedPhone::MountedPhone(PhoneWorker &worker, const LocalFolder &cacheFolder, std::time_t mountTime)
    : worker_(worker), cacheFolder_(cacheFolder), mountTime_(mountTime), owner_(ProcessOwner()), listings_(worker) {
  fillsStopped = false;
}

// No fill may reach the mount once it is gone: queued ones end at once, the
// one under way at its next chunk, and the worker's empty job runs after
// them.
MountedPhone::~MountedPhone() {
  StopFills();
  worker_.Run([] {});
}

void MountedPhone::StopFills() {
  fillsStopped = true;
  WQXEFS_ReadFileStop();
}

void MountedPhone::Describe(bool folder, uint64_t size, struct stat *attributes) const {
  *attributes = {};
  attributes->st_mode = folder ? (S_IFDIR | 0755) : (S_IFREG | 0644);
  attributes->st_nlink = folder ? 2 : 1;
  attributes->st_uid = owner_.user;
  attributes->st_gid = owner_.group;
  attributes->st_size = folder ? 0 : static_cast<off_t>(size);
  attributes->st_blocks = static_cast<blkcnt_t>((size + 511) / 512);
  attributes->st_blksize = kBlockSize;
  attributes->st_atim.tv_sec = attributes->st_mtim.tv_sec = attributes->st_ctim.tv_sec = mountTime_;
}

// A library call on the worker: 0, or -errno from its last error.
int MountedPhone::Call(const std::function<bool()> &call) {
  int result = -EIO;
  bool ran = worker_.Run([&] { result = call() ? 0 : -ErrnoOf(WQXEFS_GetLastError()); });
  return ran ? result : -EIO;
}

std::shared_ptr<FileNode> MountedPhone::Held(const std::string &path) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = nodes_.find(path);
  return found == nodes_.end() ? nullptr : found->second;
}

std::string MountedPhone::PathOf(const FileNode &node) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = paths_.find(&node);
  return found == paths_.end() ? std::string() : found->second;
}

int MountedPhone::Lookup(const std::string &path, PhoneEntry *entry) {
  if (path == "/") {
    *entry = {"", 0, true};
    return 0;
  }
  std::shared_ptr<const FolderListing> listing;
  if (int result = listings_.Get(ParentOf(path), &listing)) return result;
  const PhoneEntry *found = listing->Find(NameOf(path));
  if (found == nullptr) return -ENOENT;
  *entry = *found;
  return 0;
}

int MountedPhone::GetAttr(const std::string &path, const OpenFile *open, struct stat *attributes) {
  if (!FitsPhone(path)) return -ENAMETOOLONG;
  std::shared_ptr<FileNode> node = open != nullptr ? open->node : Held(path);
  if (node && node->Needed()) {
    Describe(false, node->Size(), attributes);
    return 0;
  }
  PhoneEntry entry;
  if (int result = Lookup(path, &entry)) return result;
  Describe(entry.folder, entry.size, attributes);
  return 0;
}

int MountedPhone::ReadFolder(const std::string &path, uint64_t from, const EntrySink &sink) {
  std::shared_ptr<const FolderListing> listing;
  if (int result = listings_.Get(path, &listing)) return result;
  struct stat attributes;
  uint64_t at = 0;
  // Each entry goes to the sink with its place; false once the sink is full.
  auto hand = [&](const std::string &name, bool folder, uint64_t size) {
    if (at++ < from) return true;
    Describe(folder, size, &attributes);
    // libfuse numbers the entries itself, but not "." and ".."; one
    // numbered 0 would be skipped by readdir(3).
    if (at <= 2) attributes.st_ino = 1;
    return !sink(name, attributes, at);
  };
  if (!hand(".", true, 0) || !hand("..", true, 0)) return 0;
  for (const PhoneEntry &entry : listing->entries) {
    if (at < from) {
      ++at;
      continue;
    }
    std::shared_ptr<FileNode> node = entry.folder ? nullptr : Held(Join(path, entry.name));
    if (!hand(entry.name, entry.folder, node && node->Needed() ? node->Size() : entry.size)) return 0;
  }
  // New files the phone has not received yet.
  std::vector<std::pair<std::string, uint64_t>> fresh;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto &[held, node] : nodes_) {
      if (ParentOf(held) == path && held != "/" && listing->Find(NameOf(held)) == nullptr && !node->OnPhone()) {
        fresh.emplace_back(NameOf(held), node->Size());
      }
    }
  }
  for (const auto &[name, size] : fresh) {
    if (!hand(name, false, size)) return 0;
  }
  return 0;
}

std::shared_ptr<FileNode> MountedPhone::NewNode(const std::string &path, uint64_t size, bool onPhone, bool fills) {
  auto copy = std::make_unique<LocalCopy>(cacheFolder_);
  if (!copy->Valid()) return nullptr;
  auto node = std::make_shared<FileNode>(std::move(copy), size, onPhone, fills);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto held = nodes_.find(path);
    if (held != nodes_.end()) {
      paths_.erase(held->second.get());
      held->second = node;
    } else {
      nodes_.emplace(path, node);
    }
    paths_[node.get()] = path;
  }
  if (fills) Fill(node);
  return node;
}

// The read runs on the worker; readers wait for the bytes they need.
void MountedPhone::Fill(const std::shared_ptr<FileNode> &node) {
  worker_.Post([this, node](bool phoneThere) {
    if (!phoneThere || fillsStopped) {
      node->FillEnded(EIO);
      return;
    }
    node->FillRuns();
    std::string path = PathOf(*node);
    filling = node.get();
    WQXEFS_SetReadFileEvent(OnReadEvent);
    bool read = !path.empty() && WQXEFS_ReadFile(path.c_str());
    int32_t code = WQXEFS_GetLastError();
    WQXEFS_SetReadFileEvent(nullptr);
    filling = nullptr;
    node->FillEnded(read ? 0 : ErrnoOf(code));
  });
}

int MountedPhone::OpenNode(const std::string &path, int flags, std::shared_ptr<FileNode> *node, bool *keepCache) {
  if (!FitsPhone(path)) return -ENAMETOOLONG;
  bool truncates = (flags & O_ACCMODE) != O_RDONLY && (flags & O_TRUNC) != 0;
  *node = Held(path);
  *keepCache = true;
  if (!*node || !(*node)->Needed()) {
    PhoneEntry entry;
    if (int result = Lookup(path, &entry)) return result;
    if (entry.folder) return -EISDIR;
    if (!*node || !(*node)->Matches(entry.size)) {
      *keepCache = false;
      *node = NewNode(path, entry.size, true, !truncates && entry.size > 0);
      if (!*node) return -EIO;
    }
  }
  (*node)->Opened();
  if (truncates) {
    *keepCache = false;
    if (int result = (*node)->Truncate(0)) {
      (*node)->Closed();
      return result;
    }
  }
  return 0;
}

int MountedPhone::Open(const std::string &path, int flags, OpenFile **open, bool *keepCache) {
  std::lock_guard<std::mutex> lock(changes_);
  std::shared_ptr<FileNode> node;
  if (int result = OpenNode(path, flags, &node, keepCache)) return result;
  *open = new OpenFile{node};
  return 0;
}

int MountedPhone::Create(const std::string &path, int flags, OpenFile **open) {
  if (!FitsPhone(path)) return -ENAMETOOLONG;
  std::lock_guard<std::mutex> lock(changes_);
  std::shared_ptr<FileNode> node = Held(path);
  PhoneEntry entry;
  int found = node && node->Needed() ? 0 : Lookup(path, &entry);
  if (found == 0) {
    if ((flags & O_EXCL) != 0) return -EEXIST;
    bool keepCache = false;
    if (int result = OpenNode(path, flags, &node, &keepCache)) return result;
    *open = new OpenFile{node};
    return 0;
  }
  if (found != -ENOENT) return found;
  PhoneEntry folder;
  if (int result = Lookup(ParentOf(path), &folder)) return result;
  if (!folder.folder) return -ENOTDIR;
  node = NewNode(path, 0, false, false);
  if (!node) return -EIO;
  node->Opened();
  *open = new OpenFile{node};
  return 0;
}

// The piece answers once it is queued when the serving thread's buffer can
// go with it; it is written before the answer otherwise.
int MountedPhone::Write(OpenFile &open, const char *data, size_t length, uint64_t offset) {
  if (int result = open.node->StartWrite(length, offset)) return result;
  spoolWriter_.Write(open.node, data, length, offset, KeepThisThreadsRoom());
  return 0;
}

int MountedPhone::Flush(OpenFile &open) { return Send(open.node); }

// Drops the node from the tree; flushes of its open files give `error`.
void MountedPhone::Forget(const std::shared_ptr<FileNode> &node, int error) {
  node->Detach(error);
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = paths_.find(node.get());
  if (found == paths_.end()) return;
  auto held = nodes_.find(found->second);
  if (held != nodes_.end() && held->second == node) nodes_.erase(held);
  paths_.erase(found);
}

int MountedPhone::Send(const std::shared_ptr<FileNode> &node) {
  int detachError = 0;
  if (node->Detached(&detachError)) return -detachError;
  // A copy that lacks bytes written to it stands for nothing.
  if (int result = node->AwaitWrites()) {
    Forget(node, -result);
    return result;
  }
  if (!node->Dirty()) return 0;
  int result = -EIO;
  bool ran = worker_.Run([&] {
    result = SendOnWorker(*node);
    std::string path = PathOf(*node);
    if (!path.empty()) listings_.Drop(ParentOf(path));
  });
  if (!ran) result = -EIO;
  // A copy the phone did not take stands for nothing: the phone keeps its
  // file as it was (or none, for a new one).
  if (result != 0) Forget(node, -result);
  return result;
}

// The free size is asked first, so that a write the phone cannot hold is
// refused before any of it goes out; then one write from the mapped copy.
int MountedPhone::SendOnWorker(FileNode &node) {
  uint64_t size = 0;
  if (!node.TakeForSend(&size)) return 0;
  int result = SendCopy(node, size);
  node.SendEnded(result == 0, size);
  return result;
}

int MountedPhone::SendCopy(FileNode &node, uint64_t size) {
  std::string path = PathOf(node);
  if (path.empty()) return 0;
  if (!FitsPhone(path)) return -ENAMETOOLONG;
  if (size > kLargestFile) return -EFBIG;
  uint32_t free = WQXEFS_GetFreeMemSize(ParentOf(path).c_str());
  if (free == 0 && WQXEFS_GetLastError() != EFS_ERR_NONE) return -ErrnoOf(WQXEFS_GetLastError());
  if (size > free) return -ENOSPC;
  try {
    wqxcli::MappedFile copy(node.CopyPath());
    if (copy.Size() < size) return -EIO;
    const uint8_t *data = copy.Map();
    if (!WQXEFS_WriteFile(path.c_str(), data, static_cast<uint32_t>(size))) return -ErrnoOf(WQXEFS_GetLastError());
  } catch (const wqxcli::CliFailure &) {
    return -EIO;
  }
  return 0;
}

void MountedPhone::Release(OpenFile *open) {
  std::lock_guard<std::mutex> lock(changes_);
  std::shared_ptr<FileNode> node = open->node;
  delete open;
  if (node->Closed() > 0) return;
  // close() already sent it; a copy still dirty had no flush (or its
  // error was reported there).
  if (node->Dirty()) Send(node);
  // The cache of a file written through the mount is not kept.
  if (node->WasWritten() || !node->OnPhone()) Forget(node, 0);
  TrimCache();
}

void MountedPhone::TrimCache() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (;;) {
    uint64_t total = 0;
    std::map<std::string, std::shared_ptr<FileNode>>::iterator oldest = nodes_.end();
    for (auto it = nodes_.begin(); it != nodes_.end(); ++it) {
      if (it->second->Needed()) continue;
      total += it->second->Size();
      if (oldest == nodes_.end() || it->second->LastUse() < oldest->second->LastUse()) oldest = it;
    }
    if (total <= kCacheBudget || oldest == nodes_.end()) return;
    paths_.erase(oldest->second.get());
    nodes_.erase(oldest);
  }
}

int MountedPhone::Truncate(const std::string &path, OpenFile *open, uint64_t size) {
  if (size > kLargestFile) return -EFBIG;
  if (open != nullptr) return open->node->Truncate(size);
  // truncate(2) of a file that is not open: one write with the new content.
  OpenFile *own = nullptr;
  bool keepCache = false;
  if (int result = Open(path, size == 0 ? O_WRONLY | O_TRUNC : O_WRONLY, &own, &keepCache)) return result;
  int result = own->node->Truncate(size);
  if (result == 0) result = Flush(*own);
  Release(own);
  return result;
}

int MountedPhone::MakeFolder(const std::string &path) {
  if (!FitsPhone(path)) return -ENAMETOOLONG;
  std::lock_guard<std::mutex> lock(changes_);
  PhoneEntry entry;
  int found = Lookup(path, &entry);
  if (found == 0) return -EEXIST;
  if (found != -ENOENT) return found;
  int result = Call([&] { return MakeDirectory(path.c_str()) != 0; });
  listings_.Drop(ParentOf(path));
  return result;
}

// A folder holds nothing when a listing made now shows nothing and no new
// file waits for the phone inside it.
int MountedPhone::CheckEmpty(const std::string &folder) {
  std::shared_ptr<const FolderListing> listing;
  if (int result = listings_.Get(folder, &listing, true)) return result;
  if (!listing->entries.empty()) return -ENOTEMPTY;
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto &[held, node] : nodes_) {
    if (held != folder && IsWithin(held, folder) && !node->OnPhone()) return -ENOTEMPTY;
  }
  return 0;
}

int MountedPhone::RemoveFolder(const std::string &path) {
  if (!FitsPhone(path)) return -ENAMETOOLONG;
  if (path == "/") return -EBUSY;
  std::lock_guard<std::mutex> lock(changes_);
  PhoneEntry entry;
  if (int result = Lookup(path, &entry)) return result;
  if (!entry.folder) return -ENOTDIR;
  return RemoveEntry(path, entry);
}

// Removes a file or an empty folder from the phone and forgets what the
// mount held of it.
int MountedPhone::RemoveEntry(const std::string &path, const PhoneEntry &entry) {
  int result = 0;
  if (entry.folder) {
    if ((result = CheckEmpty(path)) != 0) return result;
    result = Call([&] { return DeleteDirectory(path.c_str()) != 0; });
    listings_.DropWithin(path);
  } else {
    result = Call([&] { return WQXEFS_RemoveFile(path.c_str()) != 0; });
  }
  listings_.Drop(ParentOf(path));
  if (result == 0) {
    if (std::shared_ptr<FileNode> node = Held(path)) Forget(node, 0);
  }
  return result;
}

int MountedPhone::Remove(const std::string &path) {
  if (!FitsPhone(path)) return -ENAMETOOLONG;
  std::lock_guard<std::mutex> lock(changes_);
  std::shared_ptr<FileNode> node = Held(path);
  if (node && !node->OnPhone()) {
    Forget(node, 0);
    return 0;
  }
  PhoneEntry entry;
  if (int result = Lookup(path, &entry)) return result;
  if (entry.folder) return -EISDIR;
  return RemoveEntry(path, entry);
}

void MountedPhone::MoveNodes(const std::string &from, const std::string &to) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::pair<std::string, std::shared_ptr<FileNode>>> moved;
  for (auto it = nodes_.begin(); it != nodes_.end();) {
    if (IsWithin(it->first, from)) {
      moved.emplace_back(Moved(it->first, from, to), it->second);
      it = nodes_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto &[path, node] : moved) {
    auto held = nodes_.find(path);
    if (held != nodes_.end()) {
      paths_.erase(held->second.get());
      nodes_.erase(held);
    }
    paths_[node.get()] = path;
    nodes_.emplace(path, node);
  }
}

// The phone's rename never replaces an entry: one at the new name is
// removed first (a file, or an empty folder), as a save that writes a new
// file and renames it over the old one needs.
int MountedPhone::Rename(const std::string &from, const std::string &to, unsigned flags) {
  if ((flags & RENAME_EXCHANGE) != 0) return -EINVAL;
  if (!FitsPhone(from) || !FitsPhone(to)) return -ENAMETOOLONG;
  if (from == "/" || to == "/") return -EBUSY;
  if (from == to) return 0;
  if (IsWithin(to, from)) return -EINVAL;
  std::lock_guard<std::mutex> lock(changes_);
  std::shared_ptr<FileNode> node = Held(from);
  bool onlyHere = node && !node->OnPhone();
  PhoneEntry source;
  if (onlyHere) {
    source = {NameOf(from), 0, false};
  } else if (int result = Lookup(from, &source)) {
    return result;
  }
  if (node && node->OnPhone() && node->Dirty()) {
    if (int result = Send(node)) return result;
  }
  std::shared_ptr<FileNode> target = Held(to);
  PhoneEntry existing;
  int found = target && !target->OnPhone() ? 0 : Lookup(to, &existing);
  if (found != 0 && found != -ENOENT) return found;
  if (found == 0) {
    if ((flags & RENAME_NOREPLACE) != 0) return -EEXIST;
    if (target && !target->OnPhone()) {
      Forget(target, 0);
    } else {
      if (existing.folder && !source.folder) return -EISDIR;
      if (!existing.folder && source.folder) return -ENOTDIR;
      if (int result = RemoveEntry(to, existing)) return result;
    }
  }
  if (!onlyHere) {
    int result = Call([&] { return Client().RenameFile(from.c_str(), to.c_str()) != 0; });
    listings_.Drop(ParentOf(from));
    listings_.Drop(ParentOf(to));
    listings_.DropWithin(from);
    if (result != 0) return result;
  }
  MoveNodes(from, to);
  return 0;
}

int MountedPhone::FreeSpace(struct statvfs *space) {
  uint32_t free = 0;
  int result = Call([&] {
    free = WQXEFS_GetFreeMemSize("/");
    return free != 0 || WQXEFS_GetLastError() == EFS_ERR_NONE;
  });
  if (result != 0) return result;
  *space = {};
  space->f_bsize = kStatfsBlock;
  space->f_frsize = kStatfsBlock;
  // The phone tells only its free size: the mount shows as much in all.
  space->f_blocks = space->f_bfree = space->f_bavail = free / kStatfsBlock;
  space->f_namemax = sizeof(FileEntry{}.name) - 1;
  return 0;
}

} // namespace wqxmount
