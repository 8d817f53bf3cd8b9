// A thread the library starts: the link's receive thread. Joining it is safe
// also while the system unloads the library. A Windows thread cannot end
// then (its end waits for the loader lock, which the unload holds), so Join
// does not wait for the thread's end but for the moment after which it runs
// no code of the library any more; the thread ends by itself afterwards.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace wqx {

class LibraryThread {
public:
  // Joins a thread that was not joined yet.
  virtual ~LibraryThread() = default;

  // Returns once the body has returned; from then on the thread runs no code
  // of the library. Blocks for as long as the body runs. Call it from another
  // thread than this one; further calls return at once.
  virtual void Join() = 0;

  // True once the body has returned, waiting at most timeoutMs for it (0
  // only looks). Any thread but this one may call it, also after Join.
  virtual bool WaitFinished(uint32_t timeoutMs) = 0;
};

// Starts body on a new thread with the default stack size, running at once.
// Null when no thread can be started. Does not block; any thread may call it.
std::unique_ptr<LibraryThread> StartLibraryThread(std::function<void()> body);

} // namespace wqx
