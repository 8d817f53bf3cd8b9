// TDeliveryGate: the handshake between the receive thread's call of the
// raw-receive callback (OnDLLRecv) and a stop from another thread. The stop
// sets its flag and then looks whether a call runs; the receive thread marks
// itself delivering and then looks at the flag. Both use sequentially consistent
// atomics, so at least one of the two sees the other: either the stop sees
// the call (and waits for it, up to its limit) or the receive thread sees
// the stop (and starts no call). Neither ever blocks here.
#pragma once

#include <atomic>

namespace wqx {

class TDeliveryGate {
public:
  // The stopping side: no callback starts after this.
  void Stop() { stop_.store(true); }
  bool Stopped() const { return stop_.load(); }
  // The flag itself, for a pipe read that a stop is to end (TUSBPipe::Read).
  const std::atomic<bool> &StopFlag() const { return stop_; }

  // The receive thread, right before the callback: true when it may call it,
  // and is then delivering until Leave; false once a stop was asked.
  bool Enter() {
    delivering_.store(true);
    if (!stop_.load()) return true;
    delivering_.store(false);
    return false;
  }
  void Leave() { delivering_.store(false); }

  // The stopping side, after Stop: whether a call may still run.
  bool Delivering() const { return delivering_.load(); }

private:
  std::atomic<bool> stop_{false};
  std::atomic<bool> delivering_{false};
};

} // namespace wqx
