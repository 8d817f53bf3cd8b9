// The library's locks: std::mutex and std::recursive_mutex behind types that
// carry clang's thread-safety annotations (libstdc++'s own carry none), a
// scoped hold for each, and a condition to wait on with a Mutex held.
#pragma once

#include "base/thread_annotations.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace wqx {

class CAPABILITY("mutex") Mutex {
public:
  Mutex() = default;
  Mutex(const Mutex &) = delete;
  Mutex &operator=(const Mutex &) = delete;

  void Lock() ACQUIRE() { mutex_.lock(); }
  void Unlock() RELEASE() { mutex_.unlock(); }

private:
  friend class Condition;
  std::mutex mutex_;
};

// A lock its holder may take again; released when every hold is.
class CAPABILITY("mutex") RecursiveMutex {
public:
  RecursiveMutex() = default;
  RecursiveMutex(const RecursiveMutex &) = delete;
  RecursiveMutex &operator=(const RecursiveMutex &) = delete;

  void Lock() ACQUIRE() { mutex_.lock(); }
  void Unlock() RELEASE() { mutex_.unlock(); }

private:
  std::recursive_mutex mutex_;
};

// Holds a Mutex for its lifetime.
class SCOPED_CAPABILITY MutexLock {
public:
  explicit MutexLock(Mutex &mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.Lock(); }
  ~MutexLock() RELEASE() { mutex_.Unlock(); }
  MutexLock(const MutexLock &) = delete;
  MutexLock &operator=(const MutexLock &) = delete;

private:
  Mutex &mutex_;
};

// Holds a RecursiveMutex for its lifetime.
class SCOPED_CAPABILITY RecursiveMutexLock {
public:
  explicit RecursiveMutexLock(RecursiveMutex &mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.Lock(); }
  ~RecursiveMutexLock() RELEASE() { mutex_.Unlock(); }
  RecursiveMutexLock(const RecursiveMutexLock &) = delete;
  RecursiveMutexLock &operator=(const RecursiveMutexLock &) = delete;

private:
  RecursiveMutex &mutex_;
};

// A condition variable for a Mutex. Each wait releases the mutex while it
// waits and holds it again when it returns; the caller tests its condition
// in a loop around the wait (a wait may also end without a notify).
class Condition {
public:
  void NotifyAll() { changed_.notify_all(); }

  // Waits for a notify.
  void Wait(Mutex &mutex) REQUIRES(mutex) {
    std::unique_lock<std::mutex> hold(mutex.mutex_, std::adopt_lock);
    changed_.wait(hold);
    hold.release(); // the caller's hold goes on
  }

  // Waits for a notify or the deadline; false once the deadline has passed.
  bool WaitUntil(Mutex &mutex, std::chrono::steady_clock::time_point deadline) REQUIRES(mutex) {
    std::unique_lock<std::mutex> hold(mutex.mutex_, std::adopt_lock);
    const bool notified = changed_.wait_until(hold, deadline) == std::cv_status::no_timeout;
    hold.release();
    return notified;
  }

private:
  std::condition_variable changed_;
};

} // namespace wqx
