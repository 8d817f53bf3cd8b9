// ScriptedPeer: an in-process fake phone on the stand-in driver's sockets,
// for tests that drive the link (or the whole library) without the emulator.
//
// It publishes the phone `name` in `folder`: the listening SOCK_SEQPACKET
// sockets "name\10" and "name\11", so that DevicePath() (folder + "/" + name)
// is what discovery lists and what the link opens. It accepts one connection
// on each socket (a second one while busy is closed at once, like a phone
// busy with another host); after the library closes, or after Unplug, it
// accepts the next pair.
//
//   - Send(bytes): one message on "10", i.e. one transfer the library's
//     receive thread reads as one chunk (1 to 262,144 bytes).
//   - Everything the library writes on "11" is collected as one byte stream:
//     Available, WaitForBytes(n, timeout), Peek, Take(n), TakeAll.
//   - SetResponder(fn): fn(peer) runs on the peer's thread each time bytes
//     have arrived (already in the stream); no lock of the peer is held, so
//     it may Peek, Take, Send and Unplug. Scripts request/answer sequences:
//       peer.SetResponder([](ScriptedPeer &p) {
//         if (p.Available() >= 6) { p.Take(6); p.Send(answer); }
//       });
//   - Unplug(): closes both connections (the library sees the phone gone).
//   - The destructor stops the peer's thread and removes both sockets.
//
// Every wait is bounded by its timeout. Any thread may call any member.
#pragma once

#include "platform/file_descriptor_posix.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace wqxtest {

class ScriptedPeer {
public:
  using Bytes = std::vector<uint8_t>;
  using Responder = std::function<void(ScriptedPeer &peer)>;

  explicit ScriptedPeer(const std::string &folder, const std::string &name = "phone");
  ~ScriptedPeer();
  ScriptedPeer(const ScriptedPeer &) = delete;
  ScriptedPeer &operator=(const ScriptedPeer &) = delete;

  // folder + "/" + name: the device path to open.
  const std::string &DevicePath() const { return devicePath_; }

  // True once both connections of a session are up (waits at most timeoutMs).
  bool WaitConnected(int timeoutMs = 5000);
  // True once the n-th session (from 1) has begun and both connections are up.
  bool WaitSession(int n, int timeoutMs = 5000);
  // True once no connection is up any more (waits at most timeoutMs).
  bool WaitDisconnected(int timeoutMs = 5000);
  bool Connected() const;
  // Sessions begun so far (connections accepted on "10").
  int Sessions() const;

  // One message on "10". False when "10" is not connected, or the message
  // was not taken within timeoutMs, or the connection failed.
  bool Send(const void *data, size_t length, int timeoutMs = 10000);
  bool Send(const Bytes &message, int timeoutMs = 10000) { return Send(message.data(), message.size(), timeoutMs); }

  // The stream from "11".
  size_t Available() const;
  bool WaitForBytes(size_t n, int timeoutMs = 5000);
  Bytes Peek() const;
  Bytes Take(size_t n); // the first min(n, Available()) bytes
  Bytes TakeAll();

  void SetResponder(Responder responder);

  // Closes both connections and returns once they are closed.
  void Unplug();

private:
  void Run();
  void Wake();
  void Accept(const wqx::FileDescriptor &listener, bool toPhone);
  void ReceiveFromLibrary();
  void WatchToPhone();
  void CloseSession();
  bool OnPeerThread() const { return std::this_thread::get_id() == thread_.get_id(); }

  std::string devicePath_;
  std::string path10_, path11_;
  wqx::FileDescriptor listen10_, listen11_, wake_;

  // Only the peer's thread opens and closes the connections. The test's
  // Send uses conn10_ under sendLock_, which the close takes too.
  std::mutex sendLock_;
  wqx::FileDescriptor conn10_; // phone to library
  wqx::FileDescriptor conn11_; // library to phone

  mutable std::mutex lock_;
  std::condition_variable changed_;
  bool connected10_ = false, connected11_ = false; // guarded by lock_
  int sessions_ = 0;                               // guarded by lock_
  Bytes stream_;                                   // guarded by lock_
  Responder responder_;                            // guarded by lock_
  bool unplugRequested_ = false;                   // guarded by lock_
  unsigned unplugs_ = 0;                           // guarded by lock_: unplugs done
  bool quit_ = false;                              // guarded by lock_

  std::thread thread_;
};

} // namespace wqxtest
