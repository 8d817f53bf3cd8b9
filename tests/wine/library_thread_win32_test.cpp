// The library's threads on Windows: Join waits for the body, ends the thread
// inside the system's wait (its exit code is then 0; a thread that returned
// into the library has 1) and waits for its end. WaitFinished waits for the
// body only up to its limit.
#include "platform/library_thread.h"

#include "tests/support/unique_name.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <string>

namespace {

// A thread of the library opened by id from inside its body, to read its
// exit code after Join.
HANDLE OpenCurrentThread() {
  return OpenThread(SYNCHRONIZE | THREAD_QUERY_LIMITED_INFORMATION, FALSE, GetCurrentThreadId());
}

DWORD ExitCode(HANDLE thread) {
  DWORD code = STILL_ACTIVE;
  GetExitCodeThread(thread, &code);
  return code;
}

TEST(LibraryThreadWin32, JoinReturnsAfterTheBodyAndTheThreadHasEnded) {
  std::atomic<bool> ran{false};
  HANDLE opened = nullptr;
  std::unique_ptr<wqx::LibraryThread> thread = wqx::StartLibraryThread([&] {
    opened = OpenCurrentThread();
    Sleep(50);
    ran = true;
  });
  ASSERT_NE(thread, nullptr);
  thread->Join();
  EXPECT_TRUE(ran);
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(WaitForSingleObject(opened, 0), WAIT_OBJECT_0) << "Join returned before the thread ended";
  EXPECT_EQ(ExitCode(opened), 0u);
  CloseHandle(opened);
  thread->Join(); // again: at once
}

// A body that leaves a cancelled overlapped read behind, as the receive
// thread does when it is stopped: the system may take the thread's park up
// again afterwards, and the park must hold until Join's APC ends it.
TEST(LibraryThreadWin32, AThreadEndsByJoinAlsoAfterACancelledRead) {
  for (int round = 0; round < 200; ++round) {
    const std::string name = "\\\\.\\pipe\\" + wqxtest::UniqueName("lt");
    HANDLE server = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                     PIPE_TYPE_MESSAGE, 1, 0, 0, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    HANDLE client = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OVERLAPPED, nullptr);
    ASSERT_NE(client, INVALID_HANDLE_VALUE);
    HANDLE opened = nullptr;
    std::unique_ptr<wqx::LibraryThread> thread = wqx::StartLibraryThread([&] {
      opened = OpenCurrentThread();
      OVERLAPPED record{};
      record.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
      char buffer[16];
      DWORD done = 0;
      if (!ReadFile(client, buffer, sizeof buffer, &done, &record) && GetLastError() == ERROR_IO_PENDING) {
        CancelIoEx(client, &record);
        GetOverlappedResult(client, &record, &done, TRUE);
      }
      CloseHandle(record.hEvent);
    });
    ASSERT_NE(thread, nullptr);
    thread->Join();
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(ExitCode(opened), 0u) << "round " << round << ": the thread returned into the library";
    CloseHandle(opened);
    CloseHandle(client);
    CloseHandle(server);
  }
}

TEST(LibraryThreadWin32, DestroyingAThreadJoinsIt) {
  std::atomic<bool> ran{false};
  {
    std::unique_ptr<wqx::LibraryThread> thread = wqx::StartLibraryThread([&] {
      Sleep(20);
      ran = true;
    });
    ASSERT_NE(thread, nullptr);
  }
  EXPECT_TRUE(ran);
}

// A body that blocks: the bounded wait runs out (the one wait meant to), and
// sees the body's return once it is released.
TEST(LibraryThreadWin32, WaitFinishedWaitsOnlyUpToItsLimit) {
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(release, nullptr);
  std::unique_ptr<wqx::LibraryThread> thread =
      wqx::StartLibraryThread([release] { WaitForSingleObject(release, 30000); });
  ASSERT_NE(thread, nullptr);
  EXPECT_FALSE(thread->WaitFinished(50));
  SetEvent(release);
  EXPECT_TRUE(thread->WaitFinished(30000));
  thread->Join();
  EXPECT_TRUE(thread->WaitFinished(0));
  CloseHandle(release);
}

} // namespace
