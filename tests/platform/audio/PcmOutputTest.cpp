/*
 * Opens PCM outputs that pull samples from a callback on their own, and checks what arrives and
 * when the pulling ends. A ramp source numbers the samples, so a lost, repeated or reordered one
 * shows up as a wrong value in the WAV file read back. The tests wait for a number of frames,
 * destroy the output to stop it, and only then read the final counters and the file. Refused
 * requests, the swapping of the installed backend and SDL's dummy driver are covered as well.
 */
#include "platform/audio/CWavFilePcmBackend.h"
#include "platform/audio/IPcmOutput.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ulx::os {
namespace {

// Writes a running count into every sample and counts the frames asked for.
struct SRamp
{
    // Atomic because the callback runs while the test thread polls the counters.
    std::atomic<u32> frames{0};
    std::atomic<u32> calls{0};
    // Must equal the channel count given to openOutput, as it decides how many samples one frame
    // fills.
    u32 channels = 2;
    // Touched by the callback alone, so it needs no lock. It runs through the 16-bit range and
    // starts over, which the comparison has to allow for.
    s16 next = 0;

    static void pull(void* user, s16* samples, u32 count)
    {
        auto* self = static_cast<SRamp*>(user);
        // The count is in frames, so a stereo request for 100 frames fills 200 samples.
        for (u32 i = 0; i < count * self->channels; ++i)
            samples[i] = self->next++;
        self->frames += count;
        ++self->calls;
    }

    // Waits until at least n frames were pulled; false after 10 s.
    bool waitFor(u32 n) const
    {
        for (int i = 0; i < 2000 && frames < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return frames >= n;
    }
};

std::string tempPrefix(const char* tag)
{
    // The process id keeps test runs side by side from writing to the same files.
    return std::string(ULX_BINARY_DIR) + "/pcm-" + tag + "-" + std::to_string(getpid()) + "-";
}

std::vector<u8> readAll(const std::string& name)
{
    // A file that cannot be opened gives an empty vector, which the size checks of the caller then
    // catch.
    std::ifstream in(name, std::ios::binary);
    return std::vector<u8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

u32 u32At(const std::vector<u8>& b, size_t at)
{
    // Little-endian. The top byte is widened to unsigned first, since shifting 0x80 or more by 24
    // would not fit a signed int.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (u32(b[at + 3]) << 24);
}

TEST(WavFilePcmBackendTest, WritesWhatTheCallbackGaveAsPcmWavAndStopsPullingWhenClosed)
{
    CWavFilePcmBackend backend(tempPrefix("ramp"));
    SRamp ramp;
    std::unique_ptr<IPcmOutput> output(backend.openOutput(22050, 2, &SRamp::pull, &ramp));
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->sampleRate(), 22050u);
    EXPECT_EQ(output->channelCount(), 2u);
    // 2205 frames are a tenth of a second at this rate.
    ASSERT_TRUE(ramp.waitFor(2205));
    // Closing comes before the count is read: until then the callback could still add frames, and
    // the file would not match the number.
    output.reset();
    const u32 pulled = ramp.frames;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(ramp.frames, pulled) << "pulled after close";

    ASSERT_EQ(backend.fileNames().size(), 1u);
    const std::vector<u8> wav = readAll(backend.fileNames()[0]);
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
    // Fixed places in the 44-byte header: the channel count at 22, the rate at 24, the bits per
    // sample at 34 and the data size at 40.
    EXPECT_EQ(u32At(wav, 24), 22050u);
    EXPECT_EQ(wav[22], 2);
    EXPECT_EQ(wav[34], 16);
    // A frame is 2 channels of 2 bytes. With 2205 frames the data size is 8820, the RIFF size 8856
    // and the whole file 8864 bytes.
    EXPECT_EQ(u32At(wav, 40), pulled * 4);
    EXPECT_EQ(u32At(wav, 4), 36 + pulled * 4);
    ASSERT_EQ(wav.size(), 44 + size_t(pulled) * 4);
    for (u32 i = 0; i < pulled * 2; ++i) {
        const s16 v = static_cast<s16>(wav[44 + 2 * i] | (wav[45 + 2 * i] << 8));
        // The index is narrowed like the ramp itself, so sample 32768 is expected as -32768.
        ASSERT_EQ(v, static_cast<s16>(i)) << "sample " << i;
    }
    std::remove(backend.fileNames()[0].c_str());
}

TEST(WavFilePcmBackendTest, EachOutputHasItsOwnFileAndRefusalsOpenNothing)
{
    CWavFilePcmBackend backend(tempPrefix("each"));
    SRamp a;
    SRamp b;
    b.channels = 1;
    {
        // Both are open at once and closed at the end of the block. The backend still lists their
        // names afterwards.
        std::unique_ptr<IPcmOutput> first(backend.openOutput(8000, 2, &SRamp::pull, &a));
        std::unique_ptr<IPcmOutput> second(backend.openOutput(8000, 1, &SRamp::pull, &b));
        ASSERT_TRUE(first && second);
    }
    EXPECT_EQ(backend.fileNames().size(), 2u);
    EXPECT_NE(backend.fileNames()[0], backend.fileNames()[1]);

    struct SCase
    {
        // Values just outside the limits: 8000 was accepted above and 7999 is not. The last case
        // is a good format without a callback.
        u32 rate, channels;
        bool callback;
    } refused[] = {{7999, 2, true}, {192001, 2, true}, {44100, 0, true}, {44100, 9, true}, {44100, 2, false}};
    for (const SCase& c : refused)
        EXPECT_EQ(backend.openOutput(c.rate, c.channels, c.callback ? &SRamp::pull : nullptr, &a), nullptr)
            << c.rate << " " << c.channels;
    backend.setRefusing(true);
    // This request would be valid otherwise, so the refusal comes from the switch.
    EXPECT_EQ(backend.openOutput(44100, 2, &SRamp::pull, &a), nullptr);
    EXPECT_EQ(backend.fileNames().size(), 2u);
    for (const std::string& name : backend.fileNames())
        std::remove(name.c_str());
}

TEST(WavFilePcmBackendTest, FileThatCannotBeMadeOpensNothing)
{
    CWavFilePcmBackend backend("/nonexistent-folder/pcm-");
    SRamp ramp;
    EXPECT_EQ(backend.openOutput(44100, 2, &SRamp::pull, &ramp), nullptr);
    EXPECT_TRUE(backend.fileNames().empty());
}

TEST(PcmBackendTest, InstalledBackendServesUntilRemoved)
{
    EXPECT_EQ(&pcmBackend(), &sdlPcmBackend());
    CWavFilePcmBackend backend(tempPrefix("installed"));
    // The setter returns the backend installed before, and null stands for the default. The local
    // backend has to be taken out again before it goes out of scope.
    EXPECT_EQ(setPcmBackend(&backend), nullptr);
    EXPECT_EQ(&pcmBackend(), &backend);
    EXPECT_EQ(setPcmBackend(nullptr), &backend);
    EXPECT_EQ(&pcmBackend(), &sdlPcmBackend());
}

TEST(SdlPcmBackendTest, CallbackIsPulledOnTheNamedDriverUntilClosed)
{
    // Named explicitly: without a sound card SDL's own choice fails.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SRamp ramp;
    std::unique_ptr<IPcmOutput> output(sdlPcmBackend().openOutput(44100, 2, &SRamp::pull, &ramp));
    ASSERT_NE(output, nullptr);
    EXPECT_TRUE(ramp.waitFor(1));
    output.reset();
    // Read after the output is gone, so a later difference would mean a pull after closing.
    const u32 calls = ramp.calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ramp.calls, calls);
    EXPECT_EQ(sdlPcmBackend().openOutput(44100, 2, nullptr, &ramp), nullptr);
}

} // namespace
} // namespace ulx::os
