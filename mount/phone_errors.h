// What a failed library call means to the programs that use the mount: an
// errno value, and whether the phone is gone.
#pragma once

#include <cstdint>

namespace wqxmount {

// Whether the last error says that the link to the phone is gone.
bool IsPhoneLoss(int32_t code);

// The errno value for a failed call with this last error: EIO for a lost or
// silent phone and for the phone's own refusals (whose codes differ from
// phone to phone), ENOMEM, EINVAL for an argument the library would not send.
int ErrnoOf(int32_t code);

} // namespace wqxmount
