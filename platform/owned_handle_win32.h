// OwnedHandle: the one owner of a Windows handle, closed when the owner goes;
// holds none as INVALID_HANDLE_VALUE. Windows builds only.
#pragma once

#include <windows.h>

#include <utility>

namespace wqx {

class OwnedHandle {
public:
  OwnedHandle() = default;
  explicit OwnedHandle(HANDLE handle) : handle_(handle == nullptr ? INVALID_HANDLE_VALUE : handle) {}
  ~OwnedHandle() { Reset(); }
  OwnedHandle(OwnedHandle &&other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
  OwnedHandle &operator=(OwnedHandle &&other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
    }
    return *this;
  }
  OwnedHandle(const OwnedHandle &) = delete;
  OwnedHandle &operator=(const OwnedHandle &) = delete;

  // The handle, or INVALID_HANDLE_VALUE when none is held.
  HANDLE Get() const { return handle_; }
  bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  // Gives the handle up without closing it: the caller owns it now, or it is
  // left open for good on purpose. Returns it.
  HANDLE Release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }
  // Closes the handle held, if any. Never blocks on a peer.
  void Reset() {
    if (Valid()) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

} // namespace wqx
