#include "player/KestoRuntimeRandom.h"

namespace {

ulx::u32 state = 1;

} // namespace

ulx::s32 kestoRuntimeRandom()
{
    // The runtime's linear congruential step; unsigned, so it wraps.
    state = state * 214013u + 2531011u;
    return static_cast<ulx::s32>((state >> 16) & 0x7fffu);
}

void seedKestoRuntimeRandom(const ulx::u32 seed)
{
    state = seed;
}
