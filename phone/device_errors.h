// The emulator's device error codes: the u32 that its error answers carry.
// They start at 0x1000 so that they never look like the library's own
// last-error codes. One table holds each code with its name and its text;
// phone/README.md lists the same table.
#pragma once

#include <cstdint>

namespace wqx::phone {

enum DeviceError : uint32_t {
  PHONE_ERR_NOT_FOUND = 0x1000,
  PHONE_ERR_EXISTS = 0x1001,
  PHONE_ERR_NOT_EMPTY = 0x1002,
  PHONE_ERR_BAD_PATH = 0x1003,
  PHONE_ERR_BAD_DIGEST = 0x1004,
  PHONE_ERR_UNKNOWN_COMMAND = 0x1005,
  PHONE_ERR_MALFORMED = 0x1006,
  PHONE_ERR_IO = 0x1007,
  PHONE_ERR_BUSY = 0x1008,
  PHONE_ERR_NOT_A_FILE = 0x1009,
  PHONE_ERR_NOT_A_FOLDER = 0x100A,
  PHONE_ERR_NO_SPACE = 0x100B,
  PHONE_ERR_TOO_LARGE = 0x100C,
  PHONE_ERR_NAME_TOO_LONG = 0x100D,
  PHONE_ERR_ACCESS_DENIED = 0x100E,
  PHONE_ERR_NO_DIGEST_KEY = 0x100F,
  PHONE_ERR_NO_APPLICATION = 0x1010,
  PHONE_ERR_INJECTED = 0x1011,
};

struct DeviceErrorInfo {
  uint32_t code;
  const char *name;
  const char *text;
};

inline constexpr DeviceErrorInfo kDeviceErrors[] = {
    {PHONE_ERR_NOT_FOUND, "PHONE_ERR_NOT_FOUND", "no such file or folder"},
    {PHONE_ERR_EXISTS, "PHONE_ERR_EXISTS", "the name is already taken"},
    {PHONE_ERR_NOT_EMPTY, "PHONE_ERR_NOT_EMPTY", "the folder is not empty"},
    {PHONE_ERR_BAD_PATH, "PHONE_ERR_BAD_PATH",
     "bad path: it leaves the phone's file system, goes through a link or names its top folder"},
    {PHONE_ERR_BAD_DIGEST, "PHONE_ERR_BAD_DIGEST", "the request's AuthBlock is missing or wrong"},
    {PHONE_ERR_UNKNOWN_COMMAND, "PHONE_ERR_UNKNOWN_COMMAND", "unknown command code"},
    {PHONE_ERR_MALFORMED, "PHONE_ERR_MALFORMED", "malformed request: wrong length or record"},
    {PHONE_ERR_IO, "PHONE_ERR_IO", "the phone's file system failed"},
    {PHONE_ERR_BUSY, "PHONE_ERR_BUSY", "the file or folder is in use"},
    {PHONE_ERR_NOT_A_FILE, "PHONE_ERR_NOT_A_FILE", "not a file"},
    {PHONE_ERR_NOT_A_FOLDER, "PHONE_ERR_NOT_A_FOLDER", "not a folder"},
    {PHONE_ERR_NO_SPACE, "PHONE_ERR_NO_SPACE", "not enough free space"},
    {PHONE_ERR_TOO_LARGE, "PHONE_ERR_TOO_LARGE",
     "too large for the phone: a file of 4 GiB or more, or a folder of more than 65,533 entries"},
    {PHONE_ERR_NAME_TOO_LONG, "PHONE_ERR_NAME_TOO_LONG", "name too long"},
    {PHONE_ERR_ACCESS_DENIED, "PHONE_ERR_ACCESS_DENIED", "access denied"},
    {PHONE_ERR_NO_DIGEST_KEY, "PHONE_ERR_NO_DIGEST_KEY", "the phone uses no digest key"},
    {PHONE_ERR_NO_APPLICATION, "PHONE_ERR_NO_APPLICATION", "no such application"},
    {PHONE_ERR_INJECTED, "PHONE_ERR_INJECTED", "error answer asked for by a fault option"},
};

// The table's entry for a code, or null for a code that is not the
// emulator's.
constexpr const DeviceErrorInfo *FindDeviceError(uint32_t code) {
  for (const DeviceErrorInfo &info : kDeviceErrors)
    if (info.code == code) return &info;
  return nullptr;
}

} // namespace wqx::phone
