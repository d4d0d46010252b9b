#pragma once
// The sound engine as its users hold it: playing files and sources in 2D
// and 3D, the registry of sources, the listener, volume and distances, and
// what plug-ins extend it with (stream loaders, file factories). Made by
// the sound library's creation function with one reference for the
// caller. Operations run on the owner's thread; those that touch playing
// sounds take the engine's lock, shared with its update thread.
//
// Only the sound library's own plug-ins are built against this header, so
// the slot order is the one thing beyond the names that must not change.

#include "foundation/core/vector3d.h"
#include "sound/EStreamMode.h"
#include "sound/IRefCounted.h"
#include "sound/SStreamFormat.h"

namespace sonavert {

class IAudioStreamLoader;
class IFileFactory;
class IMixedDataReceiver;
class ISound;
class ISoundSource;

class ISoundEngine : public virtual IRefCounted
{
public:
    ~ISoundEngine() override = default;

    // "DirectSound8", "DirectSound", "winMM", "NULL"; owned by the engine.
    virtual const char* driverName() = 0;

    // The play operations return the sound with one reference for the
    // caller when track, startPaused or effects is set, else null (the sound
    // plays on, held by the engine until it ends).
    virtual ISound* playSource2D(ISoundSource* source, bool looped, bool startPaused, bool track, bool effects) = 0;
    // Registers a source for the file name when there is none yet.
    virtual ISound* playFile2D(const char* name, bool looped, bool startPaused, bool track, EStreamMode streamMode,
                               bool effects) = 0;
    virtual ISound* playSource3D(ISoundSource* source, const ulx::core::vector3df& position, bool looped,
                                 bool startPaused, bool track, bool effects) = 0;
    virtual ISound* playFile3D(const char* name, const ulx::core::vector3df& position, bool looped,
                               bool startPaused, bool track, EStreamMode streamMode, bool effects) = 0;

    virtual void stopAll() = 0;
    virtual void pauseAll(bool paused) = 0;

    // Sources stay the engine's: none of the source operations adds a
    // reference for the caller, who grabs a source to keep it.

    // Null outside 0 to count - 1.
    virtual ISoundSource* sourceAt(int index) = 0;

    // The source registered under the name, or null; with addIfMissing
    // false nothing is registered. An engine without sources answers null.
    virtual ISoundSource* findSource(const char* name, bool addIfMissing) = 0;

    virtual int sourceCount() = 0;

    // The add operations answer null (logged) when the name is registered
    // already.
    virtual ISoundSource* addFileSource(const char* name, EStreamMode streamMode, bool preload) = 0;

    // Registers a source over size bytes of data under the name, copying
    // them when copy is set (otherwise the data must outlive the source);
    // null (logged) for empty data.
    virtual ISoundSource* addMemorySource(const void* data, int size, const char* name, bool copy) = 0;

    // As addMemorySource, over raw frames of the given format.
    virtual ISoundSource* addPCMSource(const void* data, int size, const char* name, SStreamFormat format,
                                       bool copy) = 0;

    // The given source under another name, with defaults of its own.
    virtual ISoundSource* addSourceAlias(ISoundSource* source, const char* aliasName) = 0;

    // Stop the source's sounds and drop the engine's reference.
    virtual void removeSourceByName(const char* name) = 0;
    virtual void removeSource(ISoundSource* source) = 0;
    virtual void removeAllSources() = 0;

    virtual void setMasterVolume(float volume) = 0;
    virtual float masterVolume() = 0;

    // Where the listener stands, where it looks, how it moves and which way
    // is up; the engine applies them in its next update.
    virtual void setListener(const ulx::core::vector3df& position, const ulx::core::vector3df& lookDirection,
                             const ulx::core::vector3df& velocity, const ulx::core::vector3df& upVector) = 0;

    // One update turn, for an engine without an update thread of its own.
    virtual void update() = 0;

    virtual bool isSourcePlaying(ISoundSource* source) = 0;
    // By the exact, case-sensitive source name.
    virtual bool isFilePlaying(const char* name) = 0;
    virtual void stopSource(ISoundSource* source) = 0;

    // Asked after the engine's own loaders, in registration order; the
    // engine takes a reference. Null is ignored.
    virtual void registerStreamLoader(IAudioStreamLoader* loader) = 0;

    virtual bool isThreaded() = 0;

    // Asked before the disk, in registration order; the engine's file
    // system takes a reference. Null is ignored.
    virtual void addFileFactory(IFileFactory* factory) = 0;

    virtual void setDefaultMinDistance(float distance) = 0;
    virtual float defaultMinDistance() = 0;
    virtual void setDefaultMaxDistance(float distance) = 0;
    virtual float defaultMaxDistance() = 0;
    // Clamped to [0, 10].
    virtual void setRolloff(float factor) = 0;
    virtual void setDopplerParameters(float dopplerFactor, float distanceFactor) = 0;

    // Loads the sound plug-ins of the folder; false when it cannot be entered.
    virtual bool loadPluginsFrom(const char* folder) = 0;

    // The driver's own record (five pointer-size fields); owned by the engine.
    virtual void* driverData() = 0;

    // Not owned; only software engines take one.
    virtual bool setMixedDataReceiver(IMixedDataReceiver* receiver) = 0;

    // Not available in this version: logs and answers null.
    virtual ISound* playMusic(const char* name) = 0;

    virtual void* reservedQuery() = 0;
    virtual void setReservedValue(float value) = 0;
    virtual float reservedValue() = 0;
};

} // namespace sonavert
