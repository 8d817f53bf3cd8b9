// ScriptedPeer: an in-process fake phone for tests that drive the link (or
// the whole library) without the emulator. It speaks through the emulator's
// own transport (phone/platform/phone_transport.h): the stand-in driver's
// sockets on POSIX systems, named pipes on Windows.
//
// It publishes a phone named `name` (by default a name of its own, since
// Windows pipe names are global) in `folder`, so that DevicePath() is what
// the link opens. It serves one host session at a time (a second host while
// busy is closed at once, like a phone busy with another host); after the
// library closes, or after Unplug, it accepts the next session.
//
//   - Send(bytes): one message on "10", i.e. one transfer the library's
//     receive thread reads as one chunk (1 to 262,144 bytes). The peer's
//     thread sends it in order with the others; Send does not wait for it,
//     since on Windows a message is taken only when the host reads it.
//   - Everything the library writes on "11" is collected as one byte stream:
//     Available, WaitForBytes(n, timeout), Peek, Take(n), TakeAll. A new
//     session begins with an empty stream.
//   - SetResponder(fn): fn(peer) runs on the peer's thread each time bytes
//     have arrived (already in the stream); no lock of the peer is held, so
//     it may Peek, Take, Send and Unplug. Scripts request/answer sequences:
//       peer.SetResponder([](ScriptedPeer &p) {
//         if (p.Available() >= 6) { p.Take(6); p.Send(answer); }
//       });
//   - Unplug(): ends the session once the messages sent before it are out
//     (the library sees the phone gone).
//   - The destructor stops the peer's thread and unpublishes the phone.
//
// Every wait is bounded by its timeout. Any thread may call any member.
#pragma once

#include "phone/platform/phone_transport.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace wqxtest {

class ScriptedPeer {
public:
  using Bytes = std::vector<uint8_t>;
  using Responder = std::function<void(ScriptedPeer &peer)>;

  // Throws std::runtime_error when the phone cannot be published.
  explicit ScriptedPeer(const std::string &folder, const std::string &name = "");
  ~ScriptedPeer();
  ScriptedPeer(const ScriptedPeer &) = delete;
  ScriptedPeer &operator=(const ScriptedPeer &) = delete;

  // The device path to open.
  const std::string &DevicePath() const { return publication_->DevicePath(); }

  // True once a session is up (waits at most timeoutMs).
  bool WaitConnected(int timeoutMs = 5000);
  // True once the n-th session (from 1) has begun and is up.
  bool WaitSession(int n, int timeoutMs = 5000);
  // True once no session is up any more (waits at most timeoutMs).
  bool WaitDisconnected(int timeoutMs = 5000);
  bool Connected() const;
  // Sessions begun so far.
  int Sessions() const;

  // One message on "10", sent by the peer's thread after those before it.
  // False when no session is up (or one is being unplugged), or the message
  // is empty or longer than one transfer.
  bool Send(const void *data, size_t length);
  bool Send(const Bytes &message) { return Send(message.data(), message.size()); }

  // The stream from "11".
  size_t Available() const;
  bool WaitForBytes(size_t n, int timeoutMs = 5000);
  Bytes Peek() const;
  Bytes Take(size_t n); // the first min(n, Available()) bytes
  Bytes TakeAll();

  void SetResponder(Responder responder);

  // Ends the session once the messages sent before are out. From another
  // thread it returns once the session has ended; from the responder it
  // returns at once and the session ends after the responder.
  void Unplug();

private:
  void Run();
  void Serve(wqx::PhoneSession &session);
  bool SendQueued(wqx::PhoneSession &session);
  void Received(const uint8_t *data, int32_t count);
  void SessionBegun();
  void SessionEnded();

  std::unique_ptr<wqx::PhonePublication> publication_;

  // Only the peer's thread uses the session; the rest is shared.
  mutable std::mutex lock_;
  std::condition_variable changed_;
  bool connected_ = false;       // guarded by lock_
  int sessions_ = 0;             // guarded by lock_
  unsigned sessionEnds_ = 0;     // guarded by lock_
  Bytes stream_;                 // guarded by lock_
  std::deque<Bytes> outbox_;     // guarded by lock_: messages for "10"
  Responder responder_;          // guarded by lock_
  bool unplugRequested_ = false; // guarded by lock_
  std::thread::id peerThread_;   // guarded by lock_

  std::thread thread_;
};

} // namespace wqxtest
