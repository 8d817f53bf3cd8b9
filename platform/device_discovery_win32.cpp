// Discovery through the Windows device installation functions: the present
// interfaces of the phone's interface class, one lookup set per index.
#include "platform/device_discovery.h"

#include <windows.h>
#include <setupapi.h>

#include <cstring>
#include <memory>
#include <vector>

namespace wqx {
namespace {

constexpr DWORD kPresentInterfaces = DIGCF_PRESENT | DIGCF_DEVICEINTERFACE; // 0x12
constexpr DWORD kInterfaceDataSize = 28; // SP_DEVICE_INTERFACE_DATA on 32-bit Windows
constexpr DWORD kDetailFixedSize = 5;    // size field and the path's first character

GUID ToGuid(const InterfaceClass &cls) {
  GUID guid;
  std::memcpy(&guid, cls.bytes, sizeof guid);
  return guid;
}

std::optional<std::string> PathAt(HDEVINFO set, const GUID &guid, uint32_t index) {
  SP_DEVICE_INTERFACE_DATA data;
  std::memset(&data, 0, sizeof data);
  data.cbSize = kInterfaceDataSize;
  if (!SetupDiEnumDeviceInterfaces(set, nullptr, &guid, index, &data)) return std::nullopt;
  DWORD required = 0;
  SetupDiGetDeviceInterfaceDetailA(set, &data, nullptr, 0, &required, nullptr);
  if (required < kDetailFixedSize) return std::nullopt;
  std::vector<unsigned char> record(required, 0);
  auto *detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A *>(record.data());
  detail->cbSize = kDetailFixedSize;
  if (!SetupDiGetDeviceInterfaceDetailA(set, &data, detail, required, nullptr, nullptr)) return std::nullopt;
  size_t room = required - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath);
  return std::string(detail->DevicePath, strnlen(detail->DevicePath, room));
}

struct DestroyList {
  void operator()(void *set) const { SetupDiDestroyDeviceInfoList(set); }
};

} // namespace

std::optional<std::string> GetDevicePath(const InterfaceClass *cls, uint32_t index) {
  if (cls == nullptr) return std::nullopt;
  GUID guid = ToGuid(*cls);
  HDEVINFO set = SetupDiGetClassDevsA(&guid, nullptr, nullptr, kPresentInterfaces);
  if (set == INVALID_HANDLE_VALUE) return std::nullopt;
  // Destroyed also when the path cannot be stored.
  std::unique_ptr<void, DestroyList> owned(set);
  return PathAt(set, guid, index);
}

void SetDeviceFolder(const std::string &) {}

} // namespace wqx
