// The library's one client object, constructed when the library is loaded
// and destroyed when it is unloaded, and the interface the host holds.
#pragma once

#include "wqxefs.h"
#include "efs/usb_wqxefs.h"

namespace wqx {

TUSBWQXEFS &TheClient();
IWQXEFS &TheInterface();

} // namespace wqx
