#pragma once
// DUMB builds its cubic resampling tables on first use behind a static flag
// without a lock, and sets the flag before it fills them: two threads that
// resample for the first time at once (a module decode in the play path, a
// mixer on the update thread) can read half-built tables. Everything in the
// library that lets DUMB resample calls this first.

namespace sv_internal {

// One resampling call, once per process; later calls return at once.
void prepareDumbResampler();

} // namespace sv_internal
