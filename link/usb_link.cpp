#include "link/usb_link.h"

namespace wqx {

TUSBLowThreadReal::~TUSBLowThreadReal() { Close(); }
bool TUSBLowThreadReal::Open(const std::string &) { return false; }
bool TUSBLowThreadReal::IsOpen() const { return BulkIn.IsOpen() && BulkOut.IsOpen(); }
void TUSBLowThreadReal::Close() {}
void TUSBLowThreadReal::StartThread() {}
void TUSBLowThreadReal::StopThread() {}
int32_t TUSBLowThreadReal::Write(const uint8_t *data, uint32_t count) { return BulkOut.Write(data, count); }
int32_t TUSBLowThreadReal::Send(const uint8_t *data, uint32_t count) { return Write(data, count); }
void TUSBLowThreadReal::ClearRx() {
  std::lock_guard<std::recursive_mutex> hold(rxGuard_);
  RxBuffer.Free();
}
uint32_t TUSBLowThreadReal::RxLength() {
  std::lock_guard<std::recursive_mutex> hold(rxGuard_);
  return RxBuffer.Length();
}
uint8_t *TUSBLowThreadReal::RxData() {
  std::lock_guard<std::recursive_mutex> hold(rxGuard_);
  return RxBuffer.Data();
}

} // namespace wqx
