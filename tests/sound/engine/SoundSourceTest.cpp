// Sources through the recording driver: when a source is decoded whole and
// when streamed, what the sizes from files may do to that decision, the
// defaults, sources over memory and raw frames, and files that are missing.
#include "sound/CSonavertBufferedSamples.h"
#include "sound/ISoundSource.h"

#include "EngineTestSupport.h"
#include "support/ScratchFolder.h"
#include "support/sound/RecordingSoundEngine.h"
#include "support/sound/WavWriter.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using namespace sonavert;
using namespace sonavert::test;

// Puts sources through a recording sound engine and checks which way their audio takes: decoded
// whole into a block that getSampleData returns, or streamed, where it returns null. The fixture
// gives each test a fresh engine and scratch folder; the tests add sources from files, memory
// blocks or raw frames, then read back mode, format and printed text. Where mode and threshold
// matter, they are set before the play that settles the decision. The prefix below is followed by
// the source's name and a newline.
const std::string Forcing = "No streaming was specified, but forcing to play sound streamed (See "
                            "ISoundSource::setForcedStreamingThreshold): ";

class SoundSources : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = ulx::test::scratchFolder();
        // Made and dropped inside stdoutOf, so that the engine's own start and end text stays out
        // of the logs the tests compare.
        stdoutOf([&] { engine = new RecordingSoundEngine(Logged); });
    }
    void TearDown() override
    {
        stdoutOf([&] { engine->drop(); });
        sv_internal::setConsoleOutput(false);
    }

    std::string file(const std::string& name, const SWavSpec& spec)
    {
        const std::string path = (folder / name).string();
        // The values tell frame and channel apart and stay below 20000, so they fit 16 bits: frame
        // 1 holds 7 on the left and 8 on the right.
        EXPECT_TRUE(writeWav(path, spec, [](long long f, int c) { return static_cast<int>((f * 7 + c) % 20000); }));
        return path;
    }

    // Registers a loader for names containing the extension.
    FakeLoader* loaderFor(const char* extension, SStreamFormat format, long long delivered = -1)
    {
        auto* loader = new FakeLoader(extension, format);
        loader->delivered = delivered;
        engine->registerStreamLoader(loader);
        // The registration keeps the loader alive, so the returned pointer is borrowed from the
        // engine and must not be dropped by the caller.
        loader->drop();
        return loader;
    }

    std::filesystem::path folder;
    RecordingSoundEngine* engine = nullptr;
};

TEST_F(SoundSources, TheStreamModeFollowsSizeModeAndThreshold)
{
    struct SCase
    {
        const char* name;
        SWavSpec spec;
        EStreamMode mode;
        int threshold;
        EStreamMode expected;
        bool forcingMessage;
    };
    // Both limits are inclusive. In ESM_AUTO, 128000 frames of 4 bytes (512000 bytes) are decoded
    // whole and one frame more is streamed. With ESM_NO_STREAM, 2000000 bytes stay whole at a
    // threshold of 2000000, while 2000001 are streamed with a message; a threshold of 0 lifts that
    // limit for the same size.
    const SCase cases[] = {
        {"whole.wav", {2, 16, 44100, 128000}, ESM_AUTO, 2000000, ESM_NO_STREAM, false},
        {"streamed.wav", {2, 16, 44100, 128001}, ESM_AUTO, 2000000, ESM_STREAM, false},
        {"over.wav", {1, 8, 44100, 2000001}, ESM_NO_STREAM, 2000000, ESM_STREAM, true},
        {"at.wav", {1, 8, 44100, 2000000}, ESM_NO_STREAM, 2000000, ESM_NO_STREAM, false},
        {"any.wav", {1, 8, 44100, 2000001}, ESM_NO_STREAM, 0, ESM_NO_STREAM, false},
        {"asked.wav", {1, 8, 8000, 100}, ESM_STREAM, 2000000, ESM_STREAM, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = file(c.name, c.spec);
        ISoundSource* source = engine->addFileSource(path.c_str(), c.mode, false);
        ASSERT_NE(nullptr, source);
        source->setForcedStreamingThreshold(c.threshold);
        ISound* sound = nullptr;
        // An empty log is checked too: the message belongs to an overridden ESM_NO_STREAM, not to
        // streaming that was asked for or chosen in ESM_AUTO.
        const std::string log =
            stdoutOf([&] { sound = engine->playSource2D(source, false, false, true, false); });
        ASSERT_NE(nullptr, sound);
        EXPECT_EQ(c.forcingMessage ? Forcing + path + "\n" : "", log);
        // Playing replaces ESM_AUTO with the mode decided on, so the getter no longer returns what
        // was passed in.
        EXPECT_EQ(c.expected, source->getStreamMode());
        EXPECT_EQ(c.expected == ESM_STREAM, engine->lastRecord()->streamed);
        EXPECT_EQ(c.expected == ESM_STREAM, source->getSampleData() == nullptr);
        EXPECT_EQ(c.spec.frames, source->getFormat().frameCount);
        sound->drop();
    }
}

TEST_F(SoundSources, DecodedSamplesAreTheFileFramesAndAreReused)
{
    const SWavSpec spec{2, 16, 22050, 1000};
    const std::string path = file("frames.wav", spec);
    ISoundSource* source = engine->addFileSource(path.c_str(), ESM_AUTO, true);
    // Preloaded: decoded without a sound.
    EXPECT_TRUE(engine->records().empty());
    const auto* frames = static_cast<const int16_t*>(source->getSampleData());
    ASSERT_NE(nullptr, frames);
    // First, second and last frame, with the channels interleaved: frame 999 on the right is
    // element 1999 and holds 6994.
    for (int f : {0, 1, 999})
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ((f * 7 + c) % 20000, frames[f * 2 + c]);
    ISound* a = engine->playSource2D(source, false, false, true, false);
    // The same address shows that the play used the preloaded block instead of decoding again.
    EXPECT_EQ(frames, source->getSampleData());
    // Reloading happens while the first sound is still held. From here on the old frames pointer
    // may be stale, so only the presence of a block is checked, not its address.
    source->forceReload();
    ISound* b = engine->playSource2D(source, false, false, true, false);
    EXPECT_NE(nullptr, source->getSampleData());
    a->drop();
    b->drop();

    // A streamed source is not decoded by a preload.
    const std::string streamed = file("streamed.wav", spec);
    // At 1000 frames this file is small enough to be decoded whole in ESM_AUTO; the explicit
    // ESM_STREAM takes precedence over both size and preload.
    ISoundSource* s = engine->addFileSource(streamed.c_str(), ESM_STREAM, true);
    EXPECT_EQ(s, engine->findSource(streamed.c_str(), false));
    EXPECT_EQ(nullptr, s->getSampleData());
}

TEST_F(SoundSources, FrameCountsFromStreamsAreTakenWithoutOverflow)
{
    struct SCase
    {
        const char* name;
        SStreamFormat format;
        long long delivered;
        EStreamMode mode;
        int threshold;
        EStreamMode expected;
        bool forcingMessage;
        int framesAfter;
    };
    const int Huge = 600000000; // x 4 bytes is beyond an int
    // An unknown length (-1) or a byte size beyond an int is streamed even with ESM_NO_STREAM and
    // a threshold of 0. Huge x 4 is 2400000000, which would wrap to -1894967296 in 32 bits and
    // pass as small. A stream that claims 1000 frames but delivers 600 ends with a count of 600.
    // Zero channels make a frame of zero bytes, which must not upset the size calculation.
    const SCase cases[] = {
        {"a.unknown", formatOf(2, -1, 44100), 100, ESM_AUTO, 2000000, ESM_STREAM, false, -1},
        {"b.unknown", formatOf(2, -1, 44100), 100, ESM_NO_STREAM, 0, ESM_STREAM, true, -1},
        {"c.huge", formatOf(2, Huge, 44100), 0, ESM_AUTO, 2000000, ESM_STREAM, false, Huge},
        {"d.huge", formatOf(2, Huge, 44100), 0, ESM_NO_STREAM, 0, ESM_STREAM, true, Huge},
        {"e.max", formatOf(2, INT_MAX, 44100), 0, ESM_NO_STREAM, 2000000, ESM_STREAM, true, INT_MAX},
        {"f.short", formatOf(2, 1000, 44100), 600, ESM_AUTO, 2000000, ESM_NO_STREAM, false, 600},
        {"g.silent", formatOf(0, 1000, 44100), -1, ESM_AUTO, 2000000, ESM_NO_STREAM, false, 1000},
    };
    loaderFor(".unknown", formatOf(2, -1, 44100), 100);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const char* extension = std::strchr(c.name, '.');
        // Cases with the same extension also have the same format and delivered count, so it does
        // not matter which of their loaders the engine asks.
        FakeLoader* loader = loaderFor(extension, c.format, c.delivered);
        const char data[4] = {1, 2, 3, 4};
        ISoundSource* source = engine->addMemorySource(data, 4, c.name, true);
        // The mode is set after adding, since addMemorySource takes none, and before the play that
        // acts on it.
        source->setStreamMode(c.mode);
        source->setForcedStreamingThreshold(c.threshold);
        ISound* sound = nullptr;
        const std::string log = stdoutOf([&] { sound = engine->playSource2D(source, false, false, true, false); });
        ASSERT_NE(nullptr, sound);
        EXPECT_EQ(c.forcingMessage ? Forcing + c.name + "\n" : "", log);
        EXPECT_EQ(c.expected, source->getStreamMode());
        EXPECT_EQ(c.framesAfter, source->getFormat().frameCount);
        // Only the streamed direction is checked: with zero channels there are no sample bytes, so
        // ESM_NO_STREAM alone does not promise a block.
        if (c.expected == ESM_STREAM) {
            EXPECT_EQ(nullptr, source->getSampleData());
        }
        (void)loader;
        sound->drop();
    }
}

TEST_F(SoundSources, PlayLengthAndDefaults)
{
    struct SCase
    {
        SStreamFormat format;
        int expected;
    };
    // Lengths are in milliseconds and rounded down: 1 frame at 3 Hz gives 333. A rate of 0 gives
    // -1 instead of a division by zero.
    const SCase cases[] = {
        {formatOf(1, 44100, 22050, ESF_U8), 2000},
        {formatOf(2, 44100, 44100), 1000},
        {formatOf(1, 100, 0, ESF_U8), -1},
        {formatOf(1, 1, 3, ESF_U8), 333},
    };
    // The largest case needs 44100 frames of 4 bytes, exactly this size, so no frame count is cut
    // down to fit the block.
    std::vector<unsigned char> block(44100 * 4, 0x80);
    int n = 0;
    for (const SCase& c : cases) {
        const std::string name = "pcm" + std::to_string(n++);
        ISoundSource* source =
            engine->addPCMSource(block.data(), static_cast<int>(block.size()), name.c_str(), c.format, false);
        ASSERT_NE(nullptr, source);
        EXPECT_EQ(c.expected, source->getPlayLength()) << name;
    }

    ISoundSource* source = engine->sourceAt(0);
    // Volumes are clamped to the range 0 to 1.
    source->setDefaultVolume(1.5f);
    EXPECT_FLOAT_EQ(1.0f, source->getDefaultVolume());
    source->setDefaultVolume(-0.5f);
    EXPECT_FLOAT_EQ(0.0f, source->getDefaultVolume());
    engine->setDefaultMinDistance(4.0f);
    engine->setDefaultMaxDistance(400.0f);
    // A distance of zero or less selects the engine's default, even though the source was added
    // before those defaults were changed. A small positive value such as 0.5 is kept.
    source->setDefaultMinDistance(0.0f);
    source->setDefaultMaxDistance(-2.0f);
    EXPECT_FLOAT_EQ(4.0f, source->getDefaultMinDistance());
    EXPECT_FLOAT_EQ(400.0f, source->getDefaultMaxDistance());
    source->setDefaultMinDistance(0.5f);
    EXPECT_FLOAT_EQ(0.5f, source->getDefaultMinDistance());
}

TEST_F(SoundSources, AMissingFileKeepsAZeroFormatAndIsTriedAgainByEveryGetter)
{
    // Adding succeeds without the file, because nothing is opened until a getter or a play needs
    // it.
    ISoundSource* source = engine->addFileSource("missing.wav", ESM_AUTO, false);
    const std::string once = "Could not open sound file: missing.wav\n";
    SStreamFormat format;
    // Comparing the whole text also proves that each call tries to open the file exactly once.
    EXPECT_EQ(once, stdoutOf([&] { format = source->getFormat(); }));
    EXPECT_EQ(0, format.channelCount);
    EXPECT_EQ(0, format.sampleRate);
    EXPECT_EQ(once, stdoutOf([&] { EXPECT_EQ(-1, source->getPlayLength()); }));
    EXPECT_EQ(once, stdoutOf([&] { EXPECT_TRUE(source->isSeekable()); }));
    EXPECT_EQ(once, stdoutOf([&] { EXPECT_EQ(nullptr, source->getSampleData()); }));
    // The play finds the source already added under this name and fails without removing it or
    // adding a second one, hence the count of 1 below.
    EXPECT_EQ(once, stdoutOf([&] { EXPECT_EQ(nullptr, engine->playFile2D("missing.wav", false, false, true,
                                                                              ESM_AUTO, false)); }));
    EXPECT_EQ(1, engine->sourceCount());
}

TEST_F(SoundSources, APCMSourceReadsOnlyTheCallersBlockAndNeverFreesIt)
{
    // 25 stereo 16-bit frames in the block, a format that claims 1000.
    static unsigned char block[100];
    for (int i = 0; i < 100; ++i)
        block[i] = static_cast<unsigned char>(i);
    const SStreamFormat claims = formatOf(2, 1000, 8000);
    ISoundSource* copied = engine->addPCMSource(block, 100, "copied", claims, true);
    ISoundSource* borrowed = engine->addPCMSource(block, 100, "borrowed", claims, false);
    // The frame count is the smaller of the claim and the whole frames that fit: 99 / 4 gives 24,
    // and the 3 bytes left over are not used.
    ISoundSource* odd = engine->addPCMSource(block, 99, "odd", claims, false);
    ISoundSource* fewer = engine->addPCMSource(block, 100, "fewer", formatOf(2, 10, 8000), true);
    ISoundSource* noChannels = engine->addPCMSource(block, 100, "none", formatOf(0, 10, 8000), true);
    EXPECT_EQ(25, copied->getFormat().frameCount);
    EXPECT_EQ(24, odd->getFormat().frameCount);
    EXPECT_EQ(10, fewer->getFormat().frameCount);
    EXPECT_NE(static_cast<void*>(block), copied->getSampleData());
    EXPECT_EQ(0, std::memcmp(block, copied->getSampleData(), 100));
    EXPECT_EQ(static_cast<void*>(block), borrowed->getSampleData());
    EXPECT_EQ(nullptr, noChannels->getSampleData());
    borrowed->forceReload(); // ignored
    EXPECT_EQ(static_cast<void*>(block), borrowed->getSampleData());
    // Raw frames have no encoded file behind them, so there is nothing to open a reader on.
    EXPECT_EQ(nullptr, borrowed->openReader(engine->fileSystem()));

    ISound* sound = engine->playSource2D(borrowed, false, false, true, false);
    ASSERT_NE(nullptr, sound);
    sound->drop();
    engine->removeAllSources();
    // Still the caller's, and unchanged (ASan reports a free of it).
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(i, block[i]);
}

TEST_F(SoundSources, AMemorySourceDecodesItsBlockUnderItsName)
{
    std::vector<unsigned char> bytes = wavBytes({1, 16, 11025, 50}, [](long long f, int) {
        return static_cast<int>(f);
    });
    ISoundSource* copied = engine->addMemorySource(bytes.data(), static_cast<int>(bytes.size()), "m.wav", true);
    ISoundSource* borrowed = engine->addMemorySource(bytes.data(), static_cast<int>(bytes.size()), "n.wav", false);
    // A null file system is enough, because the reader works on the memory block.
    IFileReader* reader = borrowed->openReader(nullptr);
    ASSERT_NE(nullptr, reader);
    EXPECT_STREQ("n.wav", reader->getFileName());
    EXPECT_EQ(static_cast<int>(bytes.size()), reader->getSize());
    reader->drop();
    // Wiped before the copied source is first decoded, so the values below can only come from its
    // own copy. The borrowed source must be read before this point.
    std::fill(bytes.begin(), bytes.end(), 0); // the copy is not affected
    EXPECT_EQ(11025, copied->getFormat().sampleRate);
    EXPECT_EQ(ESM_NO_STREAM, copied->getStreamMode());
    EXPECT_EQ(49, static_cast<const int16_t*>(copied->getSampleData())[49]);
}

} // namespace
