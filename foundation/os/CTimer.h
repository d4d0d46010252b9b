#pragma once
// The timer object of a device: a view of the process-wide clocks.

#include "foundation/os/ITimer.h"

namespace ulx {

class CTimer : public ITimer
{
public:
    // Re-initialises the clocks: the real reference points move to the
    // present, the virtual time keeps its value.
    CTimer();

    u32 realTime() const override;
    u32 virtualTime() const override;
    void setVirtualTime(u32 timeMs) override;
    void stop() override;
    void start() override;
    void setSpeed(f32 speed) override;
    f32 speed() const override;
    bool isStopped() const override;
    void tick() override;
};

} // namespace ulx
