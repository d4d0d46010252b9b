/*
 * Plays short generated clips through the multimedia stream objects and compares what lands on the
 * surface with the frame due at a given stream time. SOpened walks the chain from file to surface,
 * and its offFrame counts the pixels that differ from a clip's known picture. Time comes from the
 * fixture's fake clock, so a test advances or seeks first, then calls update on the sample, then
 * reads the surface. Surface depth, lock failure and the PCM backend are set through free
 * functions and outlast any one stream, so they have to be put back. The duration test at the end
 * needs no clip.
 */
#include "platform/audio/CWavFilePcmBackend.h"
#include "platform/media/MediaInternals.h"
#include "platform/media/MediaStreams.h"

#include "support/FakeMediaClock.h"
#include "support/VideoClips.h"
#include "video/ColorConversion.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace ulx::os::media {
namespace {

using test::clipPixel;
using test::videoClip;

// Releases its object when it goes.
template <class T>
class Ref
{
public:
    // Takes over a reference the caller already holds; none is added, and exactly one is released.
    explicit Ref(T* p = nullptr) : p(p) {}
    ~Ref() { reset(); }
    // A copy would release the same reference a second time.
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    // The old object is released before q is stored, so q must carry a reference of its own.
    void reset(T* q = nullptr)
    {
        if (p)
            p->release();
        p = q;
    }
    T* operator->() const { return p; }
    T* get() const { return p; }
    explicit operator bool() const { return p != nullptr; }

private:
    T* p;
};

// A file opened the way the video stream control opens it.
struct SOpened
{
    // Members are destroyed in reverse order, so the surface goes first and the multimedia stream
    // last.
    Ref<IAMMultiMediaStream> multi;
    Ref<IMediaStream> stream;
    Ref<IDirectDrawMediaStream> video;
    Ref<IDirectDrawStreamSample> sample;
    Ref<IDirectDrawSurface> surface;
    // Filled by getSurface, so it has meaning only when surface is set.
    SRect rect;

    // Stops at the first step that fails; the steps after it stay null.
    explicit SOpened(const std::string& name, bool withAudio = false)
    {
        multi.reset(createMultiMediaStream());
        // EXPECT is used because googletest's ASSERT macros return from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(multi->initialize(STREAMTYPE_READ));
        EXPECT_TRUE(multi->addMediaStream(MSPID_PrimaryVideo, 0));
        if (withAudio) {
            EXPECT_TRUE(multi->addMediaStream(MSPID_PrimaryAudio, AMMSF_ADDDEFAULTRENDERER));
        }
        if (!multi->openFile(name.c_str()))
            return;
        stream.reset(multi->getMediaStream(MSPID_PrimaryVideo));
        if (!stream)
            return;
        video.reset(stream->queryDirectDrawMediaStream());
        if (!video)
            return;
        sample.reset(video->createSample());
        if (sample)
            surface.reset(sample->getSurface(&rect));
    }

    // The surface's pixel as A8R8G8B8 (32-bit: its unused byte set to 255).
    u32 pixel(u32 x, u32 y)
    {
        // Locks and unlocks for every pixel, so the caller must not hold the lock. A failed lock
        // gives 0, which no 32-bit pixel can equal because its top byte is forced to 255; on a
        // 16-bit surface 0 is also black.
        SSurfaceDesc desc;
        if (!surface->lock(desc))
            return 0;
        const u8* row = static_cast<const u8*>(desc.pixels) + y * desc.pitch;
        u32 value;
        // The low byte comes first: bytes 00 f8 give 0xf800, pure red. The R5G6B5 value is
        // returned as it is, not widened.
        if (desc.bitCount == 16)
            value = row[2 * x] | (row[2 * x + 1] << 8);
        else
            value = 0xff000000u | row[4 * x] | (row[4 * x + 1] << 8) | (row[4 * x + 2] << 16);
        surface->unlock();
        return value;
    }

    // Pixels that differ from frame k of a generated clip.
    int offFrame(u32 k)
    {
        // Zero means the whole picture matches. It suits 32-bit surfaces, and it takes right and
        // bottom as width and height, which holds while the rectangle starts at 0, 0.
        int off = 0;
        const u32 w = static_cast<u32>(rect.right), h = static_cast<u32>(rect.bottom);
        for (u32 y = 0; y < h; ++y)
            for (u32 x = 0; x < w; ++x)
                off += pixel(x, y) != clipPixel(k, x, y, w);
        return off;
    }
};

// Colours through a lossy conversion: each channel within 12.
bool near(u32 a, u32 b)
{
    // Compares blue, green and red and ignores the top byte. Against 0xe0, 0xd4 is 12 away and
    // passes, while 0xd3 is 13 away and fails.
    for (int shift : {0, 8, 16}) {
        const int d = int((a >> shift) & 0xff) - int((b >> shift) & 0xff);
        if (d < -12 || d > 12)
            return false;
    }
    return true;
}

class MediaStreamsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping here keeps the test body from running at all.
        if (test::videoClipsDir().empty())
            GTEST_SKIP() << "the clips could not be made (is ffmpeg installed?)";
    }
    void TearDown() override
    {
        // Runs even when an ASSERT leaves a test early, so a switch left on cannot reach the next
        // test.
        setSixteenBitSurfaces(false);
        setSurfaceLocksFail(false);
    }
    // Starts away from zero, so a stream time that was the raw clock reading would fail the checks
    // for 0.
    test::FakeMediaClock clock{123456789};
};

TEST_F(MediaStreamsTest, UpdatesDecodeTheFrameDueAtTheStreamClockAndKeepTheLastAtTheEnd)
{
    // The second clip has odd sides, which catches rounding in row and chroma sizes.
    for (const auto& [name, w, h] : {std::tuple{"clip32x16.avi", 32, 16}, std::tuple{"clip33x17.avi", 33, 17}}) {
        SCOPED_TRACE(name);
        SOpened o(videoClip(name));
        ASSERT_TRUE(o.surface);
        EXPECT_EQ(o.rect.left, 0);
        EXPECT_EQ(o.rect.top, 0);
        EXPECT_EQ(o.rect.right, w);
        EXPECT_EQ(o.rect.bottom, h);
        StreamTime duration = -1;
        ASSERT_TRUE(o.multi->getDuration(duration));
        // Ten frames of 100 ms each.
        EXPECT_EQ(duration, 1000 * StreamTimePerMs);

        ASSERT_TRUE(o.multi->setState(STREAMSTATE_RUN));
        EXPECT_EQ(o.multi->getState(), STREAMSTATE_RUN);
        // ms since the start -> the frame due (10 per second).
        for (auto [at, frame] : {std::pair{0, 0}, {99, 0}, {100, 1}, {250, 2}, {251, 2}, {960, 9}}) {
            // Advances by the distance from the present stream time, so the list can hold absolute
            // times: going from 250 to 251 moves the clock by 1 ms. The frame due is the time
            // divided by 100, rounded down.
            clock.advanceMs(at - o.multi->getTime() / StreamTimePerMs);
            EXPECT_TRUE(o.sample->update()) << at;
            EXPECT_EQ(o.offFrame(frame), 0) << "at " << at << " ms";
        }
        // Stream time is now 4960 ms, far past the end at 1000: update reports false and the
        // surface keeps frame 9.
        clock.advanceMs(4000);
        EXPECT_FALSE(o.sample->update());
        EXPECT_EQ(o.offFrame(9), 0);
    }
}

TEST_F(MediaStreamsTest, ClockRunsOnlyInTheRunStateAndSeeksGoBackOrForward)
{
    SOpened o(videoClip("clip32x16.avi"));
    ASSERT_TRUE(o.surface);
    EXPECT_EQ(o.multi->getTime(), 0);
    clock.advanceMs(500);
    EXPECT_EQ(o.multi->getTime(), 0) << "stopped";
    o.multi->setState(STREAMSTATE_RUN);
    clock.advanceMs(300);
    EXPECT_EQ(o.multi->getTime(), 300 * StreamTimePerMs);
    o.multi->setState(STREAMSTATE_STOP);
    clock.advanceMs(1000);
    EXPECT_EQ(o.multi->getTime(), 300 * StreamTimePerMs);
    // A stopped stream still delivers the frame for its frozen time, here 300 ms and frame 3.
    EXPECT_TRUE(o.sample->update());
    EXPECT_EQ(o.offFrame(3), 0);

    // Forward, then back past the frames already decoded, then to the start.
    for (auto [at, frame] : {std::pair{720, 7}, {110, 1}, {0, 0}, {1500, 9}, {500, 5}}) {
        ASSERT_TRUE(o.multi->seek(at * StreamTimePerMs));
        // The time is not clamped to the duration: after a seek to 1500 it reads 1500, though the
        // clip ends at 1000.
        EXPECT_EQ(o.multi->getTime(), at * StreamTimePerMs);
        // The result is left unchecked because the list includes 1500, past the end, where only
        // the held picture matters.
        o.sample->update();
        EXPECT_EQ(o.offFrame(frame), 0) << "seek to " << at;
    }
    // Running resumes from the last seek: 500 + 200 = 700 ms, frame 7.
    o.multi->setState(STREAMSTATE_RUN);
    clock.advanceMs(200);
    EXPECT_EQ(o.multi->getTime(), 700 * StreamTimePerMs);
    o.sample->update();
    EXPECT_EQ(o.offFrame(7), 0);
}

TEST_F(MediaStreamsTest, SixteenBitSurfacesHoldR5G6B5WithoutDithering)
{
    setSixteenBitSurfaces(true);
    SOpened o(videoClip("clip33x17.avi"));
    // The depth is settled when the surface is made, so the switch can go back at once and this
    // surface stays 16-bit.
    setSixteenBitSurfaces(false);
    ASSERT_TRUE(o.surface);
    SSurfaceDesc desc;
    ASSERT_TRUE(o.surface->lock(desc));
    EXPECT_EQ(desc.bitCount, 16u);
    EXPECT_EQ(desc.width, 33u);
    EXPECT_EQ(desc.height, 17u);
    // 33 pixels of 2 bytes, with no padding.
    EXPECT_EQ(desc.pitch, 66);
    o.surface->unlock();
    o.multi->seek(400 * StreamTimePerMs);
    o.sample->update();
    EXPECT_EQ(o.pixel(9, 3), 0xffffu);  // the white block
    EXPECT_EQ(o.pixel(32, 10), 0u);     // the black column
    // This stretch of column 1 is flat background, so every row must hold the one converted value;
    // dithering would make neighbours differ.
    for (u32 y = 6; y < 17; ++y)
        EXPECT_EQ(o.pixel(1, y), video::colorA8R8G8B8ToR5G6B5(test::clipBackground(4))) << y;
}

// libswscale writes 4:2:0 rows in blocks of pixels that reach past a narrow
// row's end; without room for them the last rows ran over the surface into
// the heap (a fuzzed file broke the objects beside it).
TEST_F(MediaStreamsTest, NarrowPlanarFramesAreConvertedInsideTheSurfaceRows)
{
    for (bool sixteen : {false, true}) {
        setSixteenBitSurfaces(sixteen);
        SOpened o(videoClip("planar9x4.avi"));
        ASSERT_TRUE(o.surface) << sixteen;
        SSurfaceDesc desc;
        ASSERT_TRUE(o.surface->lock(desc));
        // Unlocked before any pixel is read, since pixel takes the lock itself; desc is used
        // afterwards only for its numbers.
        o.surface->unlock();
        EXPECT_EQ(desc.width, 9u);
        if (!sixteen) {
            // Nine 32-bit pixels need just 36 bytes, so a multiple of 64 shows that the row was
            // padded.
            EXPECT_EQ(desc.pitch % 64, 0) << "rows padded for the scaler's blocks, pitch " << desc.pitch;
        }
        // At least the visible pixels: 18 bytes at 16 bits, 36 at 32.
        EXPECT_GE(desc.pitch, static_cast<s32>(9 * desc.bitCount / 8));
        for (int k = 0; k < 3; ++k) {
            o.multi->seek(k * 100 * StreamTimePerMs);
            o.sample->update();
            // The black last column, its colour bled into by the subsampled
            // chroma of the block beside it.
            for (u32 y = 0; y < 4; ++y) {
                // Widened to 8 bits a channel so that one mask serves both depths.
                const u32 p = sixteen ? video::colorR5G6B5ToA8R8G8B8(static_cast<u16>(o.pixel(8, y))) : o.pixel(8, y);
                // The mask keeps the top two bits of each channel, so every channel must stay
                // below 64.
                EXPECT_EQ(p & 0xc0c0c0u, 0u)
                    << "frame " << k << " row " << y << " " << std::hex << p;
            }
        }
    }
}

TEST_F(MediaStreamsTest, LockedSurfaceTakesNoFrameAndRefusesASecondLock)
{
    SOpened o(videoClip("clip32x16.avi"));
    ASSERT_TRUE(o.surface);
    o.sample->update();
    SSurfaceDesc desc;
    ASSERT_TRUE(o.surface->lock(desc));
    SSurfaceDesc again;
    EXPECT_FALSE(o.surface->lock(again));
    o.multi->seek(500 * StreamTimePerMs);
    // Frame 5 is due but cannot be written while the surface is locked.
    EXPECT_FALSE(o.sample->update());
    // Must come before offFrame, whose own locks would otherwise fail.
    o.surface->unlock();
    EXPECT_EQ(o.offFrame(0), 0);
    // The refused update lost nothing: the same call now brings frame 5 for 500 ms.
    EXPECT_TRUE(o.sample->update());
    EXPECT_EQ(o.offFrame(5), 0);

    setSurfaceLocksFail(true);
    EXPECT_FALSE(o.surface->lock(desc));
    setSurfaceLocksFail(false);
    EXPECT_TRUE(o.surface->lock(desc));
    o.surface->unlock();
}

TEST_F(MediaStreamsTest, EachStepFailsWhereTheFileStops)
{
    // The process id keeps test runs side by side from sharing the file.
    const std::string textFile = std::string(ULX_BINARY_DIR) + "/not-a-video-" + std::to_string(getpid()) + ".avi";
    {
        std::FILE* f = std::fopen(textFile.c_str(), "wb");
        std::fputs("this is plain text, not a video\n", f);
        std::fclose(f);
    }
    // The order is that of the steps in SOpened, because the checks compare with >. A case marked
    // QUERY has a stream (QUERY > STREAM) but no video interface (QUERY > QUERY is false).
    enum EStop { OPEN, STREAM, QUERY, SAMPLE, NONE };
    // The concat: case joins clips in FFmpeg's protocol syntax and must still not open, although
    // its parts are good files.
    struct SCase
    {
        std::string name;
        EStop stop;
    } cases[] = {
        {videoClip("missing.avi"), OPEN},
        {textFile, OPEN},
        {"", OPEN},
        {"concat:" + videoClip("clip32x16.avi") + "|" + videoClip("clip32x16.avi"), OPEN},
        {videoClip("audio_only.wav"), STREAM},
        {videoClip("unknown_codec.avi"), QUERY},
        {videoClip("zero_size.m2v"), SAMPLE},
        {videoClip("too_wide.avi"), SAMPLE},
        {videoClip("clip32x16.avi"), NONE},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SOpened o(c.name);
        StreamTime duration = 0;
        // Duration and seeking depend on the file being open, not on a usable video stream, so
        // they work even for the sound-only file.
        EXPECT_EQ(o.multi->getDuration(duration), c.stop > OPEN);
        EXPECT_EQ(o.multi->seek(0), c.stop > OPEN);
        EXPECT_EQ(bool(o.stream), c.stop > STREAM);
        EXPECT_EQ(bool(o.video), c.stop > QUERY);
        EXPECT_EQ(bool(o.sample), c.stop > SAMPLE);
        EXPECT_EQ(bool(o.surface), c.stop > SAMPLE);
    }
    std::remove(textFile.c_str());
}

TEST_F(MediaStreamsTest, OperationsKeepTheirOrder)
{
    Ref<IAMMultiMediaStream> multi(createMultiMediaStream());
    EXPECT_FALSE(multi->addMediaStream(MSPID_PrimaryVideo, 0)) << "before initialize";
    EXPECT_FALSE(multi->openFile(videoClip("clip32x16.avi").c_str()));
    EXPECT_FALSE(multi->setState(STREAMSTATE_RUN));
    // The refused type leaves the object uninitialized, so the next call can still succeed.
    EXPECT_FALSE(multi->initialize(static_cast<EStreamType>(1)));
    EXPECT_TRUE(multi->initialize(STREAMTYPE_READ));
    EXPECT_FALSE(multi->initialize(STREAMTYPE_READ));
    EXPECT_FALSE(multi->addMediaStream(MSPID_PrimaryAudio, 0)) << "audio only through the renderer";
    EXPECT_TRUE(multi->openFile(videoClip("clip32x16.avi").c_str()));
    // Opening works with no stream added, but the file's video is then not offered.
    EXPECT_EQ(multi->getMediaStream(MSPID_PrimaryVideo), nullptr) << "video was not added";
    EXPECT_FALSE(multi->openFile(videoClip("clip32x16.avi").c_str())) << "one file per stream";
    EXPECT_FALSE(multi->setState(static_cast<EStreamState>(7)));
}

TEST_F(MediaStreamsTest, NamesAreFoundAsWindowsFindsThemAndOnlyAsPlainFiles)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(ULX_BINARY_DIR) / ("media-names-" + std::to_string(getpid()));
    fs::create_directories(dir / "Sub");
    fs::copy_file(videoClip("clip32x16.avi"), dir / "Sub" / "Odd:Name.avi", fs::copy_options::overwrite_existing);
    // The second spelling uses backslashes and other letter case, and must still reach
    // Sub/Odd:Name.avi.
    for (const std::string& name : {(dir / "Sub" / "Odd:Name.avi").string(), dir.string() + "\\sub\\ODD:name.AVI"}) {
        SOpened o(name);
        EXPECT_TRUE(o.surface) << name;
    }
    fs::remove_all(dir);
}

TEST_F(MediaStreamsTest, TruncatedFilePlaysWhatItHolds)
{
    SOpened o(videoClip("truncated.mkv"));
    ASSERT_TRUE(o.surface);
    EXPECT_TRUE(o.sample->update());
    EXPECT_EQ(o.offFrame(0), 0);
    // Far past the end, so decoding runs to the last frame that can be read.
    o.multi->seek(5000 * StreamTimePerMs);
    o.sample->update();
    // Some later frame whole: the last one the file still holds.
    int shown = -1;
    // Starts at 1, so a surface still on frame 0 leaves shown at -1 and fails. The bounds below
    // place the cut after the first frame and before the last.
    for (u32 k = 1; k < 10; ++k)
        if (o.offFrame(k) == 0)
            shown = static_cast<int>(k);
    EXPECT_GT(shown, 0);
    EXPECT_LT(shown, 9);
    EXPECT_FALSE(o.sample->update());
}

TEST_F(MediaStreamsTest, DecoderErrorEndsTheStreamWithTheLastGoodFrame)
{
    SOpened o(videoClip("decoder_error.avi"));
    ASSERT_TRUE(o.surface);
    o.multi->setState(STREAMSTATE_RUN);
    clock.advanceMs(300);
    EXPECT_TRUE(o.sample->update());
    EXPECT_EQ(o.offFrame(3), 0);
    clock.advanceMs(400);
    o.sample->update();
    // Frame 7 would be due at 700 ms, but decoding broke off after frame 4, which stays on the
    // surface.
    EXPECT_EQ(o.offFrame(4), 0);
    clock.advanceMs(1000);
    EXPECT_FALSE(o.sample->update()) << "ended";
    EXPECT_EQ(o.offFrame(4), 0);
    // A seek back starts decoding again.
    o.multi->seek(100 * StreamTimePerMs);
    EXPECT_TRUE(o.sample->update());
    EXPECT_EQ(o.offFrame(1), 0);
}

TEST_F(MediaStreamsTest, FramesOfAnotherSizeAreScaledToTheSurface)
{
    SOpened o(videoClip("size_change.ts"));
    ASSERT_TRUE(o.surface);
    // The surface takes its size from the first part and keeps it when the frames shrink.
    EXPECT_EQ(o.rect.right, 32);
    EXPECT_EQ(o.rect.bottom, 16);
    o.multi->setState(STREAMSTATE_RUN);
    clock.advanceMs(300);
    o.sample->update();
    int off = 0;
    for (u32 y = 0; y < 16; ++y)
        for (u32 x = 0; x < 32; ++x)
            off += !near(o.pixel(x, y), 0xffe0a020u);
    EXPECT_EQ(off, 0) << "first part";
    // 1600 ms, inside the part with the smaller frames.
    clock.advanceMs(1300);
    o.sample->update();
    off = 0;
    for (u32 y = 0; y < 16; ++y)
        for (u32 x = 0; x < 32; ++x)
            off += !near(o.pixel(x, y), 0xff2a40e0u);
    EXPECT_EQ(off, 0) << "the smaller frames cover the whole surface";
}

TEST_F(MediaStreamsTest, DefaultRendererOpensOneOutputForAFileWithSound)
{
    CWavFilePcmBackend backend(std::string(ULX_BINARY_DIR) + "/media-renderer-" + std::to_string(getpid()) + "-");
    IPcmBackend* before = setPcmBackend(&backend);
    {
        // The inner scope destroys the streams before the backend is put back. An ASSERT in it
        // would return with the local backend still installed.
        SOpened tone(videoClip("tone.avi"), true);
        EXPECT_TRUE(tone.surface);
        SOpened silent(videoClip("clip32x16.avi"), true);
        EXPECT_TRUE(silent.surface);
        SOpened notAsked(videoClip("tone.avi"), false);
        EXPECT_TRUE(notAsked.surface);
        // The silent clip asked for a renderer but has no sound, and the last one has sound but
        // did not ask.
        EXPECT_EQ(backend.fileNames().size(), 1u) << "only the file with sound, asked to play it";
        backend.setRefusing(true);
        SOpened noDevice(videoClip("tone.avi"), true);
        EXPECT_TRUE(noDevice.surface) << "plays without sound";
        noDevice.multi->setState(STREAMSTATE_RUN);
        clock.advanceMs(200);
        EXPECT_TRUE(noDevice.sample->update());
        EXPECT_EQ(noDevice.offFrame(2), 0);
    }
    setPcmBackend(before);
    for (const std::string& name : backend.fileNames())
        std::remove(name.c_str());
}

TEST(MediaDurationTest, ContainerThenStreamDurationThenFrameCount)
{
    struct SCase
    {
        // In order: container microseconds, stream duration, time base as a fraction, frame count,
        // frame rate as a fraction. For example 25 frames at 30000/1001 last 0.83416667 s, which
        // is cut down to 8341666.
        SDurationFacts facts;
        // In units of 100 ns: 1500000 microseconds become 15000000.
        StreamTime expected;
    } cases[] = {
        {{1500000, 99, 1, 10, 99, 10, 1}, 15000000},      // the container's microseconds
        {{0, 30, 1, 10, 99, 10, 1}, 30000000},            // stream duration × time base
        {{-5, 30, 1, 10, 99, 10, 1}, 30000000},
        {{0, 30, 0, 10, 25, 10, 1}, 25000000},            // no time base: frames ÷ rate
        {{0, 0, 1, 10, 25, 30000, 1001}, 8341666},
        {{0, 0, 1, 10, 25, 0, 1}, 0},                     // no rate
        {{0, 0, 1, 10, 0, 10, 1}, 0},                     // no frames
        {{INT64_MIN, INT64_MIN, 1, 10, 0, 0, 0}, 0},      // nothing given
        {{INT64_MAX, 0, 0, 0, 0, 0, 0}, INT64_MAX},       // saturates
        {{0, INT64_MAX, 1000000, 1, 0, 0, 0}, INT64_MAX},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(durationFrom(c.facts), c.expected)
            << c.facts.containerMicroseconds << " " << c.facts.streamDuration << " " << c.facts.frameCount;
}

} // namespace
} // namespace ulx::os::media
