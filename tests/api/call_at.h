// Calls an operation of the client interface by its position in the object's
// table of virtual operations, as a host built with any compiler calls it.
#pragma once

#include "wqxefs.h"

#if defined(_WIN32) && !defined(_WIN64)
#define WQX_THISCALL __thiscall
#else
#define WQX_THISCALL
#endif

namespace wqxtest {

inline IWQXEFS *Object() {
  IWQXEFS *object = nullptr;
  CreateUSBWQXEFS(&object);
  return object;
}

template <typename R, typename... Args> R CallAt(int position, Args... args) {
  IWQXEFS *object = Object();
  void **table = *reinterpret_cast<void ***>(object);
  auto operation = reinterpret_cast<R(WQX_THISCALL *)(IWQXEFS *, Args...)>(table[position]);
  return operation(object, args...);
}

} // namespace wqxtest
