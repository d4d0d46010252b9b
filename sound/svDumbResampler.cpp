/*
 * Runs one throwaway DUMB resampling under a once flag; callers arriving meanwhile wait until it
 * has finished and the tables are complete.
 */
#include "sound/svDumbResampler.h"

#include <dumb.h>

#include <mutex>

namespace sv_internal {

void prepareDumbResampler()
{
    static std::once_flag once;
    std::call_once(once, [] {
        sample_t source[8] = {};
        sample_t target[4] = {};
        DUMB_RESAMPLER resampler;
        dumb_reset_resampler(&resampler, source, 1, 0, 0, 8);
        dumb_resample_1_1(&resampler, target, 4, 1.0f, 1.0f);
    });
}

} // namespace sv_internal
