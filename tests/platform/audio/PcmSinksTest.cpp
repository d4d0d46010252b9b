// The sinks under the waveOut stand-in: the WAV-file sink driven by the
// test, the manually clocked sink, and SDL 2 writing through its disk
// driver.
#include "platform/audio/CManualPcmBackend.h"
#include "platform/audio/CWavFilePcmBackend.h"
#include "platform/audio/IPcmOutput.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ulx::os {
namespace {

// Writes a running count into every sample; remembers the pull sizes.
struct SCounter
{
    // Has to match the channel count passed to openOutput.
    u32 channels = 2;
    s16 next = 0;
    // Not synchronised. It is read by the test that advances the sink itself; the SDL test looks
    // at the atomic frame count instead.
    std::vector<u32> pulls;
    std::atomic<u64> frames{0};

    static void pull(void* user, s16* samples, u32 count)
    {
        auto* self = static_cast<SCounter*>(user);
        // Frames times channels, since a frame holds one sample for each channel.
        for (u32 i = 0; i < count * self->channels; ++i)
            samples[i] = self->next++;
        self->pulls.push_back(count);
        self->frames += count;
    }
};

std::vector<unsigned char> bytesOf(const std::string& path)
{
    // A missing file reads as empty, so the size assertions fail before a byte is looked at.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

u32 le32(const std::vector<unsigned char>& b, size_t at)
{
    // Little-endian, with the top byte made unsigned before it is shifted into the sign bit's
    // place.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<u32>(b[at + 3]) << 24;
}

TEST(PcmSinks, TheDrivenWavFileHoldsExactlyWhatWasPulled)
{
    const std::string prefix = std::string(ULX_BINARY_DIR) + "/driven-" + std::to_string(getpid()) + "-";
    // False turns off the backend's own pulling, so frames move just when advance is called. The
    // sleep below gives an unwanted pull time to show.
    CWavFilePcmBackend backend(prefix, false);
    SCounter counter;
    IPcmOutput* output = backend.openOutput(22050, 2, SCounter::pull, &counter);
    ASSERT_NE(nullptr, output);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(0u, counter.frames.load()); // nothing without the test
    backend.advance(1000);
    // A small odd step after the large one shows that the file is not rounded up to a block and
    // that the ramp goes on across pulls.
    backend.advance(7);
    EXPECT_EQ(1007u, output->framesConsumed());
    // The output is closed before the file is read, so that the sizes in the header are final.
    delete output;
    const std::vector<unsigned char> file = bytesOf(prefix + "0.wav");
    // 1007 frames of 4 bytes are 4028, and with the 44-byte header 4072.
    ASSERT_EQ(44u + 1007 * 4, file.size());
    EXPECT_EQ(0, std::memcmp(file.data(), "RIFF", 4));
    EXPECT_EQ(36u + 1007 * 4, le32(file, 4));
    EXPECT_EQ(22050u, le32(file, 24));
    EXPECT_EQ(1007u * 4, le32(file, 40));
    for (size_t i = 0; i < 1007 * 2; ++i)
        ASSERT_EQ(static_cast<s16>(i), static_cast<s16>(file[44 + i * 2] | file[45 + i * 2] << 8)) << i;
    std::remove((prefix + "0.wav").c_str());
}

TEST(PcmSinks, TheManualSinkPullsExactlyWhatTheTestAdvances)
{
    CManualPcmBackend backend;
    SCounter counter;
    IPcmOutput* output = backend.openOutput(44100, 2, SCounter::pull, &counter);
    ASSERT_NE(nullptr, output);
    backend.advance(17);
    // A step of zero frames makes no callback at all, which is why the list below has two entries
    // and not three.
    backend.advance(0);
    backend.advance(100);
    EXPECT_EQ((std::vector<u32>{17, 100}), counter.pulls);
    EXPECT_EQ(117u, output->framesConsumed());
    const std::vector<s16> captured = backend.captured();
    // 117 stereo frames are 234 samples, numbered on from the first pull into the second.
    ASSERT_EQ(234u, captured.size());
    for (size_t i = 0; i < captured.size(); ++i)
        ASSERT_EQ(static_cast<s16>(i), captured[i]);
    EXPECT_FALSE(backend.deviceNames().empty());
    // The sink forgets an output that is deleted, so the later advance has no callback to reach.
    delete output;
    EXPECT_EQ(0u, backend.outputsOpen());
    backend.advance(10); // nothing open: nothing pulled
    EXPECT_EQ(2u, counter.pulls.size());
}

TEST(PcmSinks, SdlWritesThePulledBytesThroughItsDiskDriver)
{
    const std::string path = std::string(ULX_BINARY_DIR) + "/sdl-disk-" + std::to_string(getpid()) + ".raw";
    // SDL reads these variables when audio is opened, so they are set before openOutput. A delay
    // of 0 keeps the disk driver from waiting between writes.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    SCounter counter;
    IPcmOutput* output = sdlPcmBackend().openOutput(44100, 2, SCounter::pull, &counter);
    ASSERT_NE(nullptr, output);
    for (int i = 0; i < 2000 && counter.frames.load() < 44100; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Ends the pulling and closes the file. The frame total and the bytes on disk can be compared
    // only after this.
    delete output;
    // Later SDL outputs in this process then go to the dummy driver instead of this file.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const u64 pulled = counter.frames.load();
    ASSERT_GE(pulled, 44100u);
    const std::vector<unsigned char> file = bytesOf(path);
    // The disk driver writes bare samples without a header, so the file is exactly 4 bytes a
    // frame.
    ASSERT_EQ(pulled * 4, file.size());
    // At least 88200 samples come by, so the 16-bit ramp wraps here and the index is narrowed to
    // match.
    for (size_t i = 0; i < file.size() / 2; ++i)
        ASSERT_EQ(static_cast<s16>(i), static_cast<s16>(file[i * 2] | file[i * 2 + 1] << 8)) << i;
    std::remove(path.c_str());
}

} // namespace
} // namespace ulx::os
