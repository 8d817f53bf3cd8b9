// The device error code the phone answers for a failure of its file system.
#pragma once

#include "phone/platform/served_folder.h"

#include <cstdint>

namespace wqx::phone {

uint32_t DeviceCodeFor(FolderStatus status);

} // namespace wqx::phone
