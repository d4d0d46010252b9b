// The waveOut stand-in over the manually clocked PCM output: header flags
// through their life, the result codes, write order and reset.
#include "platform/audio/CManualPcmBackend.h"
#include "platform/waveout/ulxWaveOut.h"

#include <gtest/gtest.h>

#include <vector>

namespace ulx::os {
namespace {

// Derives the dependent fields from the three given: stereo at 16 bits makes 4 bytes a frame, and
// 44100 frames a second make 176400 bytes.
WAVEFORMATEX pcm16(u16 channels, u16 bits = 16, u32 rate = 44100)
{
    WAVEFORMATEX f;
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    f.nBlockAlign = static_cast<u16>(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    return f;
}

// Opens a stereo device over a backend whose clock moves only on advance, so a test decides to the
// frame how much has played.
class WaveOut : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must come before the open, which takes its output from the backend set at that time.
        previous = setPcmBackend(&backend);
        const WAVEFORMATEX f = pcm16(2);
        ASSERT_EQ(MMSYSERR_NOERROR, waveOutOpen(&device, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL));
    }
    void TearDown() override
    {
        // The device stays null when the open in SetUp failed; the old backend is put back either
        // way.
        if (device) {
            // Tests may leave headers queued. Without the reset, both unpreparing and closing
            // would answer that they are still playing.
            waveOutReset(device);
            for (WAVEHDR& h : headers)
                waveOutUnprepareHeader(device, &h, sizeof h);
            EXPECT_EQ(MMSYSERR_NOERROR, waveOutClose(device));
        }
        setPcmBackend(previous);
    }

    // Header i holds `frames` stereo frames whose samples are all i + 1.
    WAVEHDR* header(int i, int frames)
    {
        // The samples belong to data[i] and the header just points at them, so an index must not
        // be filled again while its header is queued. 100 frames make 200 samples and 400 bytes.
        data[i].assign(static_cast<size_t>(frames) * 2, static_cast<short>(i + 1));
        // Clears the flags of any earlier use, so a header starts out unprepared.
        headers[i] = WAVEHDR();
        headers[i].lpData = reinterpret_cast<char*>(data[i].data());
        headers[i].dwBufferLength = static_cast<u32>(frames * 4);
        return &headers[i];
    }

    CManualPcmBackend backend;
    IPcmBackend* previous = nullptr;
    HWAVEOUT device = nullptr;
    WAVEHDR headers[4];
    std::vector<short> data[4];
};

TEST_F(WaveOut, FlagsFollowPrepareWritePlayAndUnprepare)
{
    WAVEHDR* h = header(0, 100);
    EXPECT_EQ(0u, waveHeaderFlags(h));
    // Refused before it is prepared, and the flags stay clear for the prepare that follows.
    EXPECT_EQ(WAVERR_UNPREPARED, waveOutWrite(device, h, sizeof *h));
    EXPECT_EQ(MMSYSERR_NOERROR, waveOutPrepareHeader(device, h, sizeof *h));
    EXPECT_EQ(WHDR_PREPARED, waveHeaderFlags(h));
    EXPECT_EQ(MMSYSERR_NOERROR, waveOutWrite(device, h, sizeof *h));
    EXPECT_EQ(WHDR_PREPARED | WHDR_INQUEUE, waveHeaderFlags(h));
    // While queued, the header can be neither written again, unprepared nor left behind by a
    // close; the refusals leave its queue entry as it was, as the exact playing time below shows.
    EXPECT_EQ(WAVERR_STILLPLAYING, waveOutWrite(device, h, sizeof *h));
    EXPECT_EQ(WAVERR_STILLPLAYING, waveOutUnprepareHeader(device, h, sizeof *h));
    EXPECT_EQ(WAVERR_STILLPLAYING, waveOutClose(device));
    backend.advance(99);
    EXPECT_EQ(WHDR_PREPARED | WHDR_INQUEUE, waveHeaderFlags(h)); // one frame still to play
    backend.advance(1);
    EXPECT_EQ(WHDR_PREPARED | WHDR_DONE, waveHeaderFlags(h));
    EXPECT_EQ(MMSYSERR_NOERROR, waveOutUnprepareHeader(device, h, sizeof *h));
    // Unpreparing takes away the prepared bit alone; the done bit stays readable.
    EXPECT_EQ(WHDR_DONE, waveHeaderFlags(h));
    // The capture holds interleaved samples, two for a frame, so 200 of them are the 100 frames.
    // The refused second write added nothing.
    EXPECT_EQ(100u, backend.captured().size() / 2);
}

TEST_F(WaveOut, HeadersPlayInWriteOrderAndSilenceFillsTheGaps)
{
    // Written out of index order, so that playing by index, which would give 1, 2, 3, differs from
    // the expected 3, 1, 2.
    for (int i : {2, 0, 1}) {
        WAVEHDR* h = header(i, 10);
        waveOutPrepareHeader(device, h, sizeof *h);
        waveOutWrite(device, h, sizeof *h);
    }
    // Three headers fill 30 frames; the last 5 run past the queue and must come out as zeros.
    backend.advance(35);
    const std::vector<short> played = backend.captured();
    ASSERT_EQ(70u, played.size());
    for (size_t f = 0; f < 35; ++f) {
        const short expected = f < 10 ? 3 : f < 20 ? 1 : f < 30 ? 2 : 0;
        EXPECT_EQ(expected, played[f * 2]) << f;
        EXPECT_EQ(expected, played[f * 2 + 1]) << f;
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(waveHeaderFlags(&headers[i]) & WHDR_DONE);
}

TEST_F(WaveOut, ResetReturnsEveryQueuedHeaderDone)
{
    for (int i = 0; i < 3; ++i) {
        WAVEHDR* h = header(i, 50);
        waveOutPrepareHeader(device, h, sizeof *h);
        waveOutWrite(device, h, sizeof *h);
    }
    // Stops inside the first header, so the reset meets one partly played header and two that have
    // not begun.
    backend.advance(20);
    EXPECT_EQ(MMSYSERR_NOERROR, waveOutReset(device));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(WHDR_PREPARED | WHDR_DONE, waveHeaderFlags(&headers[i])) << i;
    // Without the reset these frames would still carry the first header's sample value 1.
    backend.advance(10);
    const std::vector<short> played = backend.captured();
    EXPECT_EQ(0, played.back()); // nothing queued any more
}

TEST_F(WaveOut, OpenRefusesWhatItCannotPlay)
{
    struct SCase
    {
        const char* what;
        WAVEFORMATEX format;
        u32 deviceId;
        MMRESULT expected;
    };
    WAVEFORMATEX notPcm = pcm16(2);
    // Differs from a playable stereo format in the tag alone, so the refusal must come from the
    // tag.
    notPcm.wFormatTag = 3;
    const SCase cases[] = {
        {"3 channels", pcm16(3), WAVE_MAPPER, WAVERR_BADFORMAT},
        {"12 bits", pcm16(2, 12), WAVE_MAPPER, WAVERR_BADFORMAT},
        {"8 bits", pcm16(1, 8), WAVE_MAPPER, WAVERR_BADFORMAT},
        {"float", notPcm, WAVE_MAPPER, WAVERR_BADFORMAT},
        {"rate 0", pcm16(2, 16, 0), WAVE_MAPPER, WAVERR_BADFORMAT},
        {"device 7", pcm16(2), 7, MMSYSERR_BADDEVICEID},
        {"mono", pcm16(1), 0, MMSYSERR_NOERROR},
    };
    for (const SCase& c : cases) {
        // Starts as a non-null value, so finding null after a failure shows that the open cleared
        // it.
        HWAVEOUT other = reinterpret_cast<HWAVEOUT>(1);
        EXPECT_EQ(c.expected, waveOutOpen(&other, c.deviceId, &c.format, 0, 0, CALLBACK_NULL)) << c.what;
        // The mono device opens while the fixture's own is still open, so two can exist side by
        // side.
        if (c.expected == MMSYSERR_NOERROR)
            EXPECT_EQ(MMSYSERR_NOERROR, waveOutClose(other));
        else
            EXPECT_EQ(nullptr, other) << c.what;
    }
    EXPECT_EQ(MMSYSERR_INVALHANDLE, waveOutReset(nullptr));
    // A pointer the open never returned is refused like null, so a handle has to be recognised as
    // one of the open devices.
    EXPECT_EQ(MMSYSERR_INVALHANDLE, waveOutClose(reinterpret_cast<HWAVEOUT>(&headers[0])));
}

// Stands outside the fixture, whose SetUp requires an open that succeeds.
TEST(WaveOutWithoutOutput, OpenGivesNoDriver)
{
    // A backend that never opens, as a machine without a sound card.
    struct SNoDevice : IPcmBackend
    {
        IPcmOutput* openOutput(u32, u32, PcmPullCallback, void*) override { return nullptr; }
    } none;
    // The stub lives on this stack frame, so the previous backend must be back in place before the
    // test returns.
    IPcmBackend* previous = setPcmBackend(&none);
    HWAVEOUT device = nullptr;
    const WAVEFORMATEX f = pcm16(2);
    // The format itself is playable, so the result tells a missing output apart from a bad format.
    EXPECT_EQ(MMSYSERR_NODRIVER, waveOutOpen(&device, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL));
    EXPECT_EQ(nullptr, device);
    setPcmBackend(previous);
}

} // namespace
} // namespace ulx::os
