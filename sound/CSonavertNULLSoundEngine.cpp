/*
 * Adds a log line, a driver name and thread shutdown to the base engine.
 */
#include "sound/CSonavertNULLSoundEngine.h"

#include "sound/svLog.h"

namespace sonavert {

CSonavertNULLSoundEngine::CSonavertNULLSoundEngine(sv_internal::io::IFileSystem* fileSystem, unsigned options)
    : CSonavertSoundEngine(fileSystem, options)
{
    sv_internal::logMessage("Using NULL driver", 0);
}

CSonavertNULLSoundEngine::~CSonavertNULLSoundEngine()
{
    // Runs before the derived part is gone, which the update thread may still be using.
    stopUpdateThread();
}

const char* CSonavertNULLSoundEngine::driverName()
{
    return "NULL";
}

} // namespace sonavert
