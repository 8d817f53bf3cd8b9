// A value handed back through a pointer the host passed. A null pointer is
// not written: the call does all else it does and the host only goes without
// that value.
#pragma once

namespace wqx {

template <typename T> void StoreOut(T *out, T value) {
  if (out != nullptr) *out = value;
}

} // namespace wqx
