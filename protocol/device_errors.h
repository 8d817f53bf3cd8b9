// The device error codes of the emulated phone: the u32 that its error
// answers carry. They start at 0x1000 so that they never look like the
// library's own last-error codes. The emulator answers with them; the
// library names them and puts them into words (api/error_texts.cpp), and
// phone/README.md lists them.
#pragma once

#include <cstdint>

namespace wqx {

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

} // namespace wqx
