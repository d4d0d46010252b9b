/*
 * Holds the media layer's process-wide settings in plain variables without locking. A null
 * installedClock stands for the built-in steady clock, which currentMediaClock then falls back to,
 * so the result of setMediaClock can be passed straight back to restore the earlier clock.
 */
#include "platform/media/MediaStreams.h"

#include <chrono>

namespace ulx {
namespace os {
namespace media {

namespace {

class CSystemMediaClock final : public IMediaClock
{
public:
    StreamTime now() override
    {
        const auto t = std::chrono::steady_clock::now().time_since_epoch();
        // Whole 100-ns units, the remainder dropped: 1550 ns gives 15.
        return std::chrono::duration_cast<std::chrono::nanoseconds>(t).count() / 100;
    }
};

CSystemMediaClock systemClock;
IMediaClock* installedClock = nullptr;
bool sixteenBit = false;
bool locksFail = false;

} // namespace

IMediaClock& systemMediaClock()
{
    return systemClock;
}

IMediaClock* setMediaClock(IMediaClock* clock)
{
    IMediaClock* previous = installedClock;
    installedClock = clock;
    return previous;
}

IMediaClock& currentMediaClock()
{
    return installedClock ? *installedClock : systemClock;
}

void setSixteenBitSurfaces(bool on)
{
    sixteenBit = on;
}

bool sixteenBitSurfaces()
{
    return sixteenBit;
}

void setSurfaceLocksFail(bool fail)
{
    locksFail = fail;
}

bool surfaceLocksFail()
{
    return locksFail;
}

} // namespace media
} // namespace os
} // namespace ulx
