// The phone's side of the stand-in: one session at a time, unplug and
// re-plug, publishing under a name.
#include "platform/phone_transport.h"
#include "protocol/wire.h"
#include "tests/phone/phone_fixture.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

using namespace wqx;
using namespace wqx::phone;

namespace wqxtest {
namespace {

namespace fs = std::filesystem;

class PhoneTransport : public PhoneFixture {
protected:
  bool SocketsExist() const {
    return fs::exists(phone_->DevicePath() + "\\10") && fs::exists(phone_->DevicePath() + "\\11");
  }
  void ExpectServing() { EXPECT_EQ(Ask(WQX_CMD_REQ_WQX_RESET), Answer(WQX_CMD_RSP_WQX_RESET)); }
};

TEST_F(PhoneTransport, ASecondHostIsClosedAtOnce) {
  Start();
  RawHost second;
  ASSERT_TRUE(second.Connect(phone_->DevicePath()));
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
  PhoneOptions same = Options();
  EXPECT_THROW(Phone{same}, std::runtime_error); // a live phone of that name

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

TEST_F(PhoneTransport, ReplacesTheSocketsOfAPhoneThatIsGone) {
  // Sockets left behind by a phone that died: bound, never removed.
  for (const char *pipe : {"\\10", "\\11"}) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = devices_.Path() + "/p" + pipe;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::close(fd);
  }
  Start();
  ExpectServing();
}

} // namespace
} // namespace wqxtest
