#include "cli/last_error_text.h"

#include "wqxefs.h"

#include <cstdio>

namespace wqxcli {
namespace {

struct CodeText {
  int32_t code;
  const char *name;
  const char *text;
};

constexpr CodeText kLibraryCodes[] = {
    {EFS_ERR_NONE, "no error code", "the phone's answer was not the one expected"},
    {EFS_ERR_DISCONNECTED, "EFS_ERR_DISCONNECTED", "the phone is not connected"},
    {EFS_ERR_DRIVER_NOT_FOUND, "EFS_ERR_DRIVER_NOT_FOUND", "no phone answers at this device path"},
    {EFS_ERR_OPEN_FAILED, "EFS_ERR_OPEN_FAILED", "the phone did not answer the opening handshake (is another host using it?)"},
    {EFS_ERR_INVALID_ARG, "EFS_ERR_INVALID_ARG", "a name is missing or empty"},
    {EFS_ERR_LINK_LOST, "EFS_ERR_LINK_LOST", "the link to the phone was lost during the transfer"},
    {EFS_ERR_STOPPED, "EFS_ERR_STOPPED", "the transfer was stopped"},
    {EFS_ERR_TIMEOUT, "EFS_ERR_TIMEOUT", "the phone did not answer in time"},
};

std::string Hex(int32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(code));
  return text;
}

} // namespace

std::string DescribeLastError(int32_t code) {
  for (const CodeText &known : kLibraryCodes) {
    if (known.code == code) return std::string(known.name) + " (" + std::to_string(code) + "): " + known.text;
  }
  // The device codes the library knows have names; a phone's other codes are
  // shown as numbers.
  if (const char *name = WQXEFSX_ErrorName(code); *name != 0) {
    return std::string("device error ") + name + " (" + Hex(code) + "): " + WQXEFSX_ErrorText(code);
  }
  return "device error " + Hex(code) + ": the phone refused the request";
}

} // namespace wqxcli
