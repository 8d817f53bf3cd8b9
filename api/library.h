// The library's one client object, constructed when the library is loaded
// and destroyed when it is unloaded.
#pragma once

#include "efs/usb_wqxefs.h"

namespace wqx {

TUSBWQXEFS &TheClient();

} // namespace wqx
