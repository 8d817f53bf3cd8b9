#include "api/error_texts.h"

#include "protocol/device_errors.h"
#include "wqxefs.h"

namespace wqx {
namespace {

constexpr int32_t Device(DeviceError code) { return static_cast<int32_t>(code); }

constexpr TErrorText kErrorTexts[] = {
    // The library's codes.
    {EFS_ERR_NONE, "EFS_ERR_NONE", "no error code (after a failure: the phone's answer was not the one expected)"},
    {EFS_ERR_DISCONNECTED, "EFS_ERR_DISCONNECTED", "the phone is not connected (no phone open, or it was unplugged)"},
    {EFS_ERR_DRIVER_NOT_FOUND, "EFS_ERR_DRIVER_NOT_FOUND", "no phone answers at this device path"},
    {EFS_ERR_OPEN_FAILED, "EFS_ERR_OPEN_FAILED",
     "the phone did not answer the opening handshake (is another host using it?)"},
    {EFS_ERR_INVALID_ARG, "EFS_ERR_INVALID_ARG",
     "an argument the library cannot send: a name missing, empty or over 128 characters"},
    {EFS_ERR_NOT_ENOUGH_MEMORY, "EFS_ERR_NOT_ENOUGH_MEMORY", "the library could not allocate the memory it needs"},
    {EFS_ERR_LINK_LOST, "EFS_ERR_LINK_LOST", "the link to the phone was lost during the transfer"},
    {EFS_ERR_STOPPED, "EFS_ERR_STOPPED", "the transfer was stopped"},
    {EFS_ERR_TIMEOUT, "EFS_ERR_TIMEOUT", "the phone did not answer in time"},
    {EFS_ERR_SOURCE_FAILED, "EFS_ERR_SOURCE_FAILED",
     "the file's bytes could not be read; the write was stopped and the phone keeps nothing of it"},
    {EFS_ERR_CALLBACK_FAILED, "EFS_ERR_CALLBACK_FAILED", "a callback of the program ended with an exception"},

    // The phone's device codes.
    {Device(PHONE_ERR_NOT_FOUND), "PHONE_ERR_NOT_FOUND", "no such file or folder"},
    {Device(PHONE_ERR_EXISTS), "PHONE_ERR_EXISTS", "the name is already taken"},
    {Device(PHONE_ERR_NOT_EMPTY), "PHONE_ERR_NOT_EMPTY", "the folder is not empty"},
    {Device(PHONE_ERR_BAD_PATH), "PHONE_ERR_BAD_PATH",
     "bad path: it leaves the phone's file system, goes through a link or names its top folder"},
    {Device(PHONE_ERR_BAD_DIGEST), "PHONE_ERR_BAD_DIGEST", "the request's AuthBlock is missing or wrong"},
    {Device(PHONE_ERR_UNKNOWN_COMMAND), "PHONE_ERR_UNKNOWN_COMMAND", "unknown command code"},
    {Device(PHONE_ERR_MALFORMED), "PHONE_ERR_MALFORMED", "malformed request: wrong length or record"},
    {Device(PHONE_ERR_IO), "PHONE_ERR_IO", "the phone's file system failed"},
    {Device(PHONE_ERR_BUSY), "PHONE_ERR_BUSY", "the file or folder is in use"},
    {Device(PHONE_ERR_NOT_A_FILE), "PHONE_ERR_NOT_A_FILE", "not a file"},
    {Device(PHONE_ERR_NOT_A_FOLDER), "PHONE_ERR_NOT_A_FOLDER", "not a folder"},
    {Device(PHONE_ERR_NO_SPACE), "PHONE_ERR_NO_SPACE", "not enough free space"},
    {Device(PHONE_ERR_TOO_LARGE), "PHONE_ERR_TOO_LARGE",
     "too large for the phone: a file of 4 GiB or more, or a folder of more than 65,533 entries"},
    {Device(PHONE_ERR_NAME_TOO_LONG), "PHONE_ERR_NAME_TOO_LONG", "name too long"},
    {Device(PHONE_ERR_ACCESS_DENIED), "PHONE_ERR_ACCESS_DENIED", "access denied"},
    {Device(PHONE_ERR_NO_DIGEST_KEY), "PHONE_ERR_NO_DIGEST_KEY", "the phone uses no digest key"},
    {Device(PHONE_ERR_NO_APPLICATION), "PHONE_ERR_NO_APPLICATION", "no such application"},
    {Device(PHONE_ERR_INJECTED), "PHONE_ERR_INJECTED", "error answer asked for by a fault option"},

    // The system's codes that a failed transfer of the pipes leaves: in the
    // alert of a write the driver refused, and as the link's own error. The
    // phone's driver and the stand-in driver give 31 for a phone that is gone;
    // Windows named pipes give 109, 232 and 233. (6 and 8, the system's
    // invalid handle and lack of memory, are the library's codes above.)
    {31, "ERROR_GEN_FAILURE", "the phone no longer works: it was unplugged or reset"},
    {109, "ERROR_BROKEN_PIPE", "the phone closed its end of the pipe: it was unplugged"},
    {232, "ERROR_NO_DATA", "the phone's pipe is being closed: it was unplugged"},
    {233, "ERROR_PIPE_NOT_CONNECTED", "no phone is at the other end of the pipe"},
    {258, "WAIT_TIMEOUT", "a wait of the pipe ran out"},
    {995, "ERROR_OPERATION_ABORTED", "the transfer was cancelled by a stop or a close"},
    {1167, "ERROR_DEVICE_NOT_CONNECTED", "the phone is not connected"},
    {1359, "ERROR_INTERNAL_ERROR", "the library's receive thread failed"},
    {1460, "ERROR_TIMEOUT", "the pipe's transfer did not end in time"},
    {1617, "ERROR_DEVICE_REMOVED", "the phone was removed"},
};

} // namespace

const TErrorText *FindErrorText(int32_t code) {
  for (const TErrorText &entry : kErrorTexts)
    if (entry.code == code) return &entry;
  return nullptr;
}

} // namespace wqx
