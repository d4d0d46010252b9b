#pragma once
// One playing instance of a sound source. Every operation takes the
// engine's lock, so a sound may be used from the owner's thread while the
// update thread refreshes it. After it was released (stopped, at its end,
// or by the engine) every operation does nothing and isFinished is true.

#include "foundation/core/vector3d.h"
#include "sound/IVirtualRefCounted.h"

namespace sonavert {

class ISoundEffectControl;
class ISoundSource;
class ISoundStopReceiver;

class ISound : public IVirtualRefCounted
{
public:
    // The source it plays; no reference for the caller.
    virtual ISoundSource* getSource() = 0;

    virtual void setPaused(bool paused) = 0;
    virtual bool isPaused() = 0;

    // Releases the output; the engine lets go of the sound at its next update.
    virtual void stop() = 0;

    virtual float getVolume() = 0;
    virtual void setVolume(float volume) = 0;

    // +1 fully left, -1 fully right; used for sounds without a position.
    virtual void setPan(float pan) = 0;
    virtual float getPan() = 0;

    virtual bool isLooped() = 0;
    virtual void setLooped(bool looped) = 0;

    virtual bool isFinished() = 0;

    virtual void setMinDistance(float distance) = 0;
    virtual float getMinDistance() = 0;
    virtual void setMaxDistance(float distance) = 0;
    virtual float getMaxDistance() = 0;

    virtual void setPosition(const ulx::core::vector3d<float>& position) = 0;
    virtual ulx::core::vector3d<float> getPosition() = 0;
    virtual void setVelocity(const ulx::core::vector3d<float>& velocity) = 0;
    virtual ulx::core::vector3d<float> getVelocity() = 0;

    // Milliseconds; -1 where the driver cannot tell.
    virtual int getPlayPosition() = 0;
    virtual bool setPlayPosition(int milliseconds) = 0;

    virtual bool setSpeed(float factor) = 0;
    virtual float getSpeed() = 0;

    // Milliseconds; -1 when unknown.
    virtual int getPlayLength() = 0;

    // The sound's effects when they were asked for at play time, else null;
    // owned by the sound.
    virtual ISoundEffectControl* getEffectControl() = 0;

    // Not owned; called once when the sound stops (see ISoundStopReceiver).
    virtual void setStopReceiver(ISoundStopReceiver* receiver, void* userData) = 0;
};

} // namespace sonavert
