#include "link/usb_pipe.h"

namespace wqx {

TUSBPipe::~TUSBPipe() { Close(); }
bool TUSBPipe::Open(const std::string &, const char *) { return false; }
int32_t TUSBPipe::Read(uint8_t *, uint32_t) { return -1; }
int32_t TUSBPipe::Write(const uint8_t *, uint32_t) { return -1; }
void TUSBPipe::Close() {}
bool TUSBPipe::IsOpen() const { return false; }
uint32_t TUSBPipe::ReadError() const { return 0; }

} // namespace wqx
