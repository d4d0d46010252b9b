// Bytes as a video file through the stream control over the media layer:
// open, a few updates at moving times, a pause, a resume and a loop, into the
// null driver's texture. FFmpeg is not instrumented, so the coverage comes
// from our layer and the copy; the budget is short.

#include "tests/support/FakeClock.h"

#include "foundation/os/ulxOs.h"
#include "platform/audio/CWavFilePcmBackend.h"
#include "platform/media/MediaStreams.h"
#include "video/CNullDriver.h"
#include "video/IVideoStreamControl.h"
#include "video/dshow/CWin32VideoStreamControlDShow.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

class CStepClock final : public ulx::os::media::IMediaClock
{
public:
    ulx::os::media::StreamTime now() override { return time; }
    ulx::os::media::StreamTime time = 0;
};

const std::string& scratchFile()
{
    static const std::string name = [] {
        const char* dir = std::getenv("TMPDIR");
        return std::string(dir && *dir ? dir : "/tmp") + "/ulx-media-fuzz-" + std::to_string(getpid()) + ".bin";
    }();
    return name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace ulx;
    if (size < 2 || size > (1u << 20))
        return 0;
    static test::FakeClock engineClock(1000000, 5000);
    static CStepClock streamClock;
    static os::CWavFilePcmBackend noDevice("/nonexistent/");
    static const bool once = [] {
        os::media::setMediaClock(&streamClock);
        noDevice.setRefusing(true);
        os::setPcmBackend(&noDevice);
        return true;
    }();
    (void)once;

    // The first byte picks the surface depth and the time steps.
    const u8 control = data[0];
    os::media::setSixteenBitSurfaces(control & 1);
    const u32 step = 40u + 90u * ((control >> 1) & 7);
    std::FILE* file = std::fopen(scratchFile().c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data + 1, 1, size - 1, file);
    std::fclose(file);

    const auto advance = [&](u32 ms) {
        engineClock.advanceMs(ms);
        os::updateRealTime();
        streamClock.time += static_cast<os::media::StreamTime>(ms) * os::media::StreamTimePerMs;
    };

    video::CNullDriver driver(nullptr, core::size2du(16, 16));
    video::IVideoStreamControl* stream = video::makeDShowVideoStream(&driver, scratchFile().c_str());
    if (stream->play((control & 0x80) != 0)) {
        for (int i = 0; i < 4; ++i) {
            stream->update();
            advance(step);
        }
        stream->pause();
        advance(step);
        stream->play(true);
        advance(step * 8);
        stream->update();
        stream->hasFinished();
    }
    stream->releaseReference();
    std::remove(scratchFile().c_str());
    return 0;
}
