#pragma once
// Creating the sound engine. The player asks for the automatic driver,
// which is DirectSound 8 and nothing else: a machine without it gets no
// engine.

#include "sound/ESoundDriver.h"
#include "sound/ESoundEngineOption.h"
#include "sound/ISoundEngine.h"

namespace sv_internal::io {
class IFileSystem;
}

namespace sonavert {

class CSonavertSoundEngine;

// The library's own version text.
constexpr const char* libraryVersion = "1.5.0";

// A new engine for the driver (ESD_...), option bits (SEO_...), device
// identifier (null or empty: the default device) and the version text the
// caller was built with; one reference for the caller, or null (logged).
ISoundEngine* createSoundEngine(int driver, unsigned options, const char* deviceId, const char* versionText);

// Writes a warning straight to the log outputs when the texts differ.
void checkLibraryVersion(const char* versionText);

// The engine of that driver (0 here means ESD_DIRECTSOUND) with its update
// thread started when the options ask for one; null, with "Invalid sound
// driver specified." at level 1, when there is none. The file system is
// grabbed; without one the engine gets a new one.
CSonavertSoundEngine* createEngineForDriver(int driver, unsigned options, const char* deviceId,
                                            sv_internal::io::IFileSystem* fileSystem);

// Listener at the origin looking along (1,1,0), up (0,1,0).
void setDefaultListener(ISoundEngine* engine);

} // namespace sonavert
