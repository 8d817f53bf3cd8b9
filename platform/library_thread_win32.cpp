// The library's threads on Windows. A thread's end runs the loader's thread
// detach, which waits for the loader lock; FreeLibrary holds that lock while
// it destroys the library's objects, so a join there (waiting for the thread
// handle) would never return. And once FreeLibrary returns the library's code
// is gone, so a thread must not be left anywhere in it, not even returning
// from a system call.
//
// So the thread never returns into the library after its body: one system
// call signals "finished" and, in the same step, parks the thread in an
// alertable wait that nothing else ends. Join waits for "finished" and then
// queues ExitThread itself, a function of the system, as an APC: the thread
// ends inside the system's wait, and its end (after the unload, when the
// loader lock is free again) runs nothing of the library.
#include "platform/library_thread.h"

#include "platform/owned_handle_win32.h"

#include <windows.h>

namespace wqx {
namespace {

// ExitThread(DWORD) as an APC, which gets one pointer-sized argument: both
// take one argument in the same way (__stdcall on 32-bit Windows), and the
// argument 0 becomes the thread's exit code.
PAPCFUNC ExitThreadApc() { return reinterpret_cast<PAPCFUNC>(reinterpret_cast<void (*)()>(&ExitThread)); }

class Win32LibraryThread final : public LibraryThread {
public:
  explicit Win32LibraryThread(std::function<void()> body)
      : body_(std::move(body)), finished_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
  ~Win32LibraryThread() override { Join(); }

  // Creates the thread; false when it (or its event) cannot be created.
  bool Launch() {
    if (!finished_.Valid()) return false;
    thread_ = OwnedHandle(CreateThread(nullptr, 0, Entry, this, 0, nullptr));
    return thread_.Valid();
  }

  // Waits for "finished", then ends the parked thread by its APC without
  // waiting for its end, which may need the loader lock.
  void Join() override {
    if (!thread_.Valid()) return;
    WaitForSingleObject(finished_.Get(), INFINITE);
    QueueUserAPC(ExitThreadApc(), thread_.Get(), 0);
    thread_.Reset();
  }

private:
  static DWORD WINAPI Entry(void *self) {
    auto *thread = static_cast<Win32LibraryThread *>(self);
    thread->body_();
    // The object may be gone as soon as "finished" is seen; the handle is
    // read before. The thread's own handle is never signalled while it runs.
    SignalObjectAndWait(thread->finished_.Get(), GetCurrentThread(), INFINITE, TRUE);
    return 0;
  }

  std::function<void()> body_;
  OwnedHandle finished_; // manual-reset: the body has returned
  OwnedHandle thread_;   // until Join
};

} // namespace

std::unique_ptr<LibraryThread> StartLibraryThread(std::function<void()> body) {
  auto thread = std::make_unique<Win32LibraryThread>(std::move(body));
  if (!thread->Launch()) return nullptr;
  return thread;
}

} // namespace wqx
