/*
 * Translates the outcome of a served-folder operation into the code an error answer carries; Ok
 * gives 0, which is no device error.
 */
#include "phone/folder_errors.h"

#include "protocol/device_errors.h"

namespace wqx::phone {

uint32_t DeviceCodeFor(FolderStatus status) {
  switch (status) {
  case FolderStatus::Ok: return 0;
  case FolderStatus::NotFound: return PHONE_ERR_NOT_FOUND;
  case FolderStatus::Exists: return PHONE_ERR_EXISTS;
  case FolderStatus::NotEmpty: return PHONE_ERR_NOT_EMPTY;
  case FolderStatus::BadPath: return PHONE_ERR_BAD_PATH;
  case FolderStatus::NotAFile: return PHONE_ERR_NOT_A_FILE;
  case FolderStatus::NotAFolder: return PHONE_ERR_NOT_A_FOLDER;
  case FolderStatus::NoSpace: return PHONE_ERR_NO_SPACE;
  case FolderStatus::TooLarge: return PHONE_ERR_TOO_LARGE;
  case FolderStatus::NameTooLong: return PHONE_ERR_NAME_TOO_LONG;
  case FolderStatus::AccessDenied: return PHONE_ERR_ACCESS_DENIED;
  case FolderStatus::Busy: return PHONE_ERR_BUSY;
  case FolderStatus::IoError: break;
  }
  // IoError and any value outside the enumerators end here, so a failure without a code of its own
  // still yields a nonzero one.
  return PHONE_ERR_IO;
}

} // namespace wqx::phone
