// The first Open of a phone process that has just started. On a busy
// machine such a phone may answer Open's first requests later than Open
// waits for them (a second for the reset), and Open fails; the next Open
// may then find the phone still ending that first session. The phone is not
// broken, only slow to start, so this Open tries again, for up to 10
// seconds.
#pragma once

#include <string>

namespace wqxtest {

bool OpenFreshPhone(const std::string &devicePath);

} // namespace wqxtest
