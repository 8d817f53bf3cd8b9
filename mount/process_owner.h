// Who owns the mount's entries: the user and group of the process that
// mounts, since the phone keeps no owners.
#pragma once

#include <sys/types.h>

namespace wqxmount {

struct Owner {
  uid_t user;
  gid_t group;
};

Owner ProcessOwner();

} // namespace wqxmount
