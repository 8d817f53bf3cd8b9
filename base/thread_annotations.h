// Clang's thread-safety annotations: what a lock guards, which functions
// need it held or take it. Under clang with -Wthread-safety the compiler
// checks them; for other compilers they expand to nothing.
#pragma once

#if defined(__clang__)
#define WQX_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define WQX_THREAD_ANNOTATION(x)
#endif

// A type that is a lock.
#define CAPABILITY(name) WQX_THREAD_ANNOTATION(capability(name))
// A type whose object holds a lock from its construction to its destruction.
#define SCOPED_CAPABILITY WQX_THREAD_ANNOTATION(scoped_lockable)
// A member or variable that is read and written only with the lock held.
#define GUARDED_BY(lock) WQX_THREAD_ANNOTATION(guarded_by(lock))
// Lock order: this lock is taken before the ones named, never after them
// (checked by clang with -Wthread-safety-beta wherever both are taken in one function).
#define ACQUIRED_BEFORE(...) WQX_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))
// Lock order: this lock is taken after the ones named, never before them.
#define ACQUIRED_AFTER(...) WQX_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))
// The caller holds the lock.
#define REQUIRES(...) WQX_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
// The function takes the lock and returns holding it.
#define ACQUIRE(...) WQX_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
// The function releases the lock the caller held.
#define RELEASE(...) WQX_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
// The caller does not hold the lock (the function takes it itself).
#define EXCLUDES(...) WQX_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
// The function returns (a reference to) the lock named.
#define RETURN_CAPABILITY(lock) WQX_THREAD_ANNOTATION(lock_returned(lock))
