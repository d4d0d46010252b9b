#pragma once
// Output drivers, the first argument of the engine's creation.

namespace sonavert {

enum ESoundDriver {
    ESD_AUTO = 0, // DirectSound 8, without falling back to another driver
    ESD_DIRECTSOUND8 = 1,
    ESD_DIRECTSOUND = 2,
    ESD_WINMM = 3,
    ESD_ALSA = 4, // not supported: creation fails with a message
    ESD_COREAUDIO = 5, // not supported: creation fails with a message
    ESD_NULL = 6
};

} // namespace sonavert
