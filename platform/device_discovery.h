// Finds the device paths of the phones attached now.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace wqx {

// The device interface class that the phone's driver publishes.
struct InterfaceClass {
  uint8_t bytes[16];
};

// {7E3D7985-7A12-42DA-8824-06C398021599}, in memory order.
extern const InterfaceClass kPhoneInterfaceClass;

// The device path of the present interface of the class at a zero-based
// enumeration index, or none at the end of the list (or when the lookup
// fails). Blocks only for the lookup; any thread may call it.
std::optional<std::string> GetDevicePath(const InterfaceClass *cls, uint32_t index);

// The stand-in driver's mark of a live phone: beside the sockets "N\10" and
// "N\11" in the device folder, the file "N.lock" that a live phone holds an
// exclusive advisory lock (flock) on. POSIX systems only.
constexpr const char *kPhoneLockSuffix = ".lock";

// For tests on POSIX systems: the folder where the stand-in driver publishes
// phones (default /tmp/wqxefs-devices). Has no effect on Windows. Any
// thread; returns at once, and lookups that follow use the new folder.
void SetDeviceFolder(const std::string &folder);

} // namespace wqx
