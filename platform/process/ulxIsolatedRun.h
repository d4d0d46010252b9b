#pragma once
// Running a piece of work where its failure cannot take the program down:
// for dependencies that may crash or never return on hostile input.

#include <cstdint>

namespace ulx {
namespace os {

// Runs task(context) in a child process, which sees this process's memory
// as it stands and changes nothing of it; files it reads share their
// positions with this process, so the caller seeks afterwards. True when
// the task returned 0 within the time limit; false when it returned
// anything else, died on a signal, ran out of time (it is then killed) or
// could not be started. Any thread may call it; the child runs only the
// task, with its output discarded.
bool runIsolated(int (*task)(void* context), void* context, uint32_t timeLimitMs);

} // namespace os
} // namespace ulx
