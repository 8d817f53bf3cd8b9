/*
 * Plays the host's end of the link with bare sockets and builds the packets that the tests send
 * and expect. A session uses two sockets, "\10" for reading and "\11" for writing; ConnectIn has
 * to come first, because it closes whatever was open. Receiving keeps a flag that tells a
 * connection that has ended from one that is merely silent.
 */
#include "tests/phone/raw_host.h"

#include "protocol/digest.h"
#include "protocol/wire.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace wqxtest {
namespace {

int ConnectTo(const std::string &path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path must leave room for its closing zero, which the copy below includes.
  if (path.size() >= sizeof address.sun_path) return -1;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  // This socket type keeps message boundaries, so one receive returns one message.
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

} // namespace

Bytes Packet(uint16_t cmd, const Bytes &payload, std::optional<uint32_t> key) {
  Bytes packet(wqx::kHeaderSize);
  wqx::WriteHeader(packet.data(), wqx::PacketHeader{cmd, static_cast<uint32_t>(payload.size())});
  if (key) {
    // The signed block is built from the plain header, so that has to be written first; the 30
    // bytes then replace it.
    std::array<uint8_t, 30> signedHeader = wqx::BuildAuthBlock(packet.data(), *key);
    packet.assign(signedHeader.begin(), signedHeader.end());
  }
  packet.insert(packet.end(), payload.begin(), payload.end());
  return packet;
}

Bytes Entry(const std::string &name, uint32_t size) {
  Bytes record(wqx::kFileEntrySize, 0);
  // An overlong name is cut at the record's end. The size is written afterwards, so such a name
  // cannot spoil it.
  std::memcpy(record.data(), name.data(), std::min<size_t>(name.size(), wqx::kFileEntrySize));
  wqx::PutU32(record.data() + wqx::kFileEntrySizeField, size);
  return record;
}

Bytes Answer(uint16_t cmd, const Bytes &payload) { return Packet(cmd, payload); }

Bytes ErrorAnswer(uint32_t code) {
  Bytes payload(4);
  wqx::PutU32(payload.data(), code);
  return Answer(wqx::WQX_CMD_RSP_ERROR, payload);
}

Bytes Concat(const Bytes &a, const Bytes &b) {
  Bytes joined = a;
  joined.insert(joined.end(), b.begin(), b.end());
  return joined;
}

bool RawHost::ConnectIn(const std::string &devicePath) {
  Close();
  fromPhone_ = ConnectTo(devicePath + "\\10");
  ended_ = false;
  return fromPhone_ >= 0;
}

bool RawHost::ConnectOut(const std::string &devicePath) {
  toPhone_ = ConnectTo(devicePath + "\\11");
  // Room for messages above the phone's limit, for the tests that send them.
  int sendBuffer = 1 << 20;
  if (toPhone_ >= 0) ::setsockopt(toPhone_, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
  return toPhone_ >= 0;
}

void RawHost::Close() {
  if (toPhone_ >= 0) ::close(toPhone_);
  if (fromPhone_ >= 0) ::close(fromPhone_);
  // Marks both as closed, so that closing again does nothing.
  toPhone_ = fromPhone_ = -1;
}

bool RawHost::Send(const Bytes &bytes) {
  // MSG_NOSIGNAL turns a send to a closed phone into a false result; otherwise a signal would end
  // the test program.
  return ::send(toPhone_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

std::optional<Bytes> RawHost::Receive(int timeoutMs) {
  pollfd ready{fromPhone_, POLLIN, 0};
  if (ended_ || ::poll(&ready, 1, timeoutMs) <= 0) return std::nullopt;
  // One byte above 256 KiB, so a message over that size shows as too long.
  Bytes message(262144 + 1);
  ssize_t got = ::recv(fromPhone_, message.data(), message.size(), 0);
  if (got <= 0) {
    // Set on a close or an error but not on a timeout, after which receiving may be tried again.
    ended_ = true;
    return std::nullopt;
  }
  message.resize(static_cast<size_t>(got));
  return message;
}

Bytes RawHost::ReceiveBytes(size_t count, int timeoutMs) {
  Bytes gathered;
  // Whole messages are appended, so the result can exceed count. It is short when the wait for a
  // message runs out.
  while (gathered.size() < count) {
    std::optional<Bytes> message = Receive(timeoutMs);
    if (!message) break;
    gathered.insert(gathered.end(), message->begin(), message->end());
  }
  return gathered;
}

bool RawHost::WaitEnded(int timeoutMs) {
  while (!ended_) {
    // Messages still queued are thrown away. The timeout applies to each wait, not to the whole.
    if (!Receive(timeoutMs) && !ended_) return false;
  }
  return true;
}

} // namespace wqxtest
