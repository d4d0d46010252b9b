#pragma once
// A sound file (or memory block, or block of raw frames) registered with
// the sound engine under a name. It learns the file's format at its first
// load, keeps decoded samples for every later sound and carries defaults
// for the sounds made from it. Owned by the engine; the count is
// interlocked because sounds on the update thread drop their source.

#include "sound/EStreamMode.h"
#include "sound/IVirtualRefCounted.h"
#include "sound/SStreamFormat.h"

namespace sv_internal::io {
class IFileSystem;
}

namespace sonavert {

class CSonavertSound;
class IFileReader;

class ISoundSource : public IVirtualRefCounted
{
public:
    // Owned by the source.
    virtual const char* getName() = 0;

    virtual void setStreamMode(EStreamMode mode) = 0;
    virtual EStreamMode getStreamMode() = 0;

    // The getters of the format open the file once when it is still unknown.
    // Milliseconds, -1 when unknown.
    virtual int getPlayLength() = 0;
    virtual SStreamFormat getFormat() = 0;
    virtual bool isSeekable() = 0;

    // Clamped to [0, 1].
    virtual void setDefaultVolume(float volume) = 0;
    virtual float getDefaultVolume() = 0;

    // A distance of 0 or less stands for the engine's default.
    virtual void setDefaultMinDistance(float distance) = 0;
    virtual float getDefaultMinDistance() = 0;
    virtual void setDefaultMaxDistance(float distance) = 0;
    virtual float getDefaultMaxDistance() = 0;

    // Forgets the decoded samples: the next sound decodes the file again.
    virtual void forceReload() = 0;

    // Sources larger than this many bytes are streamed even when asked not
    // to be; 0 never forces streaming.
    virtual void setForcedStreamingThreshold(int bytes) = 0;
    virtual int getForcedStreamingThreshold() = 0;

    // The decoded samples, owned by the source, or null.
    virtual void* getSampleData() = 0;

    // Loads the file now instead of at the first play.
    virtual void preload(sv_internal::io::IFileSystem* fileSystem) = 0;

    // A new paused sound of this source with one reference for the caller,
    // or null; the engine's play path calls it under the engine's lock.
    virtual CSonavertSound* createSound(sv_internal::io::IFileSystem* fileSystem, bool looped, bool is3D,
                                        bool effects, float minDistance, float maxDistance) = 0;

    // A new reader of the source's data with one reference for the caller,
    // or null.
    virtual IFileReader* openReader(sv_internal::io::IFileSystem* fileSystem) = 0;
};

} // namespace sonavert
