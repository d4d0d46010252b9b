#pragma once
// The player's sound engine creator for the programs: the sound library's
// creation function, with the player's arguments as given (driver 0, options
// 0x3D, no device, version "1.5.0"). Driver 0 is DirectSound 8 alone: it
// needs "dsound.dll" registered first (registerDirectSoundModule), and
// where it cannot start the player goes on without sound.

#include "foundation/core/ulxTypes.h"
#include "sound/sonavert.h"

inline sonavert::ISoundEngine* createPlayerSoundEngine(ulx::s32 driver, ulx::s32 options, const char* deviceId,
                                                       const char* versionText)
{
    return sonavert::createSoundEngine(driver, static_cast<unsigned>(options), deviceId, versionText);
}
