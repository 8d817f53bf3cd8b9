// Feeds phone messages through the library's real receive path: a phone on
// the stand-in's sockets sends them, the link's receive thread reads them
// into the receive buffer, and one operation of the client (a listing, a
// read, a write, a short request, packet mode) takes them as the phone's side
// of its exchange. The sanitizers catch any read or write outside what
// arrived; a call that does not come back within its (shortened) limits is a
// hang that libFuzzer reports (-timeout).
//
// Input: byte 0 chooses the operation, byte 1 the phone (solution version,
// chunk lengths, the listing's mode); then messages, each a u16 length and
// that many bytes. The phone sends message i once the library has written
// its i-th transfer (or has written nothing for 2 ms); a length of 0 unplugs
// the phone there. A read that reports success without the device
// information aborts. POSIX only.
#include "base/time_limits.h"
#include "efs/usb_wqxefs.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

int Listen(const std::string &path) {
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 || listen(fd, 8) != 0)
    std::abort();
  return fd;
}

// The phone: one session of the two pipes at a time.
class FuzzPhone {
public:
  FuzzPhone() {
    char folder[] = "/tmp/wqxefs-fuzz-XXXXXX";
    if (mkdtemp(folder) == nullptr) std::abort();
    TheFolder() = folder;
    path_ = std::string(folder) + "/phone";
    listen_[0] = Listen(path_ + "\\10");
    listen_[1] = Listen(path_ + "\\11");
    // The phone lives to the process's end; its folder goes with it.
    std::atexit(RemoveFolder);
  }
  const std::string &DevicePath() const { return path_; }

  // Takes the session the host has connected.
  void Accept() {
    for (int i = 0; i < 2; ++i) session_[i] = accept4(listen_[i], nullptr, nullptr, SOCK_CLOEXEC);
  }
  bool Connected() const { return session_[0] >= 0; }

  // Waits up to ms for a transfer from the host and drops it; true when one came.
  bool TakeWrite(int ms) {
    pollfd p{session_[1], POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0 || !(p.revents & POLLIN)) return false;
    uint8_t buffer[1 << 16];
    return ::recv(session_[1], buffer, sizeof buffer, MSG_DONTWAIT) > 0;
  }
  void Send(const uint8_t *data, size_t n) {
    if (::send(session_[0], data, n, MSG_NOSIGNAL) < 0) Unplug();
  }
  void Unplug() {
    for (int &fd : session_) {
      if (fd >= 0) ::close(fd);
      fd = -1;
    }
  }

private:
  static void RemoveFolder() {
    const std::string &path = TheFolder();
    ::unlink((path + "/phone\\10").c_str());
    ::unlink((path + "/phone\\11").c_str());
    ::rmdir(path.c_str());
  }
  static std::string &TheFolder() {
    static std::string *folder = new std::string;
    return *folder;
  }

  std::string path_;
  int listen_[2] = {-1, -1};
  int session_[2] = {-1, -1};
};

std::atomic<uint32_t> g_sum{0};

// The callbacks read every byte they are handed.
void WQXEFS_CALL OnRead(int32_t, int32_t, int32_t, const uint8_t *data, int32_t length) {
  uint32_t sum = 0;
  for (int32_t i = 0; data != nullptr && i < length; ++i) sum += data[i];
  g_sum += sum;
}
void WQXEFS_CALL OnList(int32_t kind, int32_t received, int32_t total) { g_sum += kind + received + total; }
void WQXEFS_CALL OnWrite(int32_t kind, int32_t written, int32_t total) { g_sum += kind + written + total; }
void WQXEFS_CALL OnRaw(const uint8_t *data, int32_t length) { OnRead(1, 0, 0, data, length); }

struct Env {
  FuzzPhone phone;
  wqx::TUSBWQXEFS client;
  Env() {
    wqx::SetTimeLimitDivisor(10000);
    client.SetReadFileEvent(OnRead);
    client.SetGetFileListEvent(OnList);
    client.SetWriteFileEvent(OnWrite);
    client.SetRcvCallBack(OnRaw);
  }
};

Env &TheEnv() {
  static Env *env = new Env; // left to the process's end, with its thread
  return *env;
}

// The phone's device as byte 1 describes it; with its top bit the client
// holds no device information (its request failed).
void SetDevice(wqx::TUSBWQXEFS &client, uint8_t device) {
  if (device & 0x80) {
    client.Config.reset();
    return;
  }
  WQXConfig info{};
  info.SolutionVersion = (device & 1) ? 2 : 1;
  info.BufferLength = 1u + (device >> 4) * 37u;
  client.Config.Set(info);
  client.Buffers = BufferInfo{0, 1u + ((device >> 1) & 7) * 61u, 1u + ((device >> 4) & 15) * 29u};
}

void RunOperation(wqx::TUSBWQXEFS &client, uint8_t op, uint8_t device) {
  uint32_t count = 0;
  const uint8_t data[300] = {1, 2, 3};
  switch (op % 8) {
  case 0: client.GetFileList("/d", &count, (device >> 2) & 3); break;
  case 1: client.GetUIFileList("", &count, (device >> 2) & 1); break;
  case 2:
    // Without device information the variant of the stream is unknown: a
    // read that reports success then handed on bytes it could not know.
    if (client.ReadFile("/f") && !client.Config) std::abort();
    break;
  case 3: client.WriteFile("/w", data, sizeof data); break;
  case 4: client.GetAppInfo("app"); break;
  case 5: client.GetFreeMemSize("/"); break;
  case 6:
    client.ChangePacketMode();
    client.WriteStream(data, 40);
    client.ReadFile("/f");
    break;
  default: client.Reset(); break;
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size) {
  if (size < 2) return 0;
  Env &env = TheEnv();
  if (!env.client.Link.IsOpen()) {
    env.phone.Unplug();
    if (!env.client.Link.Open(env.phone.DevicePath())) return 0;
    env.phone.Accept();
  }
  SetDevice(env.client, input[1]);
  env.client.PhoneMode = wqx::TRequestEngine::TPhoneMode::Default;

  std::vector<Bytes> messages;
  for (size_t at = 2; at + 2 <= size;) {
    size_t n = input[at] | (input[at + 1] << 8);
    at += 2;
    n = std::min(n, size - at);
    messages.emplace_back(input + at, input + at + n);
    at += n;
    if (n == 0) break; // the unplug
  }
  std::thread phone([&] {
    for (const Bytes &message : messages) {
      env.phone.TakeWrite(1);
      if (message.empty()) {
        env.phone.Unplug();
        return;
      }
      env.phone.Send(message.data(), message.size());
    }
  });
  RunOperation(env.client, input[0], input[1]);
  phone.join();
  while (env.phone.Connected() && env.phone.TakeWrite(0)) {
  }
  env.client.Link.ClearRx();
  return 0;
}
