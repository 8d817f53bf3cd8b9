// The library's threads on Windows. A thread's end runs the loader's thread
// detach, which waits for the loader lock; FreeLibrary holds that lock while
// it destroys the library's objects, so a join there that waited for the
// thread's end would never return. And once FreeLibrary returns the
// library's code is gone, so a thread must not be left anywhere in it, not
// even about to return from a system call.
//
// So the thread never returns into the library after its body: one system
// call (SignalObjectAndWait) signals "finished" and, in the same step, parks
// the thread in an alertable wait that nothing else ends. Join waits for
// "finished" and then queues ExitThread itself, a function of the system, as
// an APC: the thread ends inside the system's wait, and its end runs nothing
// of the library. Join then waits for that end, except while the library is
// being detached, under the loader lock: the thread ends once the lock is
// free again, after the library is gone.
//
// "finished" stays open until the thread has ended: the system may take the
// wait up again (after an APC of its own) and then looks at both handles
// again; a closed one would end the wait with an error and return the thread
// into the library. While the library is being detached it is never closed.
#include "platform/library_thread.h"

#include "platform/library_detach.h"
#include "platform/owned_handle_win32.h"

#include <windows.h>

namespace wqx {
namespace {

// ExitThread(DWORD) as an APC, which gets one pointer-sized argument: both
// take one argument in the same way (__stdcall on 32-bit Windows), and the
// argument 0 becomes the thread's exit code.
PAPCFUNC ExitThreadApc() { return reinterpret_cast<PAPCFUNC>(reinterpret_cast<void (*)()>(&ExitThread)); }

// The exit code of a thread whose park ended otherwise than by Join's APC,
// so that it returned here. Join's APC ends a thread with 0.
constexpr DWORD kReturnedFromThePark = 1;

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

  // Waits for "finished", ends the parked thread by its APC and, unless the
  // library is being detached, waits for its end.
  void Join() override {
    if (!thread_.Valid()) return;
    WaitForSingleObject(finished_.Get(), INFINITE);
    QueueUserAPC(ExitThreadApc(), thread_.Get(), 0);
    if (LibraryDetaching()) {
      finished_.Release(); // the thread's wait may still look at it
    } else {
      WaitForSingleObject(thread_.Get(), INFINITE);
    }
    thread_.Reset();
  }

  // "finished" is gone only after Join, when the body had returned.
  bool WaitFinished(uint32_t timeoutMs) override {
    if (!finished_.Valid()) return true;
    return WaitForSingleObject(finished_.Get(), timeoutMs) == WAIT_OBJECT_0;
  }

private:
  static DWORD WINAPI Entry(void *self) {
    auto *thread = static_cast<Win32LibraryThread *>(self);
    thread->body_();
    // Nothing of the object is read once "finished" is seen; the handle is
    // read before. The thread's own handle is never signalled while it runs.
    SignalObjectAndWait(thread->finished_.Get(), GetCurrentThread(), INFINITE, TRUE);
    return kReturnedFromThePark;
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
