// The driver factory: one table by driver value. Drivers not built here
// answer null, and creation then fails with its message.
#include "sound/sonavert.h"

#include "sound/CFileSystem.h"
#include "sound/CSonavertDirectSoundEngine.h"
#include "sound/CSonavertNULLSoundEngine.h"
#include "sound/CSonavertWinMMSoundEngine.h"
#include "sound/svLog.h"
#include "sound/svString.h"

#include <cstring>

namespace sonavert {

namespace {

using EngineCreator = CSonavertSoundEngine* (*)(unsigned options, const char* deviceId,
                                                sv_internal::io::IFileSystem* fileSystem);

CSonavertSoundEngine* makeDirectSound8(unsigned options, const char* deviceId,
                                       sv_internal::io::IFileSystem* fileSystem)
{
    return new CSonavertDS8SoundEngine(fileSystem, options, deviceId);
}

CSonavertSoundEngine* makeDirectSound(unsigned options, const char* deviceId, sv_internal::io::IFileSystem* fileSystem)
{
    return new CSonavertDSSoundEngine(fileSystem, options, deviceId);
}

CSonavertSoundEngine* makeWinMM(unsigned options, const char*, sv_internal::io::IFileSystem* fileSystem)
{
    return new CSonavertWinMMSoundEngine(fileSystem, options);
}

// Logs its own message and answers null; createEngineForDriver then logs the invalid-driver
// message too, so the log shows both lines.
CSonavertSoundEngine* makeAlsa(unsigned, const char*, sv_internal::io::IFileSystem*)
{
    sv_internal::logMessage("ALSA is not supported on this system.", 0);
    return nullptr;
}

CSonavertSoundEngine* makeCoreAudio(unsigned, const char*, sv_internal::io::IFileSystem*)
{
    sv_internal::logMessage("CoreAudio is not supported on this system.", 0);
    return nullptr;
}

CSonavertSoundEngine* makeNull(unsigned options, const char*, sv_internal::io::IFileSystem* fileSystem)
{
    return new CSonavertNULLSoundEngine(fileSystem, options);
}

// Indexed by driver value. Given to the factory directly, 0 is DirectSound.
constexpr EngineCreator creators[] = {
    makeDirectSound,  // 0
    makeDirectSound8, // ESD_DIRECTSOUND8
    makeDirectSound,  // ESD_DIRECTSOUND
    makeWinMM,        // ESD_WINMM
    makeAlsa,         // ESD_ALSA
    makeCoreAudio,    // ESD_COREAUDIO
    makeNull,         // ESD_NULL
};
// The lookup uses the driver value as a plain index, so the seven entries require ESD_NULL to be
// 6; a value added to the enum needs its entry at the same place.
static_assert(sizeof(creators) / sizeof(creators[0]) == ESD_NULL + 1, "one factory entry per driver value");

} // namespace

// Logs a warning and nothing more: a null or different version text does not stop
// createSoundEngine from going on.
void checkLibraryVersion(const char* versionText)
{
    if (versionText && std::strcmp(versionText, libraryVersion) == 0)
        return;
    stringw wide(u"Warning: The library version of Sonavert (");
    stringw part;
    part.assignWide(u"1.5.0");
    wide.appendString(part);
    wide.appendText(u") does not match the version the application was compiled with (");
    stringc given(versionText);
    stringw givenWide;
    {
        // Widened byte by byte, as the text is written back byte by byte.
        const char* t = given.c_str();
        for (; *t; ++t) {
            // Going through unsigned char keeps bytes above 127 from being sign-extended: 0xE9
            // becomes 0x00E9, not 0xFFE9, where char is signed. The second unit ends the
            // one-character string.
            const char16_t unit[2] = {static_cast<char16_t>(static_cast<unsigned char>(*t)), 0};
            givenWide.appendText(unit);
        }
    }
    wide.appendString(givenWide);
    wide.appendText(u"). This may cause problems.");
    stringc narrow;
    narrow.assignWide(wide.c_str());
    // Straight to the outputs: below any level, and only to outputs that
    // are switched on.
    sv_internal::writeLogText(narrow.c_str(), true);
}

CSonavertSoundEngine* createEngineForDriver(int driver, unsigned options, const char* deviceId,
                                            sv_internal::io::IFileSystem* fileSystem)
{
    // Remembers a file system created here, so that one passed in by the caller is not dropped
    // below.
    sv_internal::io::IFileSystem* made = nullptr;
    if (!fileSystem)
        fileSystem = made = new sv_internal::io::CFileSystem();
    CSonavertSoundEngine* engine = nullptr;
    // A value outside the table, such as -1 or 7, leaves engine null and ends in the same message
    // as a driver that is not built.
    if (driver >= 0 && driver < static_cast<int>(sizeof(creators) / sizeof(creators[0])))
        engine = creators[driver](options, deviceId, fileSystem);
    // Given up after the creator has run, so the object is alive while the engine is constructed;
    // from here on it lives by the references others took.
    if (made)
        made->drop();
    if (!engine) {
        sv_internal::logMessage("Invalid sound driver specified.", 1);
        return nullptr;
    }
    // Only now is the engine complete, driver included.
    engine->startUpdateThread();
    return engine;
}

void setDefaultListener(ISoundEngine* engine)
{
    if (engine)
        engine->setListener({0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
}

ISoundEngine* createSoundEngine(int driver, unsigned options, const char* deviceId, const char* versionText)
{
    checkLibraryVersion(versionText);
    // Resolved before the lookup, because createEngineForDriver gives the value no special
    // meaning.
    if (driver == ESD_AUTO)
        driver = ESD_DIRECTSOUND8;
    CSonavertSoundEngine* engine = createEngineForDriver(driver, options, deviceId, nullptr);
    // An engine can be created and still have no working driver, so both are checked. Its update
    // thread has been started by then, and dropping it gives back the one reference held here.
    if (engine && engine->isDriverReady()) {
        setDefaultListener(engine);
        return engine;
    }
    if (engine)
        engine->drop();
    return nullptr;
}

} // namespace sonavert
