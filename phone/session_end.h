// How a session ends early inside the agent's flows: thrown from the depth of
// a flow, caught where the session is served.
#pragma once

namespace wqx::phone {

// The host is gone, or the publication was cancelled.
struct SessionEnded {};

// A fault option unplugs the phone here.
struct UnplugNow {};

} // namespace wqx::phone
