#pragma once
// The engine without output: every call is accepted, sources are opened
// and decoded, but no sound is ever made.

#include "sound/CSonavertSoundEngine.h"

namespace sonavert {

class CSonavertNULLSoundEngine : public CSonavertSoundEngine
{
public:
    CSonavertNULLSoundEngine(sv_internal::io::IFileSystem* fileSystem, unsigned options);
    ~CSonavertNULLSoundEngine() override;

    const char* driverName() override;
};

} // namespace sonavert
