#include "protocol/request_engine.h"

namespace wqx {
namespace {
std::atomic<TRequestEngine *> g_registered{nullptr};
}

std::atomic<bool> &BusyGuard() {
  static std::atomic<bool> guard{false};
  return guard;
}

TRequestEngine::TRequestEngine() { previousRegistered_ = g_registered.exchange(this); }

TRequestEngine::~TRequestEngine() {
  TRequestEngine *self = this;
  g_registered.compare_exchange_strong(self, previousRegistered_);
}

void TRequestEngine::SetCmd(uint16_t cmd) {
  LastError = 0;
  TxBuffer.Free();
  uint8_t header[kHeaderSize];
  WriteHeader(header, PacketHeader{cmd, 0});
  TxBuffer.Append(header, kHeaderSize);
}

void TRequestEngine::AppendData(const void *, uint32_t) {}
void TRequestEngine::PostPacket() {}
bool TRequestEngine::SendPacket(const char *, uint32_t, Validator, bool) {
  LastError = EFS_ERR_DISCONNECTED;
  return false;
}
void TRequestEngine::SignPacket() {}
void TRequestEngine::DeliverRaw(const uint8_t *, int32_t) {}
void TRequestEngine::RequestDigestKey() {}

} // namespace wqx
