#pragma once
// The C runtime's pseudo-random generator as the stored scenes were made
// with it: values 0 to 32767, seeded with 1 at start. The host C library's
// rand has another range, and the engine's own generator is a different
// one, so the player keeps this one itself. Main thread only.

#include "foundation/core/ulxTypes.h"

// The next value, 0 to 32767.
ulx::s32 kestoRuntimeRandom();
// Starts the sequence again from the seed.
void seedKestoRuntimeRandom(ulx::u32 seed);
