#pragma once
// The engine every output driver derives from: the registry of sources,
// the playing and finished sounds, the listener, volume and distances, the
// stream loaders and the update thread. A driver supplies the creation of
// its sounds, its readiness test and its update turn.

#include "sound/ISoundEngine.h"
#include "sound/svArray.h"
#include "sound/svList.h"
#include "sound/svThread.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace sv_internal {
class ICriticalSection;
namespace io {
class IFileSystem;
}
} // namespace sv_internal

namespace sonavert {

class CSonavertBufferedSamples;
class CSonavertSound;
class IAudioStream;
class IFileReader;
class ILogger;

class CSonavertSoundEngine : public ISoundEngine, public sv_internal::IThread
{
public:
    // The file system is grabbed (a new one is made when it is null). The
    // update thread is not started here: whoever builds the complete
    // engine calls startUpdateThread, so that the thread never reaches a
    // driver that is still being constructed.
    CSonavertSoundEngine(sv_internal::io::IFileSystem* fileSystem, unsigned options);
    ~CSonavertSoundEngine() override;

    const char* driverName() override;
    ISound* playSource2D(ISoundSource* source, bool looped, bool startPaused, bool track, bool effects) override;
    ISound* playFile2D(const char* name, bool looped, bool startPaused, bool track, EStreamMode streamMode,
                       bool effects) override;
    ISound* playSource3D(ISoundSource* source, const ulx::core::vector3df& position, bool looped, bool startPaused,
                         bool track, bool effects) override;
    ISound* playFile3D(const char* name, const ulx::core::vector3df& position, bool looped, bool startPaused,
                       bool track, EStreamMode streamMode, bool effects) override;
    void stopAll() override;
    void pauseAll(bool paused) override;
    ISoundSource* sourceAt(int index) override;
    ISoundSource* findSource(const char* name, bool addIfMissing) override;
    int sourceCount() override;
    ISoundSource* addFileSource(const char* name, EStreamMode streamMode, bool preload) override;
    ISoundSource* addMemorySource(const void* data, int size, const char* name, bool copy) override;
    ISoundSource* addPCMSource(const void* data, int size, const char* name, SStreamFormat format,
                               bool copy) override;
    ISoundSource* addSourceAlias(ISoundSource* source, const char* aliasName) override;
    void removeSourceByName(const char* name) override;
    void removeSource(ISoundSource* source) override;
    void removeAllSources() override;
    void setMasterVolume(float volume) override;
    float masterVolume() override;
    void setListener(const ulx::core::vector3df& position, const ulx::core::vector3df& lookDirection,
                     const ulx::core::vector3df& velocity, const ulx::core::vector3df& upVector) override;
    void update() override;
    bool isSourcePlaying(ISoundSource* source) override;
    bool isFilePlaying(const char* name) override;
    void stopSource(ISoundSource* source) override;
    void registerStreamLoader(IAudioStreamLoader* loader) override;
    bool isThreaded() override;
    void addFileFactory(IFileFactory* factory) override;
    void setDefaultMinDistance(float distance) override;
    float defaultMinDistance() override;
    void setDefaultMaxDistance(float distance) override;
    float defaultMaxDistance() override;
    void setRolloff(float factor) override;
    void setDopplerParameters(float dopplerFactor, float distanceFactor) override;
    bool loadPluginsFrom(const char* folder) override;
    void* driverData() override;
    bool setMixedDataReceiver(IMixedDataReceiver* receiver) override;
    ISound* playMusic(const char* name) override;
    void* reservedQuery() override;
    void setReservedValue(float value) override;
    float reservedValue() override;

    // Driver side. The sounds are new and paused, with one reference for
    // the caller; null here.
    virtual CSonavertSound* createBufferedSound(CSonavertBufferedSamples* samples, ISoundSource* source,
                                                bool looped, bool is3D, float minDistance, float maxDistance,
                                                bool effects);
    virtual CSonavertSound* createStreamSound(IAudioStream* stream, ISoundSource* source, bool looped, bool is3D,
                                              float minDistance, float maxDistance, bool effects);
    virtual bool isDriverReady();
    virtual void onSourceRemoved(ISoundSource* source);
    // One update turn, under the lock.
    virtual void driverUpdate();
    // Finished sounds leave the playing list; the others get the listener.
    virtual void refreshSounds();
    // The software engines' output rate; 0 here.
    virtual int outputRate();

    // A new stream over the reader from the first loader that takes it, or
    // null (logged). Loaders whose name test accepts the lower-cased file
    // name go first, then every loader; the reader is rewound between.
    IAudioStream* openAudioStream(IFileReader* reader);

    // The sound's driver output is released; a sound with a stop receiver
    // waits in the finished list for notifyFinishedSounds, any other is
    // dropped. Under the lock.
    void finishSound(CSonavertSound* sound);
    // Tells each finished sound's receiver why it stopped, then drops it.
    void notifyFinishedSounds();
    void applyListenerTo(CSonavertSound* sound);

    // Starts the update thread when the options ask for one. Once per engine.
    void startUpdateThread();
    // Ends the update thread and waits until it has left: the first step
    // of every engine's destructor, before anything the thread uses goes.
    void stopUpdateThread();
    bool isUpdateThreadRunning() const { return threadRunning.load(); }

    sv_internal::ICriticalSection* criticalSection() const { return lock; }
    sv_internal::io::IFileSystem* fileSystem() const { return files; }
    unsigned options() const { return optionBits; }
    int playingCount() const { return playing.size(); }
    // The listener as setListener left it.
    ulx::core::vector3df listenerPositionNow() const { return listenerPosition; }
    ulx::core::vector3df listenerLookNow() const { return listenerLook; }
    ulx::core::vector3df listenerVelocityNow() const { return listenerVelocity; }
    ulx::core::vector3df listenerUpNow() const { return listenerUp; }

protected:
    void run(sv_internal::SThreadStartRecord* record) override;
    void runUpdateLoop();

    // The four play operations.
    ISound* play(ISoundSource* source, const ulx::core::vector3df* position, bool looped, bool startPaused,
                 bool track, bool effects);
    ISoundSource* findOrAddSource(const char* name, bool addIfMissing, EStreamMode streamMode);
    // Index of the source registered under the name, or -1.
    int indexOfName(const char* name);
    // Registers a new source, sorted in by name.
    ISoundSource* addSource(ISoundSource* source);
    bool isNameTaken(const char* name);

    struct SSoundSource
    {
        ISoundSource* source = nullptr;
        bool operator<(const SSoundSource& other) const;
        bool operator==(const SSoundSource& other) const { return source == other.source; }
    };

    sv_internal::io::IFileSystem* files = nullptr;
    array<SSoundSource> sources;
    list<CSonavertSound*> playing;
    list<CSonavertSound*> finished;
    array<IAudioStreamLoader*> loaders;
    ulx::core::vector3df listenerPosition;
    ulx::core::vector3df listenerLook;
    ulx::core::vector3df listenerVelocity;
    ulx::core::vector3df listenerUp{0.0f, 1.0f, 0.0f};
    float master = 1.0f;
    float reserved = 1.0f;
    float minDistance = 1.0f;
    float maxDistance = 1.0e9f;
    float rolloff = 1.0f;
    std::atomic<bool> threadRunning{false};
    std::atomic<bool> stopFlag{false};
    int removalDepth = 0;
    unsigned optionBits;
    int updateIntervalMs = 50;
    sv_internal::ICriticalSection* lock = nullptr;
    ILogger* ownLogger = nullptr;
    void* driverRecord[5] = {};

private:
    std::thread updateThread;
    std::mutex sleepGuard;
    std::condition_variable sleeper;
};

// Holds the engine's lock for a scope.
class CEngineLock
{
public:
    explicit CEngineLock(sv_internal::ICriticalSection* lock);
    ~CEngineLock();
    CEngineLock(const CEngineLock&) = delete;
    CEngineLock& operator=(const CEngineLock&) = delete;

private:
    sv_internal::ICriticalSection* lock;
};

} // namespace sonavert
