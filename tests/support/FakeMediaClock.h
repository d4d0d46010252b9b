#pragma once
// The media layer's stream clock, moved only by the test. Installed for the
// streams created during its life; destroying it puts the previous back.

#include "platform/media/MediaStreams.h"

namespace ulx::test {

class FakeMediaClock final : public os::media::IMediaClock
{
public:
    explicit FakeMediaClock(os::media::StreamTime start = 0) : time(start)
    {
        previous = os::media::setMediaClock(this);
    }
    ~FakeMediaClock() override { os::media::setMediaClock(previous); }

    FakeMediaClock(const FakeMediaClock&) = delete;
    FakeMediaClock& operator=(const FakeMediaClock&) = delete;

    void advanceMs(s64 ms) { time += ms * os::media::StreamTimePerMs; }
    os::media::StreamTime now() override { return time; }

private:
    os::media::StreamTime time;
    os::media::IMediaClock* previous = nullptr;
};

} // namespace ulx::test
