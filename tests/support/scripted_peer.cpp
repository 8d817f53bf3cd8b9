#include "tests/support/scripted_peer.h"

#include "tests/support/unique_name.h"

#include <chrono>
#include <stdexcept>

namespace wqxtest {
namespace {

// How long one receive waits before the peer's thread looks for messages to
// send and an unplug: the most a Send or an Unplug waits to be taken up.
constexpr int32_t kServeTickMs = 2;

// A host that does not read for this long ends the session, as the stand-in
// socket's send timeout did before. No test waits for it to run out: it is
// a wait that must succeed, with room for a receive thread that a busy
// machine under a sanitizer leaves unscheduled for seconds.
constexpr int32_t kStalledHostMs = 30000;

std::chrono::steady_clock::time_point After(int ms) {
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
}

std::unique_ptr<wqx::PhonePublication> Publish(const std::string &folder, const std::string &name) {
  wqx::HostLimits limits;
  limits.stalledHostMs = kStalledHostMs;
  std::string error;
  auto publication = wqx::PublishPhone(folder, name.empty() ? UniqueName("peer") : name, &error, limits);
  if (!publication) throw std::runtime_error("cannot publish the scripted peer: " + error);
  return publication;
}

} // namespace

// Publish runs first, so when it throws there is no thread to join. thread_ is declared last, so
// Run finds every other member built.
ScriptedPeer::ScriptedPeer(const std::string &folder, const std::string &name)
    : publication_(Publish(folder, name)), thread_(&ScriptedPeer::Run, this) {}

ScriptedPeer::~ScriptedPeer() {
  publication_->Cancel(); // ends a pending Accept and every call of the session
  // Without the Cancel above, Run would go on accepting and this join would not return.
  thread_.join();
}

void ScriptedPeer::Run() {
  {
    // Set before the first Accept, so Unplug can recognise a call from a responder in any session.
    std::lock_guard<std::mutex> hold(lock_);
    peerThread_ = std::this_thread::get_id();
  }
  while (std::unique_ptr<wqx::PhoneSession> session = publication_->Accept()) {
    SessionBegun();
    Serve(*session);
    // Must precede SessionEnded, so that whoever waits for the end wakes with the pipes already
    // closed.
    session.reset(); // closes both pipes: the host sees the phone gone
    SessionEnded();
  }
}

void ScriptedPeer::Serve(wqx::PhoneSession &session) {
  Bytes message(wqx::kHostMessageMax);
  for (;;) {
    // The queue comes before the unplug check: a responder that calls Send and then Unplug gets
    // its message sent before the session ends.
    if (!SendQueued(session)) return;
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (unplugRequested_) return;
    }
    int32_t got = session.Receive(message.data(), wqx::kHostMessageMax, kServeTickMs);
    if (got < 0) return;
    if (got > 0) Received(message.data(), got);
  }
}

// Sends what waits in the outbox, in order. False when the session ended.
bool ScriptedPeer::SendQueued(wqx::PhoneSession &session) {
  for (;;) {
    Bytes next;
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (outbox_.empty()) return true;
      next = std::move(outbox_.front());
      outbox_.pop_front();
    }
    // Sent without the lock, so a host that reads slowly holds up this thread but not the callers
    // of Send or Peek.
    if (!session.Send(next.data(), static_cast<uint32_t>(next.size()))) return false;
  }
}

// Adds what the host wrote to the stream and runs the responder.
void ScriptedPeer::Received(const uint8_t *data, int32_t count) {
  Responder responder;
  {
    std::lock_guard<std::mutex> hold(lock_);
    stream_.insert(stream_.end(), data, data + count);
    // Copied so that it can run after the lock is released: it calls Take, Send and the like,
    // which lock the same non-recursive mutex.
    responder = responder_;
    changed_.notify_all();
  }
  if (responder) responder(*this);
}

void ScriptedPeer::SessionBegun() {
  std::lock_guard<std::mutex> hold(lock_);
  connected_ = true;
  // What the last session's host wrote after the script was done with it
  // (a go-ahead racing an unplug) is not the new host's.
  stream_.clear();
  ++sessions_;
  changed_.notify_all();
}

// Unsent messages and the unplug request are dropped here, so they cannot reach the next session.
// stream_ is kept, so a test can still read what the host wrote before it closed.
void ScriptedPeer::SessionEnded() {
  std::lock_guard<std::mutex> hold(lock_);
  connected_ = false;
  unplugRequested_ = false;
  outbox_.clear();
  ++sessionEnds_;
  changed_.notify_all();
}

void ScriptedPeer::Unplug() {
  std::unique_lock<std::mutex> hold(lock_);
  if (!connected_) return;
  unplugRequested_ = true;
  // The session ends only after the responder returns, so waiting here on the peer's own thread
  // would just use up the timeout.
  if (std::this_thread::get_id() == peerThread_) return;
  // Counts ends instead of testing connected_, which a quick next session could set again before
  // this thread wakes. After 2 ends the target is 3.
  unsigned target = sessionEnds_ + 1;
  changed_.wait_until(hold, After(10000), [&] { return sessionEnds_ >= target; });
}

bool ScriptedPeer::WaitConnected(int timeoutMs) {
  std::unique_lock<std::mutex> hold(lock_);
  return changed_.wait_until(hold, After(timeoutMs), [&] { return connected_; });
}

// A later session counts too: with n = 2, the third being up also gives true.
bool ScriptedPeer::WaitSession(int n, int timeoutMs) {
  std::unique_lock<std::mutex> hold(lock_);
  return changed_.wait_until(hold, After(timeoutMs), [&] { return sessions_ >= n && connected_; });
}

// True at once when no session has begun yet.
bool ScriptedPeer::WaitDisconnected(int timeoutMs) {
  std::unique_lock<std::mutex> hold(lock_);
  return changed_.wait_until(hold, After(timeoutMs), [&] { return !connected_; });
}

bool ScriptedPeer::Connected() const {
  std::lock_guard<std::mutex> hold(lock_);
  return connected_;
}

int ScriptedPeer::Sessions() const {
  std::lock_guard<std::mutex> hold(lock_);
  return sessions_;
}

bool ScriptedPeer::Send(const void *data, size_t length) {
  if (length == 0 || length > wqx::kPhoneTransferMax) return false;
  const uint8_t *bytes = static_cast<const uint8_t *>(data);
  std::lock_guard<std::mutex> hold(lock_);
  if (!connected_ || unplugRequested_) return false;
  // Queued is not yet sent: if the session ends first, SessionEnded discards the message.
  outbox_.emplace_back(bytes, bytes + length);
  return true;
}

size_t ScriptedPeer::Available() const {
  std::lock_guard<std::mutex> hold(lock_);
  return stream_.size();
}

bool ScriptedPeer::WaitForBytes(size_t n, int timeoutMs) {
  std::unique_lock<std::mutex> hold(lock_);
  return changed_.wait_until(hold, After(timeoutMs), [&] { return stream_.size() >= n; });
}

ScriptedPeer::Bytes ScriptedPeer::Peek() const {
  std::lock_guard<std::mutex> hold(lock_);
  return stream_;
}

ScriptedPeer::Bytes ScriptedPeer::Take(size_t n) {
  std::lock_guard<std::mutex> hold(lock_);
  if (n > stream_.size()) n = stream_.size();
  Bytes taken(stream_.begin(), stream_.begin() + static_cast<std::ptrdiff_t>(n));
  stream_.erase(stream_.begin(), stream_.begin() + static_cast<std::ptrdiff_t>(n));
  return taken;
}

// Take cuts the count down to the stream's size, so SIZE_MAX means everything.
ScriptedPeer::Bytes ScriptedPeer::TakeAll() { return Take(SIZE_MAX); }

// Takes effect with the next arrival; bytes already in the stream do not trigger a call.
void ScriptedPeer::SetResponder(Responder responder) {
  std::lock_guard<std::mutex> hold(lock_);
  responder_ = std::move(responder);
}

} // namespace wqxtest
