// The file's sound through the WAV-file backend, measured with sox. These
// run in real time: the backend plays at the pace of a device.
#include "StreamTestSupport.h"

#include "platform/audio/CWavFilePcmBackend.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <thread>
#include <unistd.h>

namespace ulx::video::streamtest {
namespace {

// sox's "stat" figures of a span of a WAV file (the whole file without a
// duration).
std::map<std::string, double> soxStat(const std::string& file, double start = 0, double duration = 0)
{
    std::string command = "sox '" + file + "' -n";
    if (duration > 0)
        command += " trim " + std::to_string(start) + " " + std::to_string(duration);
    command += " stat 2>&1";
    std::map<std::string, double> figures;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return figures;
    char line[256];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text(line);
        const size_t colon = text.find(':');
        if (colon == std::string::npos)
            continue;
        std::string key = text.substr(0, colon);
        while (!key.empty() && key.back() == ' ')
            key.pop_back();
        figures[key] = std::atof(text.c_str() + colon + 1);
    }
    pclose(pipe);
    return figures;
}

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

class StreamAudioTest : public StreamTest
{
protected:
    void SetUp() override
    {
        StreamTest::SetUp();
        if (IsSkipped())
            return;
        if (std::system("command -v sox >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "sox is not installed";
        previousBackend = os::setPcmBackend(&backend);
    }

    void TearDown() override
    {
        if (stream) {
            stream->releaseReference();
            stream = nullptr;
        }
        os::setPcmBackend(previousBackend);
        for (const std::string& name : backend.fileNames())
            std::remove(name.c_str());
        StreamTest::TearDown();
    }

    void expectTone(const std::string& file, double start, double duration)
    {
        auto stat = soxStat(file, start, duration);
        EXPECT_NEAR(stat["Rough   frequency"], 440, 15) << file << " from " << start;
        EXPECT_GT(stat["Maximum amplitude"], 0.05) << file << " from " << start;
    }

    void expectSilence(const std::string& file, double start, double duration)
    {
        auto stat = soxStat(file, start, duration);
        EXPECT_LT(stat["Maximum amplitude"], 0.001) << file << " from " << start;
    }

    CNullDriver driver{nullptr, core::size2du(64, 64)};
    os::CWavFilePcmBackend backend{std::string(ULX_BINARY_DIR) + "/stream-audio-" + std::to_string(getpid()) + "-"};
    os::IPcmBackend* previousBackend = nullptr;
};

TEST_F(StreamAudioTest, ToneClipPlayedForOneSecondLeavesOneSecondOfItsTone)
{
    ASSERT_NE(open(driver, "tone.avi"), nullptr);
    ASSERT_TRUE(stream->play(false));
    sleepMs(1000);
    stream->stop();
    ASSERT_EQ(backend.fileNames().size(), 1u);
    const std::string wav = backend.fileNames()[0];
    // The sleep may overrun on a busy machine, never fall short.
    const double length = soxStat(wav)["Length (seconds)"];
    EXPECT_GE(length, 0.95);
    EXPECT_LT(length, 1.5);
    expectTone(wav, 0.1, 0.8);
}

TEST_F(StreamAudioTest, PausedSpanIsSilentAndPlayResumesTheSound)
{
    ASSERT_NE(open(driver, "tone.avi"), nullptr);
    ASSERT_TRUE(stream->play(false));
    sleepMs(500);
    advance(500);
    stream->pause();
    sleepMs(500);
    ASSERT_TRUE(stream->play(false));  // reopens: a second output
    sleepMs(500);
    stream->stop();
    ASSERT_EQ(backend.fileNames().size(), 2u);
    const std::string first = backend.fileNames()[0];
    const std::string second = backend.fileNames()[1];
    // The pause came at least 0.5 s before the first output closed.
    const double firstLength = soxStat(first)["Length (seconds)"];
    ASSERT_GE(firstLength, 0.95);
    expectTone(first, 0.1, 0.3);
    expectSilence(first, firstLength - 0.4, 0.35);
    expectTone(second, 0.1, 0.3);
}

TEST_F(StreamAudioTest, FileThatFailsToOpenLeavesNoSoundRunning)
{
    // The audio-only file has no video: the open fails after the file was
    // read, and nothing of it may go on playing.
    ASSERT_NE(open(driver, "audio_only.wav"), nullptr);
    EXPECT_FALSE(stream->play(false));
    sleepMs(300);
    stream->releaseReference();
    stream = nullptr;
    for (const std::string& name : backend.fileNames()) {
        const auto stat = soxStat(name);
        EXPECT_LT(stat.at("Length (seconds)"), 0.1) << "closed at once";
        EXPECT_LT(stat.at("Maximum amplitude"), 0.001);
    }
}

TEST_F(StreamAudioTest, WithoutADeviceTheVideoPlaysSilently)
{
    backend.setRefusing(true);
    ASSERT_NE(open(driver, "tone.avi"), nullptr);
    ASSERT_TRUE(stream->play(false));
    advance(300);
    stream->update();
    EXPECT_EQ(offFrame(stream->texture(), 3, 32, 16, 32, [](u32 c) { return colorA8R8G8B8ToA1R5G5B5(c); }), 0);
    EXPECT_TRUE(backend.fileNames().empty());
}

} // namespace
} // namespace ulx::video::streamtest
