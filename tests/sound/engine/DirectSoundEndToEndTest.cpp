// The player's default driver in real time: createSoundEngine with
// ESD_AUTO over the DirectSound layer on SDL's disk driver, a buffered
// tone and a streamed Ogg landing in the disk file with pitch and length.
#include "sound/ESoundDriver.h"
#include "sound/ISound.h"
#include "sound/ISoundEngine.h"
#include "sound/sonavert.h"

#include "platform/audio/IPcmOutput.h"
#include "platform/dsound/ulxDirectSound.h"

#include "tests/support/sound/WavWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace sonavert {
namespace {

// Left channel of the disk driver's 16-bit stereo file.
std::vector<short> leftOf(const std::string& path)
{
    // A missing or empty file leaves the byte vector empty, so the result is empty too and the
    // length checks of the caller fail instead of this helper.
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<short> left;
    // One frame is four bytes, left sample first and low byte first: 34 12 gives 0x1234. Requiring
    // i + 3 to be in range drops an incomplete frame at the end of the file.
    for (size_t i = 0; i + 3 < bytes.size(); i += 4)
        left.push_back(static_cast<short>(bytes[i] | bytes[i + 1] << 8));
    return left;
}

// First and one past the last frame louder than the threshold.
std::pair<size_t, size_t> audibleSpan(const std::vector<short>& s, int threshold = 2000)
{
    // Starting with first at the size and last at 0 makes a silent recording come back with first
    // not below last, which the ASSERT_LT after each call catches.
    size_t first = s.size();
    size_t last = 0;
    for (size_t i = 0; i < s.size(); ++i)
        if (std::abs(s[i]) > threshold) {
            first = std::min(first, i);
            last = i + 1;
        }
    return {first, last};
}

// A sine rises through zero once per period, so over one second this count is its frequency. The
// scan starts at from + 1 because each step looks at the frame before.
int risingCrossings(const std::vector<short>& s, size_t from, size_t to)
{
    int n = 0;
    for (size_t f = from + 1; f < to; ++f)
        n += s[f - 1] < 0 && s[f] >= 0;
    return n;
}

// Returns void and hands the samples back through left because the ASSERT macros leave the
// function with a plain return.
void playToTheEnd(const std::string& file, EStreamMode mode, const std::string& disk, std::vector<short>& left)
{
    // Both variables have to be set before the engine is created, since SDL reads them when the
    // audio output is started.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", disk.c_str(), 1);
    ulx::os::IPcmBackend* previous = ulx::os::setPcmBackend(&ulx::os::sdlPcmBackend());
    ulx::os::registerDirectSoundModule();
    ISoundEngine* engine = createSoundEngine(ESD_AUTO, 0x3D, nullptr, "1.5.0");
    ASSERT_NE(nullptr, engine);
    EXPECT_STREQ("DirectSound8", engine->driverName());
    ISound* sound = engine->playFile2D(file.c_str(), false, false, true, mode, false);
    ASSERT_NE(nullptr, sound);
    // Waits at most 400 x 10 ms = 4 s, ample for one second of sound played in real time. A sound
    // that never ends fails the check below rather than hanging the test.
    for (int i = 0; i < 400 && !sound->isFinished(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(sound->isFinished());
    // Leaves time for sound that is still on its way to the output to land in the file before the
    // engine goes.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    sound->drop();
    engine->drop();
    ulx::os::unregisterDirectSoundModule();
    ulx::os::setPcmBackend(previous);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The file is read only after the engine is dropped and the backend swapped back, when
    // playback no longer adds to it.
    left = leftOf(disk);
    std::remove(disk.c_str());
}

TEST(DirectSoundEndToEnd, ABufferedToneAndAStreamedOggReachTheDiskFile)
{
    const std::string base = std::string(ULX_BINARY_DIR) + "/ds8-e2e-" + std::to_string(getpid());
    const std::string wav = base + ".wav";
    // One second of a 440 Hz sine with peak 16000, far above the threshold of 2000 that separates
    // tone from silence.
    ASSERT_TRUE(test::writeWav(wav, {1, 16, 44100, 44100}, [](long long f, int) {
        return static_cast<int>(std::lround(16000.0 * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(f) / 44100.0)));
    }));
    std::vector<short> left;
    playToTheEnd(wav, ESM_NO_STREAM, base + "-a.raw", left);
    auto [first, last] = audibleSpan(left);
    ASSERT_LT(first, last);
    // The sine passes 2000 about two frames after it starts, so the span loses only a few frames
    // at its ends. The tolerance of 441 frames is 10 ms.
    EXPECT_NEAR(44100.0, static_cast<double>(last - first), 441.0);
    EXPECT_NEAR(440, risingCrossings(left, first, last), 3);

    const std::string ogg = base + ".ogg";
    // Without a working ffmpeg only the streamed half is skipped, as the buffered tone has been
    // checked by now. The WAV is removed first because GTEST_SKIP leaves the function.
    if (std::system(("ffmpeg -v error -y -i '" + wav + "' -c:a libvorbis -q:a 6 '" + ogg + "'").c_str()) != 0) {
        std::remove(wav.c_str());
        GTEST_SKIP() << "ffmpeg could not write an Ogg";
    }
    // The same tone through the streaming path, with a disk file of its own; left is overwritten.
    // The limits stay the same, so lossy coding may alter the samples but not the length or pitch.
    playToTheEnd(ogg, ESM_STREAM, base + "-b.raw", left);
    std::tie(first, last) = audibleSpan(left);
    ASSERT_LT(first, last);
    EXPECT_NEAR(44100.0, static_cast<double>(last - first), 441.0);
    EXPECT_NEAR(440, risingCrossings(left, first, last), 3);
    std::remove(wav.c_str());
    std::remove(ogg.c_str());
}

} // namespace
} // namespace sonavert
