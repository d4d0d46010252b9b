/*
 * Answers calls with fixed values, so code that needs an engine or a source can run without audio.
 * In the engine, what persists is the master volume and the two lists of registered objects; the
 * other setters ignore their arguments. The engine takes a reference to each object as it is
 * registered and gives it back in its destructor, so a test can inspect the lists for as long as
 * the engine lives. The source counts its own references and deletes itself when they reach zero.
 */
#pragma once
// A sound engine that plays nothing and registers no sources, recording the
// stream loaders and file factories it is given (as plug-ins give them).
// Derive from it to record more. StubSoundSource is a source of nothing.

#include "sound/IAudioStreamLoader.h"
#include "sound/IFileFactory.h"
#include "sound/ISoundEngine.h"
#include "sound/ISoundSource.h"

#include <vector>

namespace sonavert::test {

class StubSoundEngine : public ISoundEngine
{
public:
    ~StubSoundEngine() override
    {
        // One drop per entry matches the one grab at registration. A test that edits these public
        // lists must keep the balance: grab what it adds, drop what it removes.
        for (IAudioStreamLoader* loader : Loaders)
            loader->drop();
        for (IFileFactory* factory : Factories)
            factory->drop();
    }

    const char* driverName() override { return "Stub"; }
    // The arguments are not looked at, so even a valid source gives null, and calling code must
    // accept that from each play call.
    ISound* playSource2D(ISoundSource*, bool, bool, bool, bool) override { return nullptr; }
    ISound* playFile2D(const char*, bool, bool, bool, EStreamMode, bool) override { return nullptr; }
    ISound* playSource3D(ISoundSource*, const ulx::core::vector3df&, bool, bool, bool, bool) override
    {
        return nullptr;
    }
    ISound* playFile3D(const char*, const ulx::core::vector3df&, bool, bool, bool, EStreamMode, bool) override
    {
        return nullptr;
    }
    void stopAll() override {}
    void pauseAll(bool) override {}
    ISoundSource* sourceAt(int) override { return nullptr; }
    ISoundSource* findSource(const char*, bool) override { return nullptr; }
    // Agrees with sourceAt(), which gives null for any index: a loop over the sources ends at
    // once.
    int sourceCount() override { return 0; }
    ISoundSource* addFileSource(const char*, EStreamMode, bool) override { return nullptr; }
    ISoundSource* addMemorySource(const void*, int, const char*, bool) override { return nullptr; }
    ISoundSource* addPCMSource(const void*, int, const char*, SStreamFormat, bool) override { return nullptr; }
    ISoundSource* addSourceAlias(ISoundSource*, const char*) override { return nullptr; }
    void removeSourceByName(const char*) override {}
    void removeSource(ISoundSource*) override {}
    void removeAllSources() override {}
    // Stored as given, without clamping: after setMasterVolume(2.5f), masterVolume() returns 2.5.
    void setMasterVolume(float volume) override { MasterVolume = volume; }
    float masterVolume() override { return MasterVolume; }
    void setListener(const ulx::core::vector3df&, const ulx::core::vector3df&, const ulx::core::vector3df&,
                     const ulx::core::vector3df&) override
    {
    }
    void update() override {}
    bool isSourcePlaying(ISoundSource*) override { return false; }
    bool isFilePlaying(const char*) override { return false; }
    void stopSource(ISoundSource*) override {}
    void registerStreamLoader(IAudioStreamLoader* loader) override
    {
        // Ignoring null lets the destructor drop entries unchecked. Registering one loader twice
        // adds two entries and two references, which two drops balance.
        if (!loader)
            return;
        loader->grab();
        Loaders.push_back(loader);
    }
    bool isThreaded() override { return false; }
    void addFileFactory(IFileFactory* factory) override
    {
        if (!factory)
            return;
        factory->grab();
        Factories.push_back(factory);
    }
    void setDefaultMinDistance(float) override {}
    // Fixed: after setDefaultMinDistance(5.0f) this still returns 1. The maximum distance behaves
    // the same way.
    float defaultMinDistance() override { return 1.0f; }
    void setDefaultMaxDistance(float) override {}
    float defaultMaxDistance() override { return 1.0e9f; }
    void setRolloff(float) override {}
    void setDopplerParameters(float, float) override {}
    bool loadPluginsFrom(const char*) override { return false; }
    void* driverData() override { return nullptr; }
    // The receiver is not kept, so this engine never calls it.
    bool setMixedDataReceiver(IMixedDataReceiver*) override { return false; }
    ISound* playMusic(const char*) override { return nullptr; }
    void* reservedQuery() override { return nullptr; }
    void setReservedValue(float) override {}
    float reservedValue() override { return 1.0f; }

    // Each holds one reference, dropped with the engine.
    std::vector<IAudioStreamLoader*> Loaders;
    // Entries stay in order of registration, as in Loaders, so a test can check that order too.
    std::vector<IFileFactory*> Factories;
    float MasterVolume = 1.0f;
};

// A source that knows nothing and makes no sounds. Counted plainly: tests
// use it from one thread.
class StubSoundSource : public ISoundSource
{
public:
    void grab() override { ++ReferenceCount; }
    bool drop() override
    {
        // The count starts at 1 for the creator, so grab, drop, drop takes it through 2, 1 and 0:
        // the first drop returns false, the second deletes the object and returns true.
        if (--ReferenceCount > 0)
            return false;
        // Needs an object made with new. No member may be touched after this line, and the
        // caller's pointer is dead once drop() returns true.
        delete this;
        return true;
    }

    // Empty rather than null, so callers can read it as a C string.
    const char* getName() override { return ""; }
    void setStreamMode(EStreamMode) override {}
    // Stays ESM_AUTO whatever setStreamMode() was given.
    EStreamMode getStreamMode() override { return ESM_AUTO; }
    int getPlayLength() override { return -1; }
    SStreamFormat getFormat() override { return SStreamFormat(); }
    bool isSeekable() override { return false; }
    void setDefaultVolume(float) override {}
    float getDefaultVolume() override { return 1.0f; }
    void setDefaultMinDistance(float) override {}
    float getDefaultMinDistance() override { return 1.0f; }
    void setDefaultMaxDistance(float) override {}
    // The same value as the stub engine's default, and likewise unaffected by its setter.
    float getDefaultMaxDistance() override { return 1.0e9f; }
    void forceReload() override {}
    void setForcedStreamingThreshold(int) override {}
    int getForcedStreamingThreshold() override { return 0; }
    void* getSampleData() override { return nullptr; }
    void preload(sv_internal::io::IFileSystem*) override {}
    // An engine that is handed this source gets no sound from it and has to handle the null.
    CSonavertSound* createSound(sv_internal::io::IFileSystem*, bool, bool, bool, float, float) override
    {
        return nullptr;
    }
    IFileReader* openReader(sv_internal::io::IFileSystem*) override { return nullptr; }

    // Public, so a test can check that the code it ran gave its references back: the count is 1
    // again after balanced grabs and drops.
    int ReferenceCount = 1;
};

} // namespace sonavert::test
