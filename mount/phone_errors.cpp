/*
 * Sorts the library's error codes: two mean the link is gone, two get their own errno, others
 * become EIO.
 */
#include "mount/phone_errors.h"

#include "wqxefs.h"

#include <cerrno>

namespace wqxmount {

bool IsPhoneLoss(int32_t code) { return code == EFS_ERR_DISCONNECTED || code == EFS_ERR_LINK_LOST; }

int ErrnoOf(int32_t code) {
  switch (code) {
  case EFS_ERR_NOT_ENOUGH_MEMORY:
    return ENOMEM;
  case EFS_ERR_INVALID_ARG:
    return EINVAL;
  default:
    return EIO;
  }
}

} // namespace wqxmount
