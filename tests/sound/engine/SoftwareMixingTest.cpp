// The waveOut engine without an update thread over the manually clocked
// PCM output: each test updates (which mixes into every header the device
// handed back) and advances the output in turn, and reads what was mixed
// from a mixed-data receiver.
#include "sound/CSonavertSoftwareSoundEngine.h"
#include "sound/CSonavertWinMMSoundEngine.h"
#include "sound/IMixedDataReceiver.h"
#include "sound/ISoundSource.h"

#include "EngineTestSupport.h"
#include "../StreamTestSupport.h"
#include "platform/audio/CManualPcmBackend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

using namespace sonavert;
using namespace sonavert::test;
namespace os = ulx::os;

// Appends every mixed block to one long vector, so a frame index counts output frames since the
// start, or since a test last cleared samples. The block counter is not reset by such a clear.
class Collector : public IMixedDataReceiver
{
public:
    void receiveMixedData(const void* data, int byteCount, int sampleRate) override
    {
        rate = sampleRate;
        const auto* s = static_cast<const short*>(data);
        // The byte count covers 16-bit samples, hence the division by two. A block of 256 stereo
        // frames arrives as 1024 bytes and adds 512 samples.
        samples.insert(samples.end(), s, s + byteCount / 2);
        ++blocks;
    }
    std::vector<short> samples; // interleaved stereo
    int rate = 0;
    int blocks = 0;

    short left(size_t frame) const { return samples[frame * 2]; }
    short right(size_t frame) const { return samples[frame * 2 + 1]; }
    size_t frames() const { return samples.size() / 2; }
};

// Zero crossings upwards of one channel, over frames [from, to).
int risingCrossings(const std::vector<short>& s, size_t from, size_t to)
{
    int n = 0;
    // Looks at the left channel alone: samples are interleaved, so frame f is at f * 2. Callers
    // pass frame numbers, not sample indices.
    for (size_t f = from + 1; f < to; ++f)
        n += s[(f - 1) * 2] < 0 && s[f * 2] >= 0;
    return n;
}

class SoftwareMixing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The manual backend has to be in place before the engine is constructed, because the
        // engine opens its output then; the isDriverReady check depends on it.
        previous = os::setPcmBackend(&backend);
        stdoutOf([&] { engine = new CSonavertWinMMSoundEngine(nullptr, Logged); });
        ASSERT_TRUE(engine->isDriverReady());
        EXPECT_TRUE(engine->setMixedDataReceiver(&mixed));
    }
    void TearDown() override
    {
        // The engine goes first, while its backend is still installed and the receiver it was
        // given still exists. Console output is a process-wide switch, so it is turned off for the
        // tests that follow.
        stdoutOf([&] { engine->drop(); });
        sv_internal::setConsoleOutput(false);
        os::setPcmBackend(previous);
    }

    // A source of raw 16-bit frames: sample(frame, channel).
    ISoundSource* pcm(const char* name, int channels, int frames, int rate,
                      const std::function<int(int, int)>& sample)
    {
        // Growing the outer vector moves the inner ones without moving their sample storage, so
        // the data pointers of earlier sources stay valid when a test adds more.
        auto& block = blocks.emplace_back(static_cast<size_t>(frames) * channels);
        for (int f = 0; f < frames; ++f)
            for (int c = 0; c < channels; ++c)
                block[static_cast<size_t>(f) * channels + c] = static_cast<short>(sample(f, c));
        // The size is given in bytes, two for each sample, while the format counts frames.
        return engine->addPCMSource(block.data(), static_cast<int>(block.size() * 2), name,
                                    formatOf(channels, frames, rate), false);
    }

    // Updates and lets the device play what was queued, `turns` times: each
    // turn mixes 32 x 256 frames.
    void run(int turns)
    {
        // The update has to come first: it fills the headers that are done, and the advance then
        // plays all 32 of them and so frees them for the next turn. One turn is 8192 frames, about
        // 186 ms.
        for (int i = 0; i < turns; ++i) {
            engine->update();
            backend.advance(CSonavertWinMMSoundEngine::HeaderCount * 256);
        }
    }

    os::CManualPcmBackend backend;
    os::IPcmBackend* previous = nullptr;
    CSonavertWinMMSoundEngine* engine = nullptr;
    Collector mixed;
    std::vector<std::vector<short>> blocks;
};

TEST_F(SoftwareMixing, TheFirstUpdateFillsAndQueuesEveryHeader)
{
    EXPECT_STREQ("winMM", engine->driverName());
    EXPECT_EQ(44100, engine->outputRate());
    EXPECT_NE(nullptr, static_cast<void**>(engine->driverData())[2]);
    // Headers start out as done, which makes the first update treat them like ones the device has
    // handed back and fill all of them.
    for (int i = 0; i < CSonavertWinMMSoundEngine::HeaderCount; ++i)
        EXPECT_EQ(os::WHDR_DONE, engine->header(i).dwFlags);
    engine->update();
    EXPECT_EQ(32, mixed.blocks);
    for (int i = 0; i < CSonavertWinMMSoundEngine::HeaderCount; ++i)
        EXPECT_EQ(os::WHDR_PREPARED | os::WHDR_INQUEUE, os::waveHeaderFlags(&engine->header(i))) << i;
    engine->update(); // nothing was played: nothing to refill
    EXPECT_EQ(32, mixed.blocks);
    // 778 frames finish three headers and leave the fourth begun. A header in play still belongs
    // to the device, so just three more blocks are mixed.
    backend.advance(256 * 3 + 10);
    engine->update();
    EXPECT_EQ(35, mixed.blocks);
}

TEST_F(SoftwareMixing, WithoutActiveSoundsSilenceStillReachesDeviceAndReceiver)
{
    // The tone is never zero, so a paused sound rendered by mistake would show up in the samples.
    ISoundSource* source = pcm("tone", 1, 1000, 44100, [](int, int) { return 1000; });
    ISound* paused = engine->playSource2D(source, false, true, true, false);
    run(2);
    EXPECT_EQ(44100, mixed.rate);
    // Two turns of 32 blocks with 256 frames and two channels: 32768 samples. The same number must
    // reach the device, since an output left without data would stall or run dry.
    ASSERT_EQ(2u * 32 * 256 * 2, mixed.samples.size());
    for (short s : mixed.samples)
        ASSERT_EQ(0, s);
    const std::vector<short> played = backend.captured();
    EXPECT_EQ(2u * 32 * 256 * 2, played.size());
    for (short s : played)
        ASSERT_EQ(0, s);
    paused->drop();
}

TEST_F(SoftwareMixing, AtStepOneTheOutputIsTheInputLessItsLastTwoFrames)
{
    // DUMB holds back the last two frames it was given: a looped 1000-frame
    // sound repeats every 998 frames, continuing inside the block where its
    // data ends.
    ISoundSource* looped = pcm("looped", 2, 1000, 44100, [](int f, int c) { return (f + 1) * (c ? -10 : 10); });
    ISound* sound = engine->playSource2D(looped, true, false, true, false);
    run(1);
    ASSERT_GE(mixed.frames(), 5000u);
    // Frame 997 holds 9980 and frame 998 is 10 again. Since 998 is no multiple of 256, the
    // restarts fall at different places inside the blocks.
    for (size_t f = 0; f < 5000; ++f) {
        ASSERT_EQ(static_cast<short>((f % 998 + 1) * 10), mixed.left(f)) << f;
        ASSERT_EQ(static_cast<short>((f % 998 + 1) * -10), mixed.right(f)) << f;
    }
    sound->drop();
}

TEST_F(SoftwareMixing, AShortLoopRestartsOncePerBlockAndLeavesTheRestSilent)
{
    // 100 frames play as 98; a block of 256 holds the end of one pass and
    // one more pass, and the rest of the block is silence.
    ISoundSource* looped = pcm("short", 1, 100, 44100, [](int f, int) { return f + 1; });
    ISound* sound = engine->playSource2D(looped, true, false, true, false);
    run(1);
    // Two passes of 98 make 196 frames, so the last 60 of the first block are silent. A second
    // restart within the block would put a 1 at frame 196.
    for (size_t f = 0; f < 256; ++f)
        ASSERT_EQ(f < 196 ? static_cast<short>(f % 98 + 1) : 0, mixed.left(f)) << f;
    // The next block starts at the pass's end: it restarts at once.
    for (size_t f = 256; f < 256 + 98; ++f)
        ASSERT_EQ(static_cast<short>(f - 256 + 1), mixed.left(f)) << f;
    // Restarting at the top of the block uses up its one restart, so this block holds a single
    // pass and is silent from its frame 98 on.
    EXPECT_EQ(0, mixed.left(256 + 98));
    EXPECT_FALSE(sound->isFinished());
    sound->drop();
}

TEST_F(SoftwareMixing, APausedSoundIsNotRenderedAndAQuietOneAdvances)
{
    // The remainder keeps the ramp within 16 bits. Its value is also the frame number at the
    // start, which shows below where playback resumes.
    ISoundSource* source = pcm("ramp", 1, 44100, 44100, [](int f, int) { return f % 30000; });
    ISound* paused = engine->playSource2D(source, false, false, true, false);
    ISound* quiet = engine->playSource2D(source, false, false, true, false);
    quiet->setVolume(0.0f);
    paused->setPaused(true);
    run(1);
    for (short s : mixed.samples)
        ASSERT_EQ(0, s);
    EXPECT_EQ(0, paused->getPlayPosition());
    // The volume of 0 silences the sound but does not stop its clock: 8192 frames at 44100 Hz are
    // 185 ms in whole milliseconds.
    EXPECT_EQ(32 * 256 * 1000 / 44100, quiet->getPlayPosition());
    paused->setPaused(false);
    // With the quiet sound stopped, only the resumed one is in the next blocks. Its position may
    // not have moved while it was paused, so they start with 0 and 1.
    quiet->stop();
    run(1);
    // The paused sound goes on from its first frame.
    EXPECT_EQ(0, mixed.left(32 * 256));
    EXPECT_EQ(1, mixed.left(32 * 256 + 1));
    paused->drop();
    quiet->drop();
}

TEST_F(SoftwareMixing, SpeedIsClampedAndRaisesThePitch)
{
    const double frequency = 441.0;
    // The source runs at half the output rate, so at speed 1 the mixer advances half a source
    // frame for each output frame. Pitch is right only if it takes that ratio into account.
    ISoundSource* sine = pcm("sine", 1, 22050 * 2, 22050, [&](int f, int) {
        return static_cast<int>(std::lround(20000.0 * std::sin(2 * M_PI * frequency * f / 22050.0)));
    });
    ISound* normal = engine->playSource2D(sine, true, false, true, false);
    EXPECT_FLOAT_EQ(1.0f, normal->getSpeed());
    // Out of range values are accepted and pulled to the nearest limit, 5 or 0.01, so the call
    // still returns true. Zero thus never halts a sound.
    EXPECT_TRUE(normal->setSpeed(10.0f));
    EXPECT_FLOAT_EQ(5.0f, normal->getSpeed());
    EXPECT_TRUE(normal->setSpeed(0.0f));
    EXPECT_FLOAT_EQ(0.01f, normal->getSpeed());
    EXPECT_TRUE(normal->setSpeed(1.0f));
    run(6); // 1.1 s
    // 441 Hz for one second of output: 441 rising crossings.
    EXPECT_NEAR(441, risingCrossings(mixed.samples, 1000, 1000 + 44100), 1);
    normal->setSpeed(2.0f);
    // Skipping 1000 frames starts the count clear of the speed change. The sound loops once during
    // these turns, which the tolerance of one crossing allows for.
    const size_t from = mixed.frames() + 1000;
    run(6);
    EXPECT_NEAR(882, risingCrossings(mixed.samples, from, from + 44100), 1);
    normal->stop();
    EXPECT_FALSE(normal->setSpeed(1.0f)); // released
    normal->drop();
}

TEST_F(SoftwareMixing, PlayPositionsCountSourceTime)
{
    struct SCase
    {
        int rate;
    };
    // One rate below the output's and one above. The expected milliseconds are the same for both,
    // so a position counted in output frames or at the wrong rate fails.
    for (const SCase c : {SCase{22050}, SCase{48000}}) {
        SCOPED_TRACE(c.rate);
        const std::string name = "r" + std::to_string(c.rate);
        ISoundSource* source = pcm(name.c_str(), 1, c.rate * 3, c.rate, [](int f, int) { return f & 0x3FF; });
        ISound* sound = engine->playSource2D(source, false, true, true, false);
        EXPECT_EQ(0, sound->getPlayPosition());
        EXPECT_TRUE(sound->setPlayPosition(1500));
        EXPECT_EQ(1500, sound->getPlayPosition());
        // The source lasts three seconds, so the request ends up at 3000 ms and still reports
        // success.
        EXPECT_TRUE(sound->setPlayPosition(99999)); // at most the end
        EXPECT_EQ(3000, sound->getPlayPosition());
        EXPECT_TRUE(sound->setPlayPosition(1000));
        sound->setPaused(false);
        run(1); // 8192 output frames: 186 ms
        // Playback starts at the 1000 ms set before, and 8192 output frames add 185: the position
        // is 1185.
        EXPECT_EQ(1000 + 32 * 256 * 1000 / 44100, sound->getPlayPosition());
        sound->stop();
        EXPECT_EQ(-1, sound->getPlayPosition());
        EXPECT_FALSE(sound->setPlayPosition(0));
        sound->drop();
        // Gives the engine an update with the stopped sound before the next rate adds its own.
        run(1);
    }
}

TEST_F(SoftwareMixing, LoudSumsAndVolumesAboveOneSaturateInsteadOfWrapping)
{
    // Both channels are near full scale with opposite signs, so the upper and the lower limit are
    // tested together. Two such sounds sum to 60000, which would wrap to -5536 in 16 bits.
    ISoundSource* full = pcm("full", 2, 44100, 44100, [](int, int c) { return c ? -30000 : 30000; });
    ISound* a = engine->playSource2D(full, true, false, true, false);
    ISound* b = engine->playSource2D(full, true, false, true, false);
    run(1);
    EXPECT_EQ(32767, mixed.left(100));
    EXPECT_EQ(-32768, mixed.right(100));
    b->stop();
    a->setVolume(2.0f);
    // Clearing makes frame 100 belong to the new turn. The stopped sound is out of the mix, so
    // 60000 now comes from the volume alone, and further down from the master volume.
    mixed.samples.clear();
    run(1);
    EXPECT_EQ(32767, mixed.left(100));
    EXPECT_EQ(-32768, mixed.right(100));
    a->setVolume(1.0f);
    engine->setMasterVolume(2.0f);
    mixed.samples.clear();
    run(1);
    EXPECT_EQ(32767, mixed.left(100));
    EXPECT_EQ(-32768, mixed.right(100));
    a->drop();
    b->drop();
}

TEST_F(SoftwareMixing, PanSilencesTheOtherSideFromATenthOn)
{
    ISoundSource* full = pcm("flat", 1, 44100, 44100, [](int, int) { return 10000; });
    ISound* sound = engine->playSource2D(full, true, false, true, false);
    // The side away from the pan loses ten times the pan value: 10000 x (1 - 0.05 x 10) = 5000.
    // From 0.1 on nothing is left of it, and the other side keeps its full level.
    sound->setPan(0.05f);
    run(1);
    EXPECT_EQ(10000, mixed.left(100));
    EXPECT_EQ(5000, mixed.right(100));
    sound->setPan(-0.2f);
    mixed.samples.clear();
    run(1);
    EXPECT_EQ(0, mixed.left(100));
    EXPECT_EQ(10000, mixed.right(100));
    sound->drop();
}

TEST_F(SoftwareMixing, LinearRollOffFarBeyondTheMaximumIsSilent)
{
    CSonavertWinMMSoundEngine* linear = nullptr;
    // Roll-off is chosen by an option when an engine is constructed, so the fixture's engine
    // cannot serve here. That one is not updated in this test, so the two never take turns on the
    // output.
    stdoutOf([&] { linear = new CSonavertWinMMSoundEngine(nullptr, SEO_LINEAR_ROLLOFF | Logged); });
    Collector far;
    linear->setMixedDataReceiver(&far);
    std::vector<short> block(44100, 20000);
    ISoundSource* source =
        linear->addPCMSource(block.data(), 44100 * 2, "far", formatOf(1, 44100, 44100), false);
    // The distances are set on the source before the sound is played, so that the new sound starts
    // out with them.
    source->setDefaultMinDistance(1.0f);
    source->setDefaultMaxDistance(10.0f);
    ISound* sound = linear->playSource3D(source, {1000, 0, 0}, true, false, true, false);
    linear->update();
    ASSERT_FALSE(far.samples.empty());
    // The linear formula goes below zero at this distance. Mixed as it is, such a volume would
    // turn the wave upside down and make it loud, so silence shows that it counts as zero.
    for (short s : far.samples)
        ASSERT_EQ(0, s);
    EXPECT_FALSE(sound->isFinished()); // it plays on, unheard
    sound->drop();
    stdoutOf([&] { linear->drop(); });
}

TEST_F(SoftwareMixing, SourcesAtRatesThatGiveNoUsableStepEnd)
{
    struct SCase
    {
        int rate;
        float speed;
    };
    // One step is about 0.0000002 source frames per output frame, the others are about 48700 and
    // 243000, far more than the 1000 frames there are. All three sounds loop and must end
    // nevertheless, or they would stay in the engine for good.
    for (const SCase c : {SCase{1, 0.01f}, SCase{0x7FFFFFFF, 5.0f}, SCase{0x7FFFFFFF, 1.0f}}) {
        SCOPED_TRACE(c.rate);
        // Two cases share a rate, so the speed is part of the name to keep the sources apart.
        const std::string name = "hostile" + std::to_string(c.rate) + "-" + std::to_string(c.speed);
        ISoundSource* source = pcm(name.c_str(), 1, 1000, c.rate, [](int f, int) { return f; });
        ISound* sound = engine->playSource2D(source, true, false, true, false);
        sound->setSpeed(c.speed);
        run(2);
        EXPECT_TRUE(sound->isFinished());
        sound->drop();
    }
}

TEST(WaveOutErrors, EachCodeIsLoggedWithItsDetail)
{
    struct SCase
    {
        unsigned code;
        std::string detail;
    };
    // A code without a text of its own is written as its number, as the last two cases show. The
    // return value says whether the code was an error, so a caller can test and log in one step.
    const SCase cases[] = {
        {2, "Specified device identifier is out of range."},
        {4, "Specified resource is already allocated."},
        {5, "Specified device handle is invalid."},
        {6, "No device driver is present."},
        {7, "Unable to allocate or lock memory."},
        {32, "Attempted to open with an unsupported waveform-audio format."},
        {34, "The data block hasn't been prepared."},
        {35, "The device is synchronous but waveOutOpen was called without using the WAVE_ALLOWSYNC flag."},
        {33, "33"},
        {1, "1"},
    };
    for (const SCase& c : cases) {
        bool failed = false;
        EXPECT_EQ("text: " + c.detail + "\n", logOf([&] { failed = logWaveOutError(c.code, "text"); }));
        EXPECT_TRUE(failed);
    }
    // Zero means success: nothing is logged and the result is false.
    EXPECT_EQ("", logOf([&] { EXPECT_FALSE(logWaveOutError(0, "text")); }));
}

} // namespace
