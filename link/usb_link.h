// TUSBLowThreadReal: the connection to one phone. It owns the two bulk pipes,
// the receive accumulation RxBuffer and the receive thread ComThread, which
// reads the incoming pipe, appends every chunk to RxBuffer, sets OnRecvEvent
// and, while OnDLLRecv is set, hands the accumulation to it.
#pragma once

#include "link/byte_buffer.h"
#include "link/event.h"
#include "link/usb_pipe.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace wqx {

class TUSBLowThreadReal {
public:
  // Raw-receive function: the whole accumulation and its length.
  using RawReceive = void (*)(const uint8_t *data, int32_t length);

  TUSBLowThreadReal() = default;
  ~TUSBLowThreadReal();
  TUSBLowThreadReal(const TUSBLowThreadReal &) = delete;
  TUSBLowThreadReal &operator=(const TUSBLowThreadReal &) = delete;

  // Opens pipe "10" (BulkIn), then "11" (BulkOut), then starts ComThread.
  bool Open(const std::string &devicePath);
  // Both pipes hold a file.
  bool IsOpen() const;
  // StopThread, then closes BulkIn and BulkOut. Any number of calls, any thread.
  void Close();
  void StartThread();
  // Ends ComThread and waits for it; on ComThread itself returns at once.
  void StopThread();

  int32_t Write(const uint8_t *data, uint32_t count);
  // Writes until every byte is out: the total, or -1.
  int32_t Send(const uint8_t *data, uint32_t count);

  // RxBuffer access. Each takes the guard itself; a caller that needs several
  // steps to agree (a length test, then a copy) holds RxGuard() around them.
  void ClearRx();
  uint32_t RxLength();
  uint8_t *RxData();
  std::recursive_mutex &RxGuard() { return rxGuard_; }

  TUSBPipe BulkIn;
  TUSBPipe BulkOut;
  std::atomic<RawReceive> OnDLLRecv{nullptr};
  std::atomic<uint32_t> LastError{0};
  std::atomic<int32_t> LastRecvLen{0};
  std::atomic<TEvent *> OnRecvEvent{nullptr};
  TByteBuffer RxBuffer; // guarded by RxGuard()

private:
  std::recursive_mutex rxGuard_;
  // (implementation members: the thread, its stop request)
};

} // namespace wqx
