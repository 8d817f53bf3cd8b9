// Discovery through the stand-in driver: phones published as two listening
// sockets in a device folder, whose emulator holds the lock file beside
// them, are listed as connection strings.
#include "wqxefs.h"

#include "platform/device_discovery.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A listening socket bound at a path relative to a folder (the folder may be
// longer than a socket address holds), removed with the object.
class ListeningSocket {
public:
  ListeningSocket(const std::string &folder, const std::string &file) : path_(folder + "/" + file) {
    fd_ = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, file.c_str(), sizeof address.sun_path - 1);
    char here[4096];
    EXPECT_NE(getcwd(here, sizeof here), nullptr);
    EXPECT_EQ(chdir(folder.c_str()), 0);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address), 0) << file;
    EXPECT_EQ(chdir(here), 0);
    EXPECT_EQ(listen(fd_, 1), 0);
  }
  ~ListeningSocket() {
    close(fd_);
    unlink(path_.c_str());
  }
  // Whether a connection waits to be accepted.
  bool Connected() const {
    pollfd ready{fd_, POLLIN, 0};
    return poll(&ready, 1, 0) > 0;
  }

private:
  std::string path_;
  int fd_;
};

// The lock file "N.lock" as an emulator holds it (exclusively, for its whole
// life), or as a dead one left it (nobody holds it).
class LockFile {
public:
  LockFile(const std::string &folder, const std::string &name, bool held)
      : path_(folder + "/" + name + ".lock"), fd_(open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
    EXPECT_GE(fd_, 0);
    if (held) {
      EXPECT_EQ(flock(fd_, LOCK_EX | LOCK_NB), 0);
    }
  }
  ~LockFile() {
    unlink(path_.c_str());
    close(fd_);
  }
  // Whether someone other than this object holds a lock on the file.
  bool LockedElsewhere() const {
    int other = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    bool locked = flock(other, LOCK_EX | LOCK_NB) != 0;
    close(other);
    return locked;
  }

private:
  std::string path_;
  int fd_;
};

struct Phone {
  Phone(const std::string &folder, const std::string &name, bool alive = true)
      : in(folder, name + "\\10"), out(folder, name + "\\11"), lock(folder, name, alive) {}
  ListeningSocket in, out;
  LockFile lock;
};

class Discovery : public ::testing::Test {
protected:
  void SetUp() override { wqx::SetDeviceFolder(folder.Path()); }
  void TearDown() override { wqx::SetDeviceFolder("/tmp/wqxefs-devices"); }

  // The slots of the table, each as the text before its first zero.
  static std::vector<std::string> Slots(const char *table, uint32_t count) {
    std::vector<std::string> slots;
    for (uint32_t i = 0; i < count; ++i) slots.emplace_back(table + i * WQXEFS_CONNECTION_SLOT_SIZE);
    return slots;
  }
  static bool AllZero(const char *from, size_t n) {
    for (size_t i = 0; i < n; ++i)
      if (from[i] != 0) return false;
    return true;
  }

  wqxtest::TempDir folder;
};

TEST_F(Discovery, NoPhoneGivesCountZeroAndNullWhateverTheCountHeld) {
  uint32_t count = 999;
  EXPECT_EQ(WQXEFS_GetConnectionString(&count), nullptr);
  EXPECT_EQ(count, 0u);
}

TEST_F(Discovery, APhoneWithOnlyOneSocketIsNotPresent) {
  ListeningSocket lone(folder.Path(), "half\\10");
  uint32_t count = 1;
  EXPECT_EQ(WQXEFS_GetConnectionString(&count), nullptr);
  EXPECT_EQ(count, 0u);
}

TEST_F(Discovery, APhoneWhoseLockNobodyHoldsIsSkippedWithoutAConnection) {
  Phone live(folder.Path(), "live");
  Phone dead(folder.Path(), "dead", false);
  ListeningSocket noLockIn(folder.Path(), "nolock\\10"), noLockOut(folder.Path(), "nolock\\11");
  uint32_t count = 0;
  char *table = WQXEFS_GetConnectionString(&count);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(Slots(table, count), (std::vector<std::string>{folder.Path() + "/live"}));
  for (const Phone *phone : {&live, &dead}) {
    EXPECT_FALSE(phone->in.Connected());
    EXPECT_FALSE(phone->out.Connected());
  }
  EXPECT_FALSE(dead.lock.LockedElsewhere()); // the probe let go of it
}

TEST_F(Discovery, PhonesAreListedInByteOrderWithTheirZero) {
  Phone b(folder.Path(), "b");
  Phone a(folder.Path(), "a");
  uint32_t count = 0;
  char *table = WQXEFS_GetConnectionString(&count);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(Slots(table, 2), (std::vector<std::string>{folder.Path() + "/a", folder.Path() + "/b"}));
  const char *slot0 = table;
  size_t used = std::strlen(slot0) + 1;
  EXPECT_TRUE(AllZero(slot0 + used, WQXEFS_CONNECTION_SLOT_SIZE - used));
  EXPECT_TRUE(AllZero(table + 2 * WQXEFS_CONNECTION_SLOT_SIZE, (WQXEFS_CONNECTION_SLOTS - 2) * WQXEFS_CONNECTION_SLOT_SIZE));
}

TEST_F(Discovery, APhoneRemovedBetweenTwoCallsIsMissingFromTheSecondList) {
  Phone kept(folder.Path(), "kept");
  uint32_t count = 0;
  char *first = nullptr;
  {
    Phone gone(folder.Path(), "gone");
    first = WQXEFS_GetConnectionString(&count);
    ASSERT_EQ(count, 2u);
  }
  char *second = WQXEFS_GetConnectionString(&count);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(first, second); // the same table shows the latest list
  EXPECT_EQ(Slots(second, 1), (std::vector<std::string>{folder.Path() + "/kept"}));
  EXPECT_TRUE(AllZero(second + WQXEFS_CONNECTION_SLOT_SIZE, WQXEFS_CONNECTION_SLOT_SIZE));
}

// A folder deep enough that its phones' device paths are 511 and 512
// characters long.
std::string DeepFolder(const std::string &base, size_t pathLengthWanted) {
  std::string folder = base;
  while (folder.size() + 1 + 200 < pathLengthWanted) {
    folder += "/" + std::string(199, 'd');
    EXPECT_EQ(mkdir(folder.c_str(), 0700), 0);
  }
  // Leave room for "/" and a one-character name.
  folder += "/" + std::string(pathLengthWanted - 2 - folder.size() - 1, 'e');
  EXPECT_EQ(mkdir(folder.c_str(), 0700), 0);
  return folder;
}

TEST_F(Discovery, A511CharacterPathFitsItsSlotAndA512CharacterOneIsLeftOut) {
  std::string deep = DeepFolder(folder.Path(), 511);
  Phone fits(deep, "x");     // deep + "/x": 511 characters
  Phone tooLong(deep, "yy"); // 512 characters: no room for its zero
  ASSERT_EQ((deep + "/x").size(), 511u);
  wqx::SetDeviceFolder(deep);
  uint32_t count = 0;
  char *table = WQXEFS_GetConnectionString(&count);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(std::string(table), deep + "/x");
  EXPECT_EQ(table[511], 0);
  EXPECT_TRUE(AllZero(table + WQXEFS_CONNECTION_SLOT_SIZE, WQXEFS_CONNECTION_SLOT_SIZE));
}

} // namespace
