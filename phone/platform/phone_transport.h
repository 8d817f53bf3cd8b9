// The phone's side of the stand-in for the phone's USB driver: a phone
// published under a name, whose host connects the two pipes "10" (phone to
// host) and "11" (host to phone). One host session is served at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace wqx {

// The largest transfer the phone sends on "10" as one message.
constexpr uint32_t kPhoneTransferMax = 262144;

// The room Receive must be offered: the largest host message the phone
// takes. The library writes at most 65,536 bytes per message.
constexpr uint32_t kHostMessageMax = 262144;

// How long the phone waits for a host before it gives up on that host.
struct HostLimits {
  // A host's first pipe waits at most this long for its second; a half
  // session then is dropped, so that it cannot hold the phone.
  int32_t pairingMs = 2000;
  // A send that finds no room for this long (the host does not read) ends
  // the session.
  int32_t stalledHostMs = 5000;
};

// One host session: the phone's ends of both pipes.
class PhoneSession {
public:
  virtual ~PhoneSession() = default;

  // The largest message Send takes now: kPhoneTransferMax, or less where the
  // system caps the socket's send buffer. Never blocks.
  virtual uint32_t MaxTransfer() const = 0;

  // Sends count bytes (1 to MaxTransfer()) as one transfer on "10". Blocks
  // while the host does not read, at most HostLimits::stalledHostMs without
  // progress. Returns false when the session has ended (host gone, a host
  // that stopped reading, Cancel of the publication). One thread sends at a
  // time.
  virtual bool Send(const uint8_t *data, uint32_t count) = 0;

  // Receives the next message the host wrote on "11" into buffer, whose room
  // must be at least kHostMessageMax. Waits at most timeoutMs (-1: without
  // limit). Returns the bytes received (above 0), 0 when the wait ran out,
  // -1 when the session has ended (host gone, a message above the room,
  // Cancel). Meanwhile a second host that connects is closed at once. One
  // thread receives at a time.
  virtual int32_t Receive(uint8_t *buffer, uint32_t room, int32_t timeoutMs) = 0;
};

// A published phone. Destroying it closes the session's connections and
// removes the phone's sockets, which is how the phone is unplugged.
class PhonePublication {
public:
  virtual ~PhonePublication() = default;

  // The device path the host opens: the device folder, "/" and the name.
  virtual const std::string &DevicePath() const = 0;

  // Waits until one host has connected both pipes and returns that session;
  // returns null after Cancel. A newer connection on a pipe where one waits
  // for its partner is refused while that one's host is still connected, and
  // takes its place once it has left; a connection whose partner has not
  // come within HostLimits::pairingMs is dropped. Blocks; one thread
  // accepts at a time. The session must be destroyed before the publication.
  virtual std::unique_ptr<PhoneSession> Accept() = 0;

  // Makes a pending and every later Accept return null, and every call of
  // the sessions fail. Safe from any thread; returns at once.
  virtual void Cancel() = 0;

  // Takes the phone off the system, as an unplug does, while its session
  // may still be open: from now on no host finds or connects its pipes, and
  // a connection waiting for its partner is closed. Called before the
  // session is destroyed, so that a host that sees its session end cannot
  // reach the phone any more; only the destruction of the session and the
  // publication follow it. Never blocks but for the system calls; the
  // accepting thread only.
  virtual void Withdraw() = 0;
};

// Whether name can name a phone: a file name that is not empty, "." or ".."
// and holds no "/", "\" or zero byte. Never blocks.
bool ValidPhoneName(const std::string &name);

// Why name cannot name a phone, for an error message. Never blocks.
std::string BadPhoneNameText(const std::string &name);

// The device path of a phone named name published in deviceFolder, as the
// host opens it: the device folder, "/" and the name on POSIX systems;
// \\.\pipe\wqxefs\ and the name on Windows, where the folder is not used.
// Never blocks.
std::string PhoneDevicePath(const std::string &deviceFolder, const std::string &name);

// Publishes a phone named name in the device folder (created when missing).
// Both pipes listen before the host can find either, so a host that finds
// the phone can connect. Returns null with a reason in *error when it
// cannot: a bad name, a socket path over the system's limit, another live
// phone of that name. Blocks only for the system calls; any thread may call
// it.
std::unique_ptr<PhonePublication> PublishPhone(const std::string &deviceFolder, const std::string &name,
                                               std::string *error, const HostLimits &limits = HostLimits());

} // namespace wqx
