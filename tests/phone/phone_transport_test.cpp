// The phone's side of the stand-in: one session at a time, unplug and
// re-plug, publishing under a name.
#include "phone/platform/phone_transport.h"
#include "protocol/wire.h"
#include "tests/phone/phone_fixture.h"
#include "tests/phone/slow_listen.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace wqx;
using namespace wqx::phone;

namespace wqxtest {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A connection to one socket, or -1. Its errno tells why it failed.
int ConnectOne(const std::string &path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) return fd;
  int error = errno;
  ::close(fd);
  errno = error;
  return -1;
}

// Whether the phone closed the connection within timeoutMs.
bool ClosedByThePhone(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, timeoutMs) > 0 && (p.revents & (POLLHUP | POLLERR)) != 0;
}

class PhoneTransport : public PhoneFixture {
protected:
  // Whether a new host is served (its reset answered) within timeoutMs; a
  // host that the busy phone closes tries again.
  bool ServesANewHostWithin(int timeoutMs) {
    for (auto end = Clock::now() + std::chrono::milliseconds(timeoutMs); Clock::now() < end;) {
      RawHost other;
      if (other.Connect(phone_->DevicePath()) && other.SendRequest(WQX_CMD_REQ_WQX_RESET) &&
          other.Receive(1000) == Answer(WQX_CMD_RSP_WQX_RESET))
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  bool SocketsExist() const {
    return fs::exists(phone_->DevicePath() + "\\10") && fs::exists(phone_->DevicePath() + "\\11");
  }
  void ExpectServing() { EXPECT_EQ(Ask(WQX_CMD_REQ_WQX_RESET), Answer(WQX_CMD_RSP_WQX_RESET)); }
  // The sockets a phone named "p" that died leaves: bound, nobody listening.
  void LeaveDeadSockets() {
  for (const char *pipe : {"\\10", "\\11"}) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = devices_.Path() + "/p" + pipe;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::close(fd);
  }
  }
};

TEST_F(PhoneTransport, ASecondHostIsClosedAtOnce) {
  Start();
  RawHost second;
  ASSERT_TRUE(second.Connect(phone_->DevicePath()));
  EXPECT_TRUE(second.WaitEnded());
  ExpectServing();
  EXPECT_EQ(phone_->Stats().sessions.load(), 1u);
}

// However late the phone takes a host's pipes, it pairs the host's own two:
// a second host's "10" that comes between them is closed. (The pause lets
// the phone take the first "10" alone, as a busy machine's phone thread
// takes it, before the second host's; the outcome must not depend on it.)
TEST_F(PhoneTransport, AHostsOwnPipesArePairedWhateverComesBetweenThem) {
  phone_ = std::make_unique<Phone>(Options());
  ASSERT_TRUE(host_.ConnectIn(phone_->DevicePath()));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  RawHost second;
  ASSERT_TRUE(second.ConnectIn(phone_->DevicePath()));
  ASSERT_TRUE(host_.ConnectOut(phone_->DevicePath()));
  EXPECT_TRUE(second.WaitEnded());
  ExpectServing();
  EXPECT_EQ(phone_->Stats().sessions.load(), 1u);
}

TEST_F(PhoneTransport, ServesTheNextHostAfterTheFirstCloses) {
  Start();
  ExpectServing();
  for (int i = 0; i < 3; ++i) {
    host_.Close();
    ASSERT_TRUE(host_.Connect(phone_->DevicePath()));
    ExpectServing();
  }
  EXPECT_EQ(phone_->Stats().sessions.load(), 4u);
}

TEST_F(PhoneTransport, AHalfSessionWhoseHostLeftIsDropped) {
  Start();
  host_.Close();
  {
    // A host that connects "10" and goes before it connects "11".
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = phone_->DevicePath() + "\\10";
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::close(fd);
  }
  ASSERT_TRUE(host_.Connect(phone_->DevicePath()));
  ExpectServing();
}

TEST_F(PhoneTransport, ItsSocketsListenWhenTheyAppear) {
  // Each listen waits a while: a socket file that appears at its bind is
  // refused until then.
  SetListenDelay(std::chrono::milliseconds(300));
  std::string device = devices_.Path() + "/slow";
  std::thread start([this] {
    PhoneOptions options = Options();
    options.name = "slow";
    phone_ = std::make_unique<Phone>(options);
  });
  bool appeared = false;
  for (auto end = Clock::now() + std::chrono::seconds(10); !appeared && Clock::now() < end;)
    appeared = fs::exists(device + "\\10") && fs::exists(device + "\\11");
  int in = ConnectOne(device + "\\10");
  int error = errno;
  int out = ConnectOne(device + "\\11");
  start.join();
  SetListenDelay(std::chrono::milliseconds(0));
  EXPECT_TRUE(appeared);
  EXPECT_GE(in, 0) << std::strerror(error);
  EXPECT_GE(out, 0);
  ::close(in);
  ::close(out);
  EXPECT_FALSE(fs::exists(device + "\\10.new")); // no name of the publishing is left over
  EXPECT_FALSE(fs::exists(device + "\\11.new"));
}

TEST_F(PhoneTransport, AHostThatConnectsOnePipeOnlyIsDroppedAfterThePairingLimit) {
  for (const char *pipe : {"\\10", "\\11"}) {
    SCOPED_TRACE(pipe);
    PhoneOptions options = Options();
    options.pairingLimitMs = 100;
    phone_ = std::make_unique<Phone>(options);
    int half = ConnectOne(phone_->DevicePath() + pipe);
    ASSERT_GE(half, 0);
    EXPECT_TRUE(ClosedByThePhone(half, 5000));
    EXPECT_TRUE(ServesANewHostWithin(5000));
    ::close(half);
    phone_.reset();
  }
}

TEST_F(PhoneTransport, AHostThatDoesNotReadIsEndedAfterTheStallLimit) {
  PhoneOptions options = Options();
  options.solutionVersion = 1; // a read streams the file without waiting for the host
  options.stallLimitMs = 200;
  Put("big", Pattern(16 << 20));
  Start(options);
  ASSERT_EQ(Ask(WQX_CMD_REQ_FILE_READ, Entry("big")), Answer(WQX_CMD_REQ_FILE_READ + 1, Entry("big", 16 << 20)));
  ASSERT_TRUE(host_.SendRequest(WQX_CMD_TRANSFER_START));
  // The host reads no more: the phone's sends find no room.
  EXPECT_TRUE(ServesANewHostWithin(10000));
  EXPECT_EQ(phone_->Stats().sessions.load(), 2u);
}

TEST_F(PhoneTransport, UnplugEndsTheSessionAndRemovesTheSockets) {
  Start();
  ExpectServing();
  phone_->Unplug();
  EXPECT_FALSE(phone_->Plugged());
  EXPECT_TRUE(host_.WaitEnded());
  EXPECT_FALSE(SocketsExist());
  phone_->Unplug(); // unplugged already: nothing happens

  phone_->Plug();
  EXPECT_TRUE(phone_->Plugged());
  EXPECT_TRUE(SocketsExist());
  ASSERT_TRUE(host_.Connect(phone_->DevicePath()));
  ExpectServing();
  phone_.reset();
  EXPECT_FALSE(fs::exists(devices_.Path() + "/p\\10"));
  EXPECT_FALSE(fs::exists(devices_.Path() + "/p\\11"));
}

TEST_F(PhoneTransport, AHostMessageAboveTheLimitEndsTheSession) {
  Start();
  ASSERT_TRUE(host_.Send(Bytes(kHostMessageMax + 1, 0)));
  EXPECT_TRUE(host_.WaitEnded());
  ASSERT_TRUE(host_.Connect(phone_->DevicePath()));
  ExpectServing();
}

TEST_F(PhoneTransport, PublishesOnlyWhereItCan) {
  Start();
  try {
    Phone same(Options());
    ADD_FAILURE() << "a second phone of a live name started";
  } catch (const std::runtime_error &error) {
    EXPECT_NE(std::string(error.what()).find("a phone named \"p\" is already running"), std::string::npos)
        << error.what();
  }

  struct Case {
    const char *what;
    std::string name;
  } bad[] = {{"empty", ""}, {"a slash", "a/b"}, {"a backslash", "a\\b"}, {"dots", ".."},
             {"a socket path too long", std::string(120, 'n')}};
  for (const Case &c : bad) {
    PhoneOptions options = Options();
    options.name = c.name;
    EXPECT_THROW(Phone{options}, std::runtime_error) << c.what;
  }
  PhoneOptions blocked = Options();
  blocked.name = "file";
  std::ofstream(devices_.Path() + "/file\\11") << "not a socket";
  EXPECT_THROW(Phone{blocked}, std::runtime_error);
  PhoneOptions noFolder = Options();
  noFolder.name = "q";
  noFolder.root = root_.Path() + "/missing";
  EXPECT_THROW(Phone{noFolder}, std::runtime_error);
}

// Whether someone holds a lock on the file at path.
bool Locked(const std::string &path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  bool locked = fd >= 0 && ::flock(fd, LOCK_SH | LOCK_NB) != 0;
  if (fd >= 0) ::close(fd);
  return locked;
}

TEST_F(PhoneTransport, HoldsItsLockFileForItsLifeAndRemovesItAtTheEnd) {
  std::string lock = devices_.Path() + "/p.lock";
  Start();
  EXPECT_TRUE(Locked(lock));
  phone_->Unplug(); // still the phone's name while it is unplugged
  EXPECT_TRUE(Locked(lock));
  phone_->Plug();
  phone_.reset();
  EXPECT_FALSE(fs::exists(lock));
}

// What a phone named "p" that died left: sockets that nobody listens on, its
// lock file naming the folder it served, partial files of unfinished writes.
class DeadPhone : public PhoneTransport {
protected:
  void LeaveDeadPhone(const std::string &served) {
    ASSERT_NO_FATAL_FAILURE(LeaveDeadSockets());
    std::ofstream(devices_.Path() + "/p.lock") << fs::canonical(served).string() << "\n";
    for (const char *partial : {".wqxefs-partial-0badf00d", "dir/.wqxefs-partial-12345678"}) Put(partial, "half");
  }
};

TEST_F(DeadPhone, ANewPhoneOfItsNameRemovesWhatItLeft) {
  LeaveDeadPhone(root_.Path());
  Put("kept.txt", "mine");
  Put("dir/.wqxefs-partial", "not a partial file: no suffix");
  TempDir outside;
  std::ofstream(outside.Path() + "/.wqxefs-partial-outside") << "not served";
  fs::create_directory_symlink(outside.Path(), Served("out"));
  Start();
  ExpectServing();
  EXPECT_EQ(Names(), (std::vector<std::string>{"dir", "kept.txt", "out"}));
  EXPECT_EQ(Names("dir"), std::vector<std::string>{".wqxefs-partial"});
  EXPECT_TRUE(fs::exists(outside.Path() + "/.wqxefs-partial-outside")); // never through a link
  EXPECT_TRUE(Locked(devices_.Path() + "/p.lock"));
}

TEST_F(DeadPhone, PartialFilesOfAFolderThatALivePhoneServesAreKept) {
  PhoneOptions other = Options();
  other.name = "q";
  Phone live(other); // serves the same folder, perhaps writing a file now
  LeaveDeadPhone(root_.Path());
  Start();
  ExpectServing();
  EXPECT_TRUE(Exists(".wqxefs-partial-0badf00d"));
  EXPECT_TRUE(Exists("dir/.wqxefs-partial-12345678"));
}

TEST_F(PhoneTransport, ReplacesTheSocketsOfAPhoneThatIsGone) {
  ASSERT_NO_FATAL_FAILURE(LeaveDeadSockets());
  Start();
  ExpectServing();
}

} // namespace
} // namespace wqxtest
