#pragma once
// The engine's clocks as the device hands them out. Every instance shows the
// same process-wide clocks (ulx::os); times are milliseconds and wrap in 32 bits.

#include "foundation/core/IReferenceCounted.h"
#include "foundation/core/ulxTypes.h"

namespace ulx {

class ITimer : public virtual IReferenceCounted
{
public:
    // Real time now, read from the platform counter.
    virtual u32 realTime() const = 0;
    // The scenes' clock; moves only when tick samples the real time.
    virtual u32 virtualTime() const = 0;
    virtual void setVirtualTime(u32 timeMs) = 0;
    // Stops and starts nest: n stops need n starts.
    virtual void stop() = 0;
    virtual void start() = 0;
    // Virtual milliseconds per real millisecond; negative is stored as 0.
    virtual void setSpeed(f32 speed) = 0;
    virtual f32 speed() const = 0;
    virtual bool isStopped() const = 0;
    // Samples the real time; the device's message pump calls it once per turn.
    virtual void tick() = 0;
};

} // namespace ulx
