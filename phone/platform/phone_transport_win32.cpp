// The phone's side of the stand-in on Windows: message-mode named pipes
// \\.\pipe\wqxefs\N\10 and \\.\pipe\wqxefs\N\11; the device path the host
// opens is \\.\pipe\wqxefs\N (the device folder is not used). Every transfer
// to the host is one message on "10"; "10" has no output buffer, so a message
// is taken by the host's read before the next one is written and one read of
// the host returns one message. What the host writes on "11" is read message
// by message. Unplug is the closing of both pipe ends, which fails the host's
// pending read with ERROR_BROKEN_PIPE (109).
//
// Each pipe always has one instance listening (an overlapped ConnectNamedPipe)
// beside the connected one, so a host that closes and at once opens again
// finds the phone. A connection that arrives while a session runs ends that
// session when its host has gone (its pipe ends report a broken pipe), and is
// closed at once otherwise: the phone is busy.
//
// Every wait is on overlapped records together with the publication's cancel
// event; a cancelled transfer is waited for until it has completed, so its
// record and buffer stay alive while the system uses them.
#include "phone/platform/phone_transport.h"

#include "platform/owned_handle_win32.h"

#include <windows.h>

#include <cstring>
#include <vector>

namespace wqx {
namespace {

constexpr const char *kPipeRoot = "\\\\.\\pipe\\wqxefs\\";
// "11" buffers a few of the host's messages (at most 65,536 bytes each).
constexpr DWORD kFromHostBuffer = 4 * 65536;
constexpr DWORD kPipeMode = PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS;

std::string SystemText(const std::string &what, DWORD error) { return what + ": system error " + std::to_string(error); }

// An overlapped record with its own manual-reset event.
struct Overlapped {
  Overlapped() : event(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
    std::memset(&record, 0, sizeof record);
    record.hEvent = event.Get();
  }
  Overlapped(const Overlapped &) = delete;
  Overlapped &operator=(const Overlapped &) = delete;
  bool Valid() const { return event.Valid(); }
  OVERLAPPED *Get() { return &record; }
  OwnedHandle event;
  OVERLAPPED record;
};

// Ends the transfer of record on handle, if one is pending, and waits until
// the system has let go of the record. Blocks only for the cancel itself.
void CancelAndWait(HANDLE handle, Overlapped &record) {
  CancelIoEx(handle, record.Get());
  DWORD done = 0;
  GetOverlappedResult(handle, record.Get(), &done, TRUE);
}

// Whether the host still holds its end of the pipe. Never blocks.
bool HostConnected(HANDLE pipe) {
  DWORD available = 0;
  return PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) != 0;
}

// Closes a connection that the phone does not serve: the host finds the pipe
// broken at its first transfer. Never blocks.
void Refuse(OwnedHandle connection) {
  if (connection.Valid()) DisconnectNamedPipe(connection.Get());
}

// One pipe name: its listening instance, whose connect is always pending.
class Listener {
public:
  explicit Listener(std::string name) : name_(std::move(name)) {}
  ~Listener() { Disarm(); }
  Listener(const Listener &) = delete;
  Listener &operator=(const Listener &) = delete;

  // Creates the listening instance and starts its connect. The first one of
  // a publication must be the pipe's first instance. Blocks only for the
  // system calls; serve thread only.
  bool Arm(bool first, std::string *error) {
    DWORD flags = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
    DWORD toHostBuffer = 0; // "10": a write ends only when the host has read it
    instance_ = OwnedHandle(CreateNamedPipeA(name_.c_str(), flags, kPipeMode, PIPE_UNLIMITED_INSTANCES, toHostBuffer,
                                             kFromHostBuffer, 0, nullptr));
    if (!instance_.Valid() || !connect_.Valid()) {
      *error = SystemText("cannot create the pipe " + name_, GetLastError());
      return false;
    }
    ResetEvent(connect_.event.Get());
    DWORD result = ConnectNamedPipe(instance_.Get(), connect_.Get()) ? ERROR_SUCCESS : GetLastError();
    if (result == ERROR_NO_DATA) { // a host came and went between create and connect
      DisconnectNamedPipe(instance_.Get());
      result = ConnectNamedPipe(instance_.Get(), connect_.Get()) ? ERROR_SUCCESS : GetLastError();
    }
    if (result == ERROR_PIPE_CONNECTED) SetEvent(connect_.event.Get()); // the host came before the connect
    if (result == ERROR_PIPE_CONNECTED || result == ERROR_IO_PENDING || result == ERROR_SUCCESS) return true;
    *error = SystemText("cannot listen on " + name_, result);
    instance_.Reset();
    return false;
  }

  // Signalled when a host has connected to the listening instance.
  HANDLE Event() const { return connect_.event.Get(); }

  // Once Event() is signalled: the connected instance (none when the host
  // went away before it was seen), with a new instance listening in its
  // place. Never blocks; serve thread only.
  OwnedHandle Take() {
    DWORD done = 0;
    bool connected = GetOverlappedResult(instance_.Get(), connect_.Get(), &done, FALSE) != 0 ||
                     GetLastError() == ERROR_PIPE_CONNECTED;
    ResetEvent(connect_.event.Get());
    OwnedHandle taken = std::move(instance_);
    std::string ignored;
    Arm(false, &ignored); // on failure Event() stays reset and the pipe takes no host
    if (!connected) return OwnedHandle();
    return taken;
  }

  // Closes the listening instance: the pipe takes no host any more. Serve
  // thread only.
  void Disarm() {
    if (!instance_.Valid()) return;
    CancelAndWait(instance_.Get(), connect_);
    instance_.Reset();
  }

private:
  std::string name_;
  OwnedHandle instance_;
  Overlapped connect_;
};

class PipePublication;

class PipeSession final : public PhoneSession {
public:
  PipeSession(PipePublication &publication, OwnedHandle toHost, OwnedHandle fromHost, int32_t stalledHostMs)
      : publication_(publication), toHost_(std::move(toHost)), fromHost_(std::move(fromHost)),
        stalledHostMs_(static_cast<DWORD>(stalledHostMs)), message_(kHostMessageMax) {}
  ~PipeSession() override {
    if (readPending_) CancelAndWait(fromHost_.Get(), read_);
    // Closing both ends is the unplug the host sees.
  }

  uint32_t MaxTransfer() const override { return kPhoneTransferMax; }
  bool Send(const uint8_t *data, uint32_t count) override;
  int32_t Receive(uint8_t *buffer, uint32_t room, int32_t timeoutMs) override;

private:
  bool SendMessage(const uint8_t *data, uint32_t count);
  int32_t Deliver(DWORD got, uint8_t *buffer);
  DWORD WaitFor(HANDLE transfer, DWORD timeoutMs);
  bool AliveAfterNewcomer(DWORD signalled);

  int32_t End() {
    ended_ = true;
    return -1;
  }

  PipePublication &publication_;
  OwnedHandle toHost_;   // "10"
  OwnedHandle fromHost_; // "11"
  DWORD stalledHostMs_;
  Overlapped read_;
  Overlapped write_;
  std::vector<uint8_t> message_; // what a pending read fills
  bool readPending_ = false;
  bool ended_ = false;
};

class PipePublication final : public PhonePublication {
public:
  PipePublication(std::string devicePath, OwnedHandle cancel, const HostLimits &limits)
      : devicePath_(std::move(devicePath)), cancel_(std::move(cancel)), limits_(limits), in_(devicePath_ + "\\10"),
        out_(devicePath_ + "\\11") {}

  // "11" first: a host that finds "10" finds "11" beside it.
  bool Start(std::string *error) { return out_.Arm(true, error) && in_.Arm(true, error); }

  const std::string &DevicePath() const override { return devicePath_; }
  std::unique_ptr<PhoneSession> Accept() override;
  void Cancel() override { SetEvent(cancel_.Get()); }
  void Withdraw() override {
    in_.Disarm();
    out_.Disarm();
    Refuse(std::move(waitingIn_.pipe));
    Refuse(std::move(waitingOut_.pipe));
  }

  // The events a wait of the serve thread watches besides its transfer: the
  // cancel, then a connection on "10", then one on "11".
  HANDLE CancelEvent() const { return cancel_.Get(); }
  HANDLE InEvent() const { return in_.Event(); }
  HANDLE OutEvent() const { return out_.Event(); }

  // A host connected to "10" (in = true) or "11". While the session's host
  // is still there the connection is refused, and so it is while an older
  // connection waits on the same pipe for its partner and its host is still
  // connected: the phone pairs the first host's own two pipes, however late
  // it gets to them. Otherwise it waits for its partner, in the place of an
  // older connection whose host has left.
  void TakeNewcomer(bool in, bool sessionAlive) {
    OwnedHandle connection = (in ? in_ : out_).Take();
    Waiting &slot = in ? waitingIn_ : waitingOut_;
    if (!connection.Valid()) return;
    if (sessionAlive || (slot.pipe.Valid() && HostConnected(slot.pipe.Get()))) {
      Refuse(std::move(connection));
      return;
    }
    Refuse(std::move(slot.pipe));
    slot.pipe = std::move(connection);
    slot.since = GetTickCount64();
  }

private:
  // A connection waiting for its partner, and since when (GetTickCount64).
  struct Waiting {
    OwnedHandle pipe;
    ULONGLONG since = 0;
  };

  DWORD PairingWait() const;
  void DropUnpaired();

  std::string devicePath_;
  OwnedHandle cancel_;
  HostLimits limits_;
  Listener in_;
  Listener out_;
  Waiting waitingIn_;  // a host's "10" waiting for its "11"
  Waiting waitingOut_; // and the other way round
};

// How long Accept may wait: without limit while no half waits, else until
// the waiting half's pairing time is out.
DWORD PipePublication::PairingWait() const {
  if (waitingIn_.pipe.Valid() == waitingOut_.pipe.Valid()) return INFINITE;
  ULONGLONG since = waitingIn_.pipe.Valid() ? waitingIn_.since : waitingOut_.since;
  ULONGLONG end = since + static_cast<ULONGLONG>(limits_.pairingMs), now = GetTickCount64();
  return now < end ? static_cast<DWORD>(end - now) : 0;
}

// A half whose partner has not come within the pairing time holds the phone
// for nobody: it is dropped.
void PipePublication::DropUnpaired() {
  if (waitingIn_.pipe.Valid() == waitingOut_.pipe.Valid() || PairingWait() > 0) return;
  Refuse(std::move(waitingIn_.pipe));
  Refuse(std::move(waitingOut_.pipe));
}

std::unique_ptr<PhoneSession> PipePublication::Accept() {
  for (;;) {
    if (waitingIn_.pipe.Valid() && !HostConnected(waitingIn_.pipe.Get())) waitingIn_.pipe.Reset(); // the host went away
    if (waitingOut_.pipe.Valid() && !HostConnected(waitingOut_.pipe.Get())) waitingOut_.pipe.Reset();
    DropUnpaired();
    if (waitingIn_.pipe.Valid() && waitingOut_.pipe.Valid())
      return std::make_unique<PipeSession>(*this, std::move(waitingIn_.pipe), std::move(waitingOut_.pipe),
                                           limits_.stalledHostMs);
    HANDLE events[3] = {cancel_.Get(), in_.Event(), out_.Event()};
    DWORD signalled = WaitForMultipleObjects(3, events, FALSE, PairingWait());
    if (signalled == WAIT_TIMEOUT) {
      continue; // a half has waited out its pairing time
    } else if (signalled == WAIT_OBJECT_0 + 1) {
      TakeNewcomer(true, false);
    } else if (signalled == WAIT_OBJECT_0 + 2) {
      TakeNewcomer(false, false);
    } else {
      return nullptr; // the cancel, or a failed wait
    }
  }
}

// Waits for the transfer's event, the cancel and newcomers. Returns
// WAIT_OBJECT_0 for the transfer, WAIT_TIMEOUT, or WAIT_FAILED when the
// session has ended (cancel, or a newcomer found the host gone).
DWORD PipeSession::WaitFor(HANDLE transfer, DWORD timeoutMs) {
  for (;;) {
    HANDLE events[4] = {transfer, publication_.CancelEvent(), publication_.InEvent(), publication_.OutEvent()};
    DWORD signalled = WaitForMultipleObjects(4, events, FALSE, timeoutMs);
    if (signalled == WAIT_OBJECT_0 || signalled == WAIT_TIMEOUT) return signalled;
    if (signalled != WAIT_OBJECT_0 + 2 && signalled != WAIT_OBJECT_0 + 3) return WAIT_FAILED;
    if (!AliveAfterNewcomer(signalled)) return WAIT_FAILED;
  }
}

// Hands a newcomer to the publication. False when the session's host has
// gone, which ends the session.
bool PipeSession::AliveAfterNewcomer(DWORD signalled) {
  bool alive = HostConnected(toHost_.Get()) && HostConnected(fromHost_.Get());
  publication_.TakeNewcomer(signalled == WAIT_OBJECT_0 + 2, alive);
  return alive;
}

bool PipeSession::Send(const uint8_t *data, uint32_t count) {
  while (!ended_ && count > 0) {
    uint32_t piece = count < kPhoneTransferMax ? count : kPhoneTransferMax;
    if (!SendMessage(data, piece)) ended_ = true;
    data += piece;
    count -= piece;
  }
  return !ended_;
}

// One message on "10". Blocks until the host has read it, the host has gone,
// the stall limit has passed without the host reading, or the cancel.
bool PipeSession::SendMessage(const uint8_t *data, uint32_t count) {
  DWORD done = 0;
  ResetEvent(write_.event.Get());
  if (WriteFile(toHost_.Get(), data, count, &done, write_.Get())) return done == count;
  if (GetLastError() != ERROR_IO_PENDING) return false;
  if (WaitFor(write_.event.Get(), stalledHostMs_) != WAIT_OBJECT_0) {
    CancelAndWait(toHost_.Get(), write_);
    return false;
  }
  return GetOverlappedResult(toHost_.Get(), write_.Get(), &done, FALSE) && done == count;
}

int32_t PipeSession::Receive(uint8_t *buffer, uint32_t room, int32_t timeoutMs) {
  if (ended_ || room < kHostMessageMax) return End();
  ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    DWORD got = 0;
    if (!readPending_) {
      ResetEvent(read_.event.Get());
      if (ReadFile(fromHost_.Get(), message_.data(), kHostMessageMax, &got, read_.Get())) {
        if (got > 0) return Deliver(got, buffer);
        continue; // an empty message carries nothing
      }
      if (GetLastError() != ERROR_IO_PENDING) return End(); // the host has gone, or a message above the room
      readPending_ = true;
    }
    ULONGLONG now = GetTickCount64();
    DWORD wait = timeoutMs < 0 ? INFINITE : (now < deadline ? static_cast<DWORD>(deadline - now) : 0);
    DWORD signalled = WaitFor(read_.event.Get(), wait);
    if (signalled == WAIT_TIMEOUT) return 0; // the read stays pending for the next call
    if (signalled != WAIT_OBJECT_0) return End();
    readPending_ = false;
    if (!GetOverlappedResult(fromHost_.Get(), read_.Get(), &got, FALSE)) return End();
    if (got > 0) return Deliver(got, buffer);
  }
}

int32_t PipeSession::Deliver(DWORD got, uint8_t *buffer) {
  std::memcpy(buffer, message_.data(), got);
  return static_cast<int32_t>(got);
}


// Whether a phone of this name is published already (some instance of its
// "10" exists). Never blocks for long: the wait is 1 ms.
bool Published(const std::string &devicePath) {
  std::string in = devicePath + "\\10";
  return WaitNamedPipeA(in.c_str(), 1) != 0 || GetLastError() != ERROR_FILE_NOT_FOUND;
}

} // namespace

std::string PhoneDevicePath(const std::string &, const std::string &name) { return kPipeRoot + name; }

std::unique_ptr<PhonePublication> PublishPhone(const std::string &deviceFolder, const std::string &name,
                                               std::string *error, const HostLimits &limits) {
  if (!ValidPhoneName(name)) {
    *error = BadPhoneNameText(name);
    return nullptr;
  }
  std::string devicePath = PhoneDevicePath(deviceFolder, name);
  if (devicePath.size() + 3 > 256) {
    *error = "pipe name " + devicePath + "\\10 is longer than 256 characters";
    return nullptr;
  }
  if (Published(devicePath)) {
    *error = "a phone is already published at " + devicePath;
    return nullptr;
  }
  OwnedHandle cancel(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  if (!cancel.Valid()) {
    *error = SystemText("cannot make an event", GetLastError());
    return nullptr;
  }
  auto publication = std::make_unique<PipePublication>(devicePath, std::move(cancel), limits);
  if (!publication->Start(error)) return nullptr;
  return publication;
}

} // namespace wqx
