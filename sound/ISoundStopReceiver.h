#pragma once
// Told when a sound stops. Called on the engine's update thread (or inside
// the caller's stopAll, stopSource or removeSource) with the engine's lock
// held; it may call the engine, whose lock is re-entrant.

#include "sound/EStopReason.h"

namespace sonavert {

class ISound;

class ISoundStopReceiver
{
public:
    virtual ~ISoundStopReceiver() = default;

    // The sound is valid for the call only; grab it to keep it.
    virtual void notifySoundStopped(ISound* sound, EStopReason reason, void* userData) = 0;
};

} // namespace sonavert
