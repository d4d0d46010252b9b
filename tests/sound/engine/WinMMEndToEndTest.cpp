// The waveOut engine made by createSoundEngine, without an update thread,
// over the WAV-file sink driven by the test: a generated tone, then a
// generated tracker module, into out.wav at 44100 Hz.
#include "sound/ISound.h"
#include "sound/sonavert.h"

#include "EngineTestSupport.h"
#include "platform/audio/CWavFilePcmBackend.h"
#include "support/ScratchFolder.h"
#include "support/sound/TrackerModules.h"
#include "support/sound/WavWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

using namespace sonavert;
using namespace sonavert::test;

// Plays a tone and a tracker module through an engine from the real factory and inspects the WAV
// file that its output backend writes. The backend is installed before the engine is made; then
// update and advance alternate, as nothing else moves the playback, and the engine is dropped
// before the file is read back here. Reading skips 44 header bytes and joins little-endian pairs,
// so 0x34 0x12 becomes 0x1234, and a lone last byte is ignored.
std::vector<short> samplesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<short> s;
    for (size_t i = 44; i + 1 < b.size(); i += 2)
        s.push_back(static_cast<short>(b[i] | b[i + 1] << 8));
    return s;
}

TEST(WinMMEndToEnd, AToneAndAModulePlayIntoTheFileAtTheirPitchAndLength)
{
    const auto folder = ulx::test::scratchFolder();
    const std::string tone = (folder / "tone.wav").string();
    ASSERT_TRUE(writeWav(tone, {1, 16, 22050, 22050}, [](long long f, int) {
        return static_cast<int>(std::lround(16000.0 * std::sin(2 * M_PI * 440.0 * f / 22050.0)));
    }));
    const std::string module = (folder / "song.xm").string();
    {
        const auto bytes = writeTrackerModule({ETrackerFormat::XM, 3, 150, -1});
        // The temporary stream closes at the end of this statement, so the module is complete on
        // disk before the engine opens it.
        std::ofstream(module, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                       static_cast<std::streamsize>(bytes.size()));
    }
    const std::string prefix = (folder / "out").string();
    ulx::os::CWavFilePcmBackend backend(prefix, false);
    // Must come before createSoundEngine, so that the engine opens its output on this backend. The
    // old one is put back only after the engine has gone.
    ulx::os::IPcmBackend* previous = ulx::os::setPcmBackend(&backend);

    ISoundEngine* engine = nullptr;
    stdoutOf([&] { engine = createSoundEngine(ESD_WINMM, Logged, nullptr, "1.5.0"); });
    ASSERT_NE(nullptr, engine);
    EXPECT_STREQ("winMM", engine->driverName());
    auto playToEnd = [&](const std::string& name) {
        ISound* sound = engine->playFile2D(name.c_str(), false, false, true, ESM_AUTO, false);
        EXPECT_NE(nullptr, sound) << name;
        if (!sound)
            return;
        // The turn limit keeps a sound that never finishes from hanging the test; it then fails
        // the check after the loop.
        for (int turn = 0; turn < 400 && !sound->isFinished(); ++turn) {
            engine->update();
            backend.advance(32 * 256);
        }
        EXPECT_TRUE(sound->isFinished()) << name;
        sound->drop();
    };
    playToEnd(tone);
    engine->update();
    backend.advance(32 * 256); // what was queued behind the tone
    playToEnd(module);
    for (int i = 0; i < 2; ++i) {
        engine->update();
        backend.advance(32 * 256);
    }
    stdoutOf([&] { engine->drop(); });
    ulx::os::setPcmBackend(previous);

    const std::string out = prefix + "0.wav";
    const std::vector<short> s = samplesOf(out);
    // The output is stereo, so two samples make a frame.
    const size_t frames = s.size() / 2;
    const double songSeconds = trackerSongSeconds({ETrackerFormat::XM, 3, 150, -1});
    EXPECT_GE(frames, static_cast<size_t>(44100 * (1.0 + songSeconds)));
    // 440 Hz in the first second: rising zero crossings of the left side.
    int crossings = 0;
    // Covers 39690 frames, 0.9 seconds, from a little after the start: 440 x 0.9 is 396 crossings,
    // with 2 allowed for the edges. A wrong resampling from 22050 Hz would shift the count.
    for (size_t f = 1000; f < 1000 + 44100 * 9 / 10; ++f)
        crossings += s[(f - 1) * 2] < 0 && s[f * 2] >= 0;
    EXPECT_NEAR(396, crossings, 2);
    // The module follows the tone: sound after the tone's second.
    int loud = 0;
    // Starts two advances of 8192 frames after the tone's second, so that the tone's tail is not
    // taken for the module.
    for (size_t f = 44100 + 8192 * 2; f < frames && f < 44100 * 3; ++f)
        loud += std::abs(s[f * 2]) > 100;
    EXPECT_GT(loud, 1000);

    FILE* probe = popen(("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + out + "' 2>/dev/null").c_str(), "r");
    ASSERT_NE(nullptr, probe);
    char text[64] = {};
    const bool read = std::fgets(text, sizeof text, probe) != nullptr;
    // Closed before the skip below, so the child process is waited for on either path.
    const int status = pclose(probe);
    if (!read || status != 0)
        GTEST_SKIP() << "ffprobe did not run";
    EXPECT_NEAR(static_cast<double>(frames) / 44100.0, std::atof(text), 0.001);
}

} // namespace
