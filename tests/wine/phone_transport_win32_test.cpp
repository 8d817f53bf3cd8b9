// The phone's named pipes on Windows, driven by a host written here that
// opens and uses the pipes exactly as the library's bulk pipes do
// (CreateFileA with overlapped input and output, reads of 262,144 bytes).
#include "phone/platform/phone_lock.h"
#include "phone/platform/phone_transport.h"

#include "tests/support/unique_name.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Size of one host read. The largest transfer sent below is also 262,144 bytes, so it fills the
// block exactly and still arrives in one read.
constexpr DWORD kReadBlock = 262144;
constexpr DWORD kBound = 10000; // ms: no wait here runs longer

// One pipe as the library opens it.
class HostPipe {
public:
  explicit HostPipe(const std::string &path)
      : file_(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr)),
        event_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
    // One record and one event serve the reads and writes of this pipe, so a pipe may have only
    // one operation under way at a time. To read and write at once, use the two pipes of a Host.
    std::memset(&record_, 0, sizeof record_);
    record_.hEvent = event_;
  }
  ~HostPipe() {
    Close();
    CloseHandle(event_);
  }
  bool Open() const { return file_ != INVALID_HANDLE_VALUE; }
  void Close() {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    // Marks the handle as closed, so that the destructor after an explicit Close does not close it
    // a second time.
    file_ = INVALID_HANDLE_VALUE;
  }

  // One read of up to 262,144 bytes, bounded: the bytes, or the system's
  // error code in *error (ERROR_TIMEOUT when the bound ran out).
  std::vector<uint8_t> Read(DWORD *error) {
    std::vector<uint8_t> block(kReadBlock);
    DWORD got = 0;
    *error = 0;
    // The event is a manual-reset one and stays set after a finished operation. Left set, it could
    // end the wait below before this read is done.
    ResetEvent(event_);
    if (!ReadFile(file_, block.data(), kReadBlock, &got, &record_)) {
      if (GetLastError() != ERROR_IO_PENDING) {
        *error = GetLastError();
        return {};
      }
      if (WaitForSingleObject(event_, kBound) != WAIT_OBJECT_0) {
        CancelIoEx(file_, &record_);
        // Waits for the cancelled read to be really over. Until then the system may still write
        // into block and record_, and block is freed on return. A read that completes just before
        // the cancel is reported as ERROR_TIMEOUT all the same.
        GetOverlappedResult(file_, &record_, &got, TRUE);
        *error = ERROR_TIMEOUT;
        return {};
      }
      if (!GetOverlappedResult(file_, &record_, &got, FALSE)) {
        *error = GetLastError();
        return {};
      }
    }
    // Cuts the block to what arrived. A failed read returns an empty vector too, so callers look
    // at the error as well as the bytes.
    block.resize(got);
    return block;
  }

  bool Write(const std::vector<uint8_t> &data) {
    DWORD done = 0;
    ResetEvent(event_);
    if (WriteFile(file_, data.data(), static_cast<DWORD>(data.size()), &done, &record_)) return done == data.size();
    // The order matters: only a pending write is waited for, and any other error fails at once. A
    // write that completed at once has already returned above.
    if (GetLastError() != ERROR_IO_PENDING || WaitForSingleObject(event_, kBound) != WAIT_OBJECT_0) return false;
    return GetOverlappedResult(file_, &record_, &done, FALSE) && done == data.size();
  }

private:
  HANDLE file_;
  HANDLE event_;
  OVERLAPPED record_;
};

// A host connected to both pipes of a device path.
struct Host {
  // Members are initialized in the order they are declared, so "10" is opened before "11".
  explicit Host(const std::string &device) : in(device + "\\10"), out(device + "\\11") {}
  bool Open() const { return in.Open() && out.Open(); }
  void Close() {
    in.Close();
    out.Close();
  }
  HostPipe in;  // "10": phone to host
  HostPipe out; // "11": host to phone
};

// A test pattern in which neighbouring bytes differ by 7, modulo 256: Bytes(3, 2) is 2, 9, 16. Two
// patterns with different seeds differ in every byte, so swapped or shifted messages are noticed.
std::vector<uint8_t> Bytes(size_t n, uint8_t seed) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
  return bytes;
}

class PhonePipes : public ::testing::Test {
protected:
  void SetUp() override {
    std::string error;
    publication = wqx::PublishPhone("", wqxtest::UniqueName("t"), &error);
    // A fatal failure here makes the test framework skip the test's body, so the tests can use
    // publication without checking it.
    ASSERT_NE(publication, nullptr) << error;
  }

  // Accept on a thread, bounded, while the host opens.
  std::unique_ptr<wqx::PhoneSession> Connect(Host &host) {
    // The host passed in has opened its pipes in its constructor, before Accept starts. The pipes
    // must therefore be open to hosts from PublishPhone on, and Accept must pick up a host that is
    // already there.
    auto accepted = std::async(std::launch::async, [this] { return publication->Accept(); });
    EXPECT_TRUE(host.Open());
    if (accepted.wait_for(std::chrono::milliseconds(kBound)) != std::future_status::ready) {
      // Needed before returning: the destructor of a future made by std::async waits for its
      // thread, so an Accept that never ended would hang the test here.
      publication->Cancel();
      return nullptr;
    }
    return accepted.get();
  }

  std::unique_ptr<wqx::PhonePublication> publication;
};

TEST_F(PhonePipes, TheDevicePathIsBelowThePipeRoot) {
  // rfind with position 0 matches only at the start of the string, so this checks the prefix.
  EXPECT_EQ(publication->DevicePath().rfind("\\\\.\\pipe\\wqxefs\\t", 0), 0u) << publication->DevicePath();
}

TEST_F(PhonePipes, EachTransferToTheHostIsOneReadOfTheHost) {
  Host host(publication->DevicePath());
  auto session = Connect(host);
  ASSERT_NE(session, nullptr);
  const std::vector<size_t> sizes = {10, 262144, 1, 7, 141};
  // The phone sends on its own thread because a Send completes only when the host reads; on one
  // thread the first Send would stall. The index serves as the seed on both sides, so the order is
  // checked too.
  std::thread phone([&] {
    for (size_t i = 0; i < sizes.size(); ++i) {
      std::vector<uint8_t> message = Bytes(sizes[i], static_cast<uint8_t>(i));
      EXPECT_TRUE(session->Send(message.data(), static_cast<uint32_t>(message.size())));
    }
  });
  for (size_t i = 0; i < sizes.size(); ++i) {
    DWORD error = 0;
    std::vector<uint8_t> got = host.in.Read(&error);
    ASSERT_EQ(error, 0u) << "transfer " << i;
    EXPECT_EQ(got, Bytes(sizes[i], static_cast<uint8_t>(i))) << "transfer " << i;
  }
  phone.join();
}

TEST_F(PhonePipes, EachWriteOfTheHostIsOneMessage) {
  Host host(publication->DevicePath());
  auto session = Connect(host);
  ASSERT_NE(session, nullptr);
  ASSERT_TRUE(host.out.Write(Bytes(100, 1)));
  // Both writes must complete before the first Receive is called. The 100 bytes must then come out
  // alone, although 65,536 more are already on their way.
  ASSERT_TRUE(host.out.Write(Bytes(65536, 2)));
  std::vector<uint8_t> buffer(wqx::kHostMessageMax);
  int32_t got = session->Receive(buffer.data(), wqx::kHostMessageMax, kBound);
  ASSERT_EQ(got, 100);
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + got), Bytes(100, 1));
  got = session->Receive(buffer.data(), wqx::kHostMessageMax, kBound);
  ASSERT_EQ(got, 65536);
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + got), Bytes(65536, 2));
}

TEST_F(PhonePipes, AReceiveThatRunsOutKeepsItsReadForTheNextOne) {
  Host host(publication->DevicePath());
  auto session = Connect(host);
  ASSERT_NE(session, nullptr);
  std::vector<uint8_t> buffer(wqx::kHostMessageMax);
  // 0 means that the limit ran out and the session lives on; -1 would mean that it has ended.
  EXPECT_EQ(session->Receive(buffer.data(), wqx::kHostMessageMax, 20), 0);
  ASSERT_TRUE(host.out.Write(Bytes(6, 9)));
  ASSERT_EQ(session->Receive(buffer.data(), wqx::kHostMessageMax, kBound), 6);
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 6), Bytes(6, 9));
}

TEST_F(PhonePipes, UnplugFailsThePendingReadOfTheHostWithBrokenPipe) {
  Host host(publication->DevicePath());
  auto session = Connect(host);
  ASSERT_NE(session, nullptr);
  std::thread unplug([&] {
    Sleep(50); // let the host's read be pending first
    session.reset();
    publication.reset();
  });
  DWORD error = 0;
  host.in.Read(&error);
  unplug.join();
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_BROKEN_PIPE));
  // No test here publishes a phone as "gone": a name without a phone cannot be opened.
  EXPECT_FALSE(Host(std::string("\\\\.\\pipe\\wqxefs\\") + "gone").Open());
}

TEST_F(PhonePipes, TheHostLeavingEndsTheSession) {
  Host host(publication->DevicePath());
  auto session = Connect(host);
  ASSERT_NE(session, nullptr);
  host.Close();
  std::vector<uint8_t> buffer(wqx::kHostMessageMax);
  // -1 and not 0: a host that has left must be told apart from one that is merely silent.
  EXPECT_EQ(session->Receive(buffer.data(), wqx::kHostMessageMax, kBound), -1);
  uint8_t byte = 1;
  EXPECT_FALSE(session->Send(&byte, 1));
}

// The phone's serve loop: every session answers each message with its
// length in one byte, until its host goes.
void Serve(wqx::PhonePublication &publication) {
  std::vector<uint8_t> buffer(wqx::kHostMessageMax);
  // The session of one round is destroyed before Accept is called again. A null session, as after
  // Cancel, ends the loop.
  while (auto session = publication.Accept()) {
    for (;;) {
      int32_t got = session->Receive(buffer.data(), wqx::kHostMessageMax, -1);
      if (got < 0) break;
      // Only the low byte of the length is kept, which is enough for the short messages sent to
      // this loop. A result of 0 is neither answered nor taken as the end.
      uint8_t answer = static_cast<uint8_t>(got);
      if (got > 0 && !session->Send(&answer, 1)) break;
    }
  }
}

TEST_F(PhonePipes, AHostThatClosesAndOpensAtOnceIsServedAgain) {
  std::thread phone([this] { Serve(*publication); });
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Host host(publication->DevicePath());
    ASSERT_TRUE(host.Open());
    // Each round sends a different length, from 6 bytes in round 0 to 35 in round 29, so an answer
    // meant for an earlier host would not match.
    ASSERT_TRUE(host.out.Write(Bytes(6 + round, 0)));
    DWORD error = 0;
    EXPECT_EQ(host.in.Read(&error), std::vector<uint8_t>{static_cast<uint8_t>(6 + round)});
    ASSERT_EQ(error, 0u);
    host.Close(); // and the next round opens at once
  }
  // Accept then returns null and Serve ends; without it the join would wait forever.
  publication->Cancel();
  phone.join();
}

TEST_F(PhonePipes, ASecondHostWhileOneIsServedIsClosedAtOnce) {
  Host first(publication->DevicePath());
  auto session = Connect(first);
  ASSERT_NE(session, nullptr);
  Host second(publication->DevicePath());
  // The opening itself succeeds; the refusal shows only afterwards, as a failing read.
  ASSERT_TRUE(second.Open());
  std::vector<uint8_t> buffer(wqx::kHostMessageMax);
  EXPECT_EQ(session->Receive(buffer.data(), wqx::kHostMessageMax, 50), 0); // sees and refuses the newcomer
  DWORD error = 0;
  second.in.Read(&error);
  EXPECT_NE(error, 0u);
  // The read must fail because the phone closed the pipe, not because the bound ran out. Which
  // code the system gives is left open.
  EXPECT_NE(error, static_cast<DWORD>(ERROR_TIMEOUT));
  ASSERT_TRUE(first.out.Write(Bytes(5, 3)));
  EXPECT_EQ(session->Receive(buffer.data(), wqx::kHostMessageMax, kBound), 5);
}

// However late the phone gets to a host's pipes, it pairs the host's own
// two: a second host's "10" that comes between them is refused.
TEST_F(PhonePipes, AHostsOwnPipesArePairedWhateverComesBetweenThem) {
  auto accepted = std::async(std::launch::async, [this] { return publication->Accept(); });
  const std::string device = publication->DevicePath();
  HostPipe firstIn(device + "\\10");
  // The pipe takes its next host once the phone has taken the first.
  std::unique_ptr<HostPipe> secondIn;
  // Opening "10" again fails until the phone has moved on from the first host, so it is tried
  // every millisecond. This fixes the order: first "10", second "10", first "11".
  for (auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBound);
       (!secondIn || !secondIn->Open()) && std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(std::chrono::milliseconds(1)))
    secondIn = std::make_unique<HostPipe>(device + "\\10");
  HostPipe firstOut(device + "\\11");
  const bool ready = accepted.wait_for(std::chrono::milliseconds(kBound)) == std::future_status::ready;
  if (!ready) publication->Cancel();
  // get has no limit of its own, hence the Cancel above. The assertions come after it, so that a
  // failing one cannot leave the test while Accept still runs.
  std::unique_ptr<wqx::PhoneSession> session = accepted.get();
  ASSERT_TRUE(firstIn.Open() && secondIn->Open() && firstOut.Open());
  ASSERT_TRUE(ready);
  ASSERT_NE(session, nullptr);
  DWORD error = 0;
  secondIn->Read(&error);
  EXPECT_NE(error, 0u);
  EXPECT_NE(error, static_cast<DWORD>(ERROR_TIMEOUT));
  // Data in both directions proves the pairing: 5 bytes from the first host's "11", then 7 bytes
  // back to its "10".
  ASSERT_TRUE(firstOut.Write(Bytes(5, 3)));
  std::vector<uint8_t> buffer(wqx::kHostMessageMax);
  EXPECT_EQ(session->Receive(buffer.data(), wqx::kHostMessageMax, kBound), 5);
  const std::vector<uint8_t> answer = Bytes(7, 1);
  std::thread phone([&] { EXPECT_TRUE(session->Send(answer.data(), static_cast<uint32_t>(answer.size()))); });
  EXPECT_EQ(firstIn.Read(&error), answer);
  phone.join();
}

TEST_F(PhonePipes, CancelEndsAnAcceptAndTheSessions) {
  auto accepted = std::async(std::launch::async, [this] { return publication->Accept(); });
  // Gives the thread time to be inside Accept, so that Cancel meets a waiting call.
  Sleep(20);
  publication->Cancel();
  ASSERT_EQ(accepted.wait_for(std::chrono::milliseconds(kBound)), std::future_status::ready);
  EXPECT_EQ(accepted.get(), nullptr);
}

TEST_F(PhonePipes, ASecondPhoneOfTheSameNameIsRefused) {
  // PublishPhone takes the bare name, so the pipe prefix is cut off the device path.
  std::string name = publication->DevicePath().substr(std::strlen("\\\\.\\pipe\\wqxefs\\"));
  std::string error;
  EXPECT_EQ(wqx::PublishPhone("", name, &error), nullptr);
  EXPECT_NE(error.find("already"), std::string::npos) << error;
}

// A publication with shortened host limits, and the Accept of a thread.
struct LimitedPhone {
  explicit LimitedPhone(const wqx::HostLimits &limits) {
    std::string error;
    publication = wqx::PublishPhone("", wqxtest::UniqueName("l"), &error, limits);
    EXPECT_NE(publication, nullptr) << error;
    accepted = std::async(std::launch::async, [this] { return publication->Accept(); });
  }
  ~LimitedPhone() {
    publication->Cancel();
    // Cancel comes first, or this wait might not end. After Session has taken the result the
    // future is no longer valid and there is nothing to wait for.
    if (accepted.valid()) accepted.wait();
  }
  std::unique_ptr<wqx::PhoneSession> Session() {
    // Leaves the future untaken when the bound runs out, so the destructor still cancels and waits
    // for the Accept.
    if (accepted.wait_for(std::chrono::milliseconds(kBound)) != std::future_status::ready) return nullptr;
    return accepted.get();
  }
  std::unique_ptr<wqx::PhonePublication> publication;
  // Declared after publication and so destroyed before it: the thread behind it uses publication.
  std::future<std::unique_ptr<wqx::PhoneSession>> accepted;
};

TEST(PhonePipeLimits, AHostThatOpensOnePipeOnlyIsDroppedAfterThePairingLimit) {
  // The pairing limit is 100 ms, far below the 10,000 ms bound of the read, so the read's end can
  // be told from a timeout. The one Accept started by LimitedPhone must outlast the dropped half
  // and return the complete host that follows.
  LimitedPhone phone(wqx::HostLimits{100, 5000});
  HostPipe half(phone.publication->DevicePath() + "\\10");
  ASSERT_TRUE(half.Open());
  DWORD error = 0;
  half.Read(&error); // ends when the phone drops the half
  EXPECT_NE(error, 0u);
  EXPECT_NE(error, static_cast<DWORD>(ERROR_TIMEOUT));
  Host host(phone.publication->DevicePath());
  ASSERT_TRUE(host.Open());
  auto session = phone.Session();
  ASSERT_NE(session, nullptr);
  ASSERT_TRUE(host.out.Write(Bytes(3, 1)));
  std::vector<uint8_t> buffer(wqx::kHostMessageMax);
  EXPECT_EQ(session->Receive(buffer.data(), wqx::kHostMessageMax, kBound), 3);
}

TEST(PhonePipeLimits, ASendToAHostThatDoesNotReadFailsAfterTheStallLimit) {
  // Here the second limit is the short one: the Send must give up after about 100 ms.
  LimitedPhone phone(wqx::HostLimits{2000, 100});
  Host host(phone.publication->DevicePath());
  ASSERT_TRUE(host.Open());
  auto session = phone.Session();
  ASSERT_NE(session, nullptr);
  auto sent = std::async(std::launch::async, [&] {
    uint8_t byte = 7;
    return session->Send(&byte, 1); // "10" has no buffer: only a read of the host takes it
  });
  bool ended = sent.wait_for(std::chrono::milliseconds(kBound)) == std::future_status::ready;
  // Cancel is there to end a Send that still hangs, since sent.get() below would otherwise wait
  // for it. For the same reason the check that follows does not leave the test.
  if (!ended) phone.publication->Cancel();
  EXPECT_TRUE(ended);
  EXPECT_FALSE(sent.get());
}

TEST(PhoneNameLock, ASecondPhoneOfALiveNameIsRefusedUntilTheFirstEnds) {
  std::string name = wqxtest::UniqueName("n"), error;
  auto first = wqx::LockPhoneName("", name, ".", &error);
  ASSERT_NE(first, nullptr) << error;
  EXPECT_TRUE(first->Hold(&error));
  EXPECT_EQ(wqx::LockPhoneName("", name, ".", &error), nullptr);
  EXPECT_NE(error.find("is already running"), std::string::npos) << error;
  // The name is held as long as the lock object lives; destroying it frees the name for the next
  // call.
  first.reset();
  EXPECT_NE(wqx::LockPhoneName("", name, ".", &error), nullptr) << error;
}

TEST(PhonePipeNames, BadNamesAreRefused) {
  // A name must be a single, real component of the pipe's path: empty names, dots alone and both
  // kinds of slash are refused, each with a message.
  for (const char *name : {"", ".", "..", "a\\b", "a/b"}) {
    std::string error;
    EXPECT_EQ(wqx::PublishPhone("", name, &error), nullptr) << name;
    EXPECT_FALSE(error.empty());
  }
}

} // namespace
