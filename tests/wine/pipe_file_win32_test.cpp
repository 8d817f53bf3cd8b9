// The library's Win32 pipe file against a named pipe served here: a
// message-mode pipe without a buffer, so that a write stays pending until
// the other end reads it.
#include "platform/pipe_file.h"

#include "tests/support/unique_name.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace {

// The serving end: one instance, connected by the pipe file that opens it.
class ServedPipe {
public:
  ServedPipe()
      : path_("\\\\.\\pipe\\" + wqxtest::UniqueName("wqxefs-pipe-file-")),
        pipe_(CreateNamedPipeA(path_.c_str(), PIPE_ACCESS_DUPLEX,
                               PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 0, 0, 0, nullptr)) {}
  ~ServedPipe() { Close(); }
  // Closes the serving end, as a phone that is unplugged does.
  void Close() {
    if (pipe_ != INVALID_HANDLE_VALUE) CloseHandle(pipe_);
    pipe_ = INVALID_HANDLE_VALUE;
  }
  const std::string &Path() const { return path_; }
  bool Valid() const { return pipe_ != INVALID_HANDLE_VALUE; }
  HANDLE Handle() const { return pipe_; }

private:
  std::string path_;
  HANDLE pipe_;
};

// Busy-waits for us microseconds: finer than Sleep.
void Pause(LONGLONG us) {
  LARGE_INTEGER frequency, start, now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  do QueryPerformanceCounter(&now);
  while ((now.QuadPart - start.QuadPart) * 1000000 / frequency.QuadPart < us);
}

// Writes whose 1 ms wait runs out while the other end reads them at about
// that moment: every write either reached the other end and reports its
// bytes, or was cancelled, reached nothing and reports -1. A write that
// completed just as its wait ran out counts as sent.
TEST(Win32PipeFile, WriteReportsWhatReachedTheOtherEnd) {
  ServedPipe served;
  ASSERT_TRUE(served.Valid());
  std::unique_ptr<wqx::PipeFile> file = wqx::OpenPipeFile(served.Path());
  ASSERT_NE(file, nullptr);
  ConnectNamedPipe(served.Handle(), nullptr); // already connected: fails with ERROR_PIPE_CONNECTED

  constexpr uint32_t kWrites = 2000;
  std::set<uint32_t> received;
  std::thread reader([&] {
    std::vector<uint8_t> block(64);
    for (uint32_t i = 0;; ++i) {
      Pause(600 + (i * 97) % 900); // about the writer's 1 ms, in steps
      DWORD got = 0;
      if (!ReadFile(served.Handle(), block.data(), static_cast<DWORD>(block.size()), &got, nullptr)) return;
      uint32_t serial = 0;
      if (got != sizeof serial) return; // the end marker
      std::memcpy(&serial, block.data(), sizeof serial);
      received.insert(serial);
    }
  });
  std::set<uint32_t> reported;
  for (uint32_t serial = 0; serial < kWrites; ++serial) {
    wqx::PipeWriteResult result = file->Write(reinterpret_cast<const uint8_t *>(&serial), sizeof serial, 1);
    if (result.bytes == static_cast<int32_t>(sizeof serial)) reported.insert(serial);
    else EXPECT_EQ(result.bytes, -1) << serial;
  }
  const uint8_t end = 0;
  wqx::PipeWriteResult last = file->Write(&end, 1, 10000);
  EXPECT_EQ(last.bytes, 1);
  if (last.bytes != 1) DisconnectNamedPipe(served.Handle()); // ends the reader's read
  reader.join();
  EXPECT_EQ(reported, received);
}

// The other end closing (the phone unplugged) reads as the phone gone, with
// the system's own codes kept beside it: the pending read fails with
// ERROR_BROKEN_PIPE, a write after it at once with ERROR_NO_DATA.
TEST(Win32PipeFile, ClosedOtherEndIsGone) {
  ServedPipe served;
  ASSERT_TRUE(served.Valid());
  std::unique_ptr<wqx::PipeFile> file = wqx::OpenPipeFile(served.Path());
  ASSERT_NE(file, nullptr);
  ConnectNamedPipe(served.Handle(), nullptr); // already connected: fails with ERROR_PIPE_CONNECTED

  wqx::LinkError readError;
  int32_t read = 0;
  std::thread reader([&] {
    std::vector<uint8_t> block(262144);
    read = file->Read(block.data(), static_cast<uint32_t>(block.size()), &readError);
  });
  Sleep(50); // mostly pending by now; a read issued after the close fails the same way
  served.Close();
  reader.join();
  EXPECT_EQ(read, -1);
  EXPECT_EQ(readError.kind, wqx::LinkErrorKind::Gone);
  EXPECT_EQ(readError.systemCode, static_cast<uint32_t>(ERROR_BROKEN_PIPE));

  const uint8_t byte = 1;
  wqx::PipeWriteResult write = file->Write(&byte, 1, 10000);
  EXPECT_EQ(write.bytes, -1);
  EXPECT_TRUE(write.rejectedAtOnce);
  EXPECT_EQ(write.error.kind, wqx::LinkErrorKind::Gone);
  EXPECT_EQ(write.error.systemCode, static_cast<uint32_t>(ERROR_NO_DATA));
}

} // namespace
