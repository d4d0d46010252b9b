#pragma once
// Sources as the engine registers them: a named file, a memory block, an
// alias of another source and a block of raw frames. Each is made wrapped
// in CVirtualUnknown, which supplies its reference count.

#include "sound/ISoundSource.h"
#include "sound/svString.h"

namespace sonavert {

class CSonavertBufferedSamples;
class CSonavertSoundEngine;

class CSonavertSoundSource : public ISoundSource
{
public:
    // The engine is not grabbed: it owns its sources.
    CSonavertSoundSource(const char* name, EStreamMode streamMode, CSonavertSoundEngine* engine);
    ~CSonavertSoundSource() override;

    const char* getName() override;
    void setStreamMode(EStreamMode mode) override;
    EStreamMode getStreamMode() override;
    int getPlayLength() override;
    SStreamFormat getFormat() override;
    bool isSeekable() override;
    void setDefaultVolume(float volume) override;
    float getDefaultVolume() override;
    void setDefaultMinDistance(float distance) override;
    float getDefaultMinDistance() override;
    void setDefaultMaxDistance(float distance) override;
    float getDefaultMaxDistance() override;
    void forceReload() override;
    void setForcedStreamingThreshold(int bytes) override;
    int getForcedStreamingThreshold() override;
    void* getSampleData() override;
    void preload(sv_internal::io::IFileSystem* fileSystem) override;
    CSonavertSound* createSound(sv_internal::io::IFileSystem* fileSystem, bool looped, bool is3D, bool effects,
                                float minDistance, float maxDistance) override;
    IFileReader* openReader(sv_internal::io::IFileSystem* fileSystem) override;

    // The engine lets go of a source it removes: a caller that still holds
    // it gets answers without the engine (no loads, default distances).
    void detachEngine() { engine = nullptr; }
    CSonavertSoundEngine* getEngine() const { return engine; }

protected:
    // Opens and decodes the file as the stream mode says; with create set,
    // the sound over the result (one reference for the caller).
    CSonavertSound* load(bool create, sv_internal::io::IFileSystem* fileSystem, bool looped, bool is3D,
                         bool effects, float minDistance, float maxDistance);

    // Opens the file once (through a paused play that is stopped at once)
    // while its format is still unknown.
    void ensureFormatKnown();

    stringc name;
    EStreamMode streamMode;
    int forcedStreamingThreshold = 2000000;
    float defaultMinDistance = -1.0f;
    float defaultMaxDistance = -1.0f;
    float defaultVolume = 1.0f;
    SStreamFormat format;
    bool seekable = true;
    CSonavertBufferedSamples* samples = nullptr;
    CSonavertSoundEngine* engine;
};

// Over a block held in memory (a sound embedded in a document).
class CSonavertMemorySoundSource : public CSonavertSoundSource
{
public:
    // With copy set the block is copied now, otherwise it must outlive the
    // source.
    CSonavertMemorySoundSource(const void* data, int size, const char* name, bool copy,
                               CSonavertSoundEngine* engine);
    ~CSonavertMemorySoundSource() override;

    IFileReader* openReader(sv_internal::io::IFileSystem* fileSystem) override;

private:
    const unsigned char* data;
    int size;
    bool copied;
};

// Another source under a name of its own: the name, default volume and
// default distances are the alias's, everything about the data is the
// target's (so its sounds belong to the target).
class CSonavertSoundSourceAlias : public CSonavertSoundSource
{
public:
    CSonavertSoundSourceAlias(ISoundSource* target, const char* aliasName, CSonavertSoundEngine* engine);
    ~CSonavertSoundSourceAlias() override;

    void setStreamMode(EStreamMode mode) override;
    EStreamMode getStreamMode() override;
    int getPlayLength() override;
    SStreamFormat getFormat() override;
    bool isSeekable() override;
    void forceReload() override;
    void setForcedStreamingThreshold(int bytes) override;
    int getForcedStreamingThreshold() override;
    void* getSampleData() override;
    void preload(sv_internal::io::IFileSystem* fileSystem) override;
    CSonavertSound* createSound(sv_internal::io::IFileSystem* fileSystem, bool looped, bool is3D, bool effects,
                                float minDistance, float maxDistance) override;

    ISoundSource* getTarget() const { return target; }

private:
    ISoundSource* target;
};

// Raw frames of a given format, decoded from the start. Without copy the
// frames stay the caller's and are never freed by the source.
class CSonavertPurePCMSoundSource : public CSonavertSoundSource
{
public:
    CSonavertPurePCMSoundSource(const void* data, int size, const char* name, const SStreamFormat& format,
                                bool copy, CSonavertSoundEngine* engine);
    ~CSonavertPurePCMSoundSource() override;

    void forceReload() override;
    IFileReader* openReader(sv_internal::io::IFileSystem* fileSystem) override;

private:
    bool copied;
};

} // namespace sonavert
