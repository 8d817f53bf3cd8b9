// Processor time as the system counts it, for the waits' cost and the cost
// of each block or request.
#pragma once

namespace wqxbench {

// Processor seconds the calling thread has used so far. Never blocks.
double ThreadCpuSeconds();

// Processor seconds the host's threads have used so far: every thread of
// the process but those on the phone's processor (the phones and the raw
// reference's phone end). When the phones have no processor of their own,
// every thread of the process. Never blocks.
double HostCpuSeconds();

} // namespace wqxbench
