// Processor time as the system counts it, for the waits' cost.
#pragma once

namespace wqxbench {

// Processor seconds the calling thread has used so far. Never blocks.
double ThreadCpuSeconds();

// Processor seconds all threads of the process have used so far. Never blocks.
double ProcessCpuSeconds();

} // namespace wqxbench
