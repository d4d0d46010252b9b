/*
 * Plays short clips and compares the texture with the frame that is due at a chosen moment. A test
 * opens a clip, calls play(), moves engine time and stream clock together with advance(), and
 * calls update(), which brings the due frame into the texture. offFrame() then counts the
 * differing texels, so 0 means an exact match. The expected frames follow from clips of ten frames
 * of 100 ms: frame k is due from k × 100 ms and the end is at 1000 ms. The stream belongs to the
 * base fixture, and open() releases the one before it.
 */
#include "StreamTestSupport.h"

#include "video/ETextureCreationFlag.h"

namespace ulx::video::streamtest {
namespace {

namespace media = os::media;

// The null driver's texture keeps A1R5G5B5: compare after its 5-bit
// reduction.
u32 reduced(u32 argb)
{
    return colorA8R8G8B8ToA1R5G5B5(argb);
}

// The base TearDown releases the stream before this driver member is destroyed, so the stream does
// not outlive its driver.
class NullDriverStreamTest : public StreamTest
{
protected:
    CNullDriver driver{nullptr, core::size2du(64, 64)};
};

TEST_F(NullDriverStreamTest, UpdatesAtChosenTimesPutTheFrameDueIntoTheTexture)
{
    for (auto [clip, w, h] : {std::tuple{"clip32x16.avi", 32u, 16u}, std::tuple{"clip33x17.avi", 33u, 17u}}) {
        SCOPED_TRACE(clip);
        ASSERT_NE(open(driver, clip), nullptr);
        EXPECT_STREQ(stream->fileName(), fileName.c_str());
        // Opening only creates the control; the texture comes with the first play().
        EXPECT_EQ(stream->texture(), nullptr);
        // Set before play() and checked after it, so play() may change the flag only while it
        // makes its texture.
        driver.setTextureFlag(ETCF_CREATE_MIP_MAPS, true);
        ASSERT_TRUE(stream->play(false));
        EXPECT_TRUE(driver.textureFlag(ETCF_CREATE_MIP_MAPS)) << "restored";
        ITexture* texture = stream->texture();
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->size(), core::size2du(w, h));
        EXPECT_EQ(driver.findTextureByName(fileName.c_str()), texture) << "named with the file name";

        // The steps add up to 0, 99, 100, 250 and 960 ms. The second and third stand on both sides
        // of the first frame change.
        for (auto [step, frame] : {std::pair{0u, 0u}, {99u, 0u}, {1u, 1u}, {150u, 2u}, {710u, 9u}}) {
            advance(step);
            stream->update();
            EXPECT_EQ(offFrame(texture, frame, w, h, w, reduced), 0) << "frame " << frame;
        }
        EXPECT_FALSE(stream->hasFinished());
        // Takes the texture out of the driver's list before the next clip adds its own.
        driver.releaseTexture(texture);
    }
}

TEST_F(NullDriverStreamTest, SixteenBitSurfaceFillsTheSixteenBitTextureWithinItsRows)
{
    // Each R5G6B5 pixel widens to 32 bits; written in the texture's own
    // format it stays inside the 2-byte texels of a row.
    media::setSixteenBitSurfaces(true);
    ASSERT_NE(open(driver, "clip33x17.avi"), nullptr);
    ASSERT_TRUE(stream->play(false));
    advance(300);
    stream->update();
    // The expected pixel takes the same way as the real one, down to R5G6B5, up to 32 bits and
    // down to A1R5G5B5, and loses the same low bits.
    const auto widened = [](u32 argb) { return reduced(colorR5G6B5ToA8R8G8B8(colorA8R8G8B8ToR5G6B5(argb))); };
    EXPECT_EQ(offFrame(stream->texture(), 3, 33, 17, 33, widened), 0);
    // White and opaque black as fixed numbers, without the conversion functions, so an error
    // common to both sides of the comparison above would still show. Column 32 is the last one of
    // the row.
    EXPECT_EQ(texel(stream->texture(), 7, 3), 0xffffu);
    EXPECT_EQ(texel(stream->texture(), 32, 3), 0x8000u);
}

TEST_F(NullDriverStreamTest, TextureOfAnotherFormatGetsEachPixelInItsOwnLayout)
{
    for (EColorFormat format : {ECF_A1R5G5B5, ECF_R5G6B5, ECF_R8G8B8, ECF_A8R8G8B8}) {
        SCOPED_TRACE(format);
        // The limit is far above the clip's size, so nothing is cut and only the format varies.
        ImageTextureDriver formatted(format, core::size2du(4096, 4096));
        ASSERT_NE(open(formatted, "clip32x16.avi"), nullptr);
        ASSERT_TRUE(stream->play(false));
        advance(400);
        stream->update();
        EXPECT_EQ(stream->texture()->format(), format);
        EXPECT_EQ(offFrame(stream->texture(), 4, 32, 16, 32, [format](u32 c) { return expectedTexel(format, c); }), 0);
        // The driver is local to the loop body, so its stream must go first. The null keeps open()
        // and TearDown from releasing it again.
        stream->releaseReference();
        stream = nullptr;
    }
}

TEST_F(NullDriverStreamTest, SmallerTextureTakesTheTopLeftOfTheFrameOnly)
{
    // A driver that clamps sizes: 12 × 8 texels for a 32 × 16 frame.
    for (EColorFormat format : {ECF_A8R8G8B8, ECF_A1R5G5B5}) {
        SCOPED_TRACE(format);
        ImageTextureDriver clamping(format, core::size2du(12, 8));
        // Both surface depths run against both texture formats, so copying with and without
        // conversion has to respect the smaller size.
        for (bool sixteen : {false, true}) {
            media::setSixteenBitSurfaces(sixteen);
            ASSERT_NE(open(clamping, "clip32x16.avi"), nullptr);
            ASSERT_TRUE(stream->play(false));
            advance(200);
            stream->update();
            ITexture* texture = stream->texture();
            ASSERT_EQ(texture->size(), core::size2du(12, 8));
            const auto expected = [format, sixteen](u32 c) {
                return expectedTexel(format, sixteen ? colorR5G6B5ToA8R8G8B8(colorA8R8G8B8ToR5G6B5(c)) : c);
            };
            // The area is 12 × 8, but the clip width stays 32, because it is what locates a pixel
            // within the source frame.
            EXPECT_EQ(offFrame(texture, 2, 12, 8, 32, expected), 0);
            stream->releaseReference();
            stream = nullptr;
        }
    }
}

TEST_F(NullDriverStreamTest, StatesOfTheStream)
{
    ASSERT_NE(open(driver, "clip32x16.avi"), nullptr);
    EXPECT_TRUE(stream->hasFinished()) << "never played";
    stream->pause();
    EXPECT_TRUE(stream->hasFinished()) << "pause before play does nothing";
    // Time that passes before play() must not count: the first update still shows frame 0.
    advance(500);

    ASSERT_TRUE(stream->play(false));
    EXPECT_FALSE(stream->hasFinished());
    stream->update();
    EXPECT_EQ(offFrame(stream->texture(), 0, 32, 16, 32, reduced), 0) << "a fresh start";
    advance(300);
    stream->update();
    EXPECT_EQ(offFrame(stream->texture(), 3, 32, 16, 32, reduced), 0);

    stream->pause();
    EXPECT_FALSE(stream->hasFinished());
    // Two seconds would lie past the end if the clock ran on, but the position stays at 300 ms.
    advance(2000);
    stream->update();
    EXPECT_EQ(offFrame(stream->texture(), 3, 32, 16, 32, reduced), 0) << "paused: no updates";
    EXPECT_FALSE(stream->hasFinished()) << "the pause position is before the end";

    ITexture* texture = stream->texture();
    ASSERT_TRUE(stream->play(false));
    EXPECT_EQ(stream->texture(), texture);
    // 300 ms before the pause and 150 ms after it make 450 ms, which is frame 4.
    advance(150);
    stream->update();
    EXPECT_EQ(offFrame(texture, 4, 32, 16, 32, reduced), 0) << "resumed at the pause position";
    EXPECT_TRUE(stream->play(false)) << "playing: nothing to open";
    // 450 and 600 ms make 1050 ms, past the end. Had the second play() started afresh, the
    // position would be 600 ms and the stream not finished.
    advance(600);
    EXPECT_TRUE(stream->hasFinished());
    stream->update();
    EXPECT_EQ(offFrame(texture, 9, 32, 16, 32, reduced), 0);
    advance(1000);
    stream->update();
    EXPECT_EQ(offFrame(texture, 9, 32, 16, 32, reduced), 0) << "past its end: the last frame";
    EXPECT_TRUE(stream->hasFinished());

    stream->stop();
    EXPECT_TRUE(stream->hasFinished());
    EXPECT_EQ(stream->texture(), texture) << "stop keeps the texture";
    stream->update();
    EXPECT_EQ(offFrame(texture, 9, 32, 16, 32, reduced), 0);
    // After stop() the position is lost but the texture is not, so playing again starts at frame 0
    // and the driver's count stays at one.
    ASSERT_TRUE(stream->play(false));
    EXPECT_EQ(stream->texture(), texture) << "reopened into the same texture";
    EXPECT_EQ(driver.textureCount(), 1u);
    advance(100);
    stream->update();
    EXPECT_EQ(offFrame(texture, 1, 32, 16, 32, reduced), 0) << "from the beginning";
}

TEST_F(NullDriverStreamTest, PausedAtTheEndIsFinished)
{
    ASSERT_NE(open(driver, "clip32x16.avi"), nullptr);
    ASSERT_TRUE(stream->play(false));
    // The pause position is 1200 ms, beyond the end, so the paused stream counts as finished,
    // unlike one paused at 300 ms.
    advance(1200);
    stream->pause();
    EXPECT_TRUE(stream->hasFinished());
}

TEST_F(NullDriverStreamTest, LoopingStreamSeeksToTheStartAtItsDuration)
{
    ASSERT_NE(open(driver, "clip32x16.avi"), nullptr);
    ASSERT_TRUE(stream->play(true));
    advance(900);
    stream->update();
    EXPECT_EQ(offFrame(stream->texture(), 9, 32, 16, 32, reduced), 0);
    // Exactly 1000 ms: the update that reaches the duration goes back to the start and shows frame
    // 0 at once, not the last frame again.
    advance(100);
    stream->update();
    EXPECT_EQ(offFrame(stream->texture(), 0, 32, 16, 32, reduced), 0) << "looped";
    EXPECT_FALSE(stream->hasFinished());
    advance(250);
    stream->update();
    EXPECT_EQ(offFrame(stream->texture(), 2, 32, 16, 32, reduced), 0) << "the second round";
    // 250 and 700 ms make 950 ms of the second round, still before the end. Looping happens only
    // in update(), so at 1000 ms hasFinished() is true until the next one.
    advance(700);
    EXPECT_FALSE(stream->hasFinished()) << "the loop restarted the clock";
    advance(50);
    EXPECT_TRUE(stream->hasFinished()) << "until the next update loops again";
}

TEST_F(NullDriverStreamTest, StreamPlayedAtVirtualTimeZeroFinishes)
{
    // A first-frame trigger on a fast start, or a timer stopped at 0.
    os::setVirtualTime(0);
    // Zero has to work as a start time like any other and must not be taken for a stream that
    // never played.
    ASSERT_NE(open(driver, "clip32x16.avi"), nullptr);
    ASSERT_TRUE(stream->play(false));
    EXPECT_FALSE(stream->hasFinished());
    // The end is reached at 1000 ms exactly, not a millisecond earlier.
    advance(999);
    EXPECT_FALSE(stream->hasFinished());
    advance(1);
    EXPECT_TRUE(stream->hasFinished());

    os::stopTimer();
    os::setVirtualTime(0);
    ASSERT_NE(open(driver, "clip32x16.avi"), nullptr);
    ASSERT_TRUE(stream->play(false));
    EXPECT_FALSE(stream->hasFinished()) << "a stopped timer freezes the video as the engine sees it";
    // The timer is shared by the whole process, so it must run again for the tests that follow.
    os::startTimer();
}

TEST_F(NullDriverStreamTest, FailedSurfaceLockSkipsTheFrame)
{
    ASSERT_NE(open(driver, "clip32x16.avi"), nullptr);
    ASSERT_TRUE(stream->play(false));
    stream->update();
    media::setSurfaceLocksFail(true);
    // With the lock failing, the texture keeps frame 0 although frame 5 is due. Once locks work
    // again, an update without further time brings frame 5, so the failed attempt does not use the
    // frame up.
    advance(500);
    stream->update();
    EXPECT_EQ(offFrame(stream->texture(), 0, 32, 16, 32, reduced), 0);
    media::setSurfaceLocksFail(false);
    stream->update();
    EXPECT_EQ(offFrame(stream->texture(), 5, 32, 16, 32, reduced), 0);
}

TEST_F(NullDriverStreamTest, FilesThatDoNotPlayLeaveNoTextureAndSayWhy)
{
    // The message carries the full path, so it is built from the same helper that open() uses.
    const std::string missing = test::videoClip("no such file.avi");
    struct SCase
    {
        std::string clip;
        std::string message;  // empty: fails silently
    } cases[] = {
        {"no such file.avi", "Video-Player: could not open video " + missing},
        {"audio_only.wav",
         "Video-Player: could not get media stream, indicating a corrupt file or an unrecognized format."},
        {"unknown_codec.avi",
         "Video-Player: could not get DDmedia stream, indicating a corrupt file or an unrecognized format."},
        {"zero_size.m2v", ""},
        {"too_wide.avi", ""},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.clip);
        // The log is shared by all cases, and the silent ones require it to be empty.
        logger.lines.clear();
        logger.levels.clear();
        // Opening succeeds even for these files; the failure shows only in play().
        ASSERT_NE(open(driver, c.clip.c_str()), nullptr);
        EXPECT_FALSE(stream->play(false));
        EXPECT_EQ(stream->texture(), nullptr);
        EXPECT_EQ(driver.textureCount(), 0u) << "nothing allocated";
        if (c.message.empty())
            EXPECT_TRUE(logger.lines.empty());
        else
            EXPECT_TRUE(logger.has(c.message, ELL_INFORMATION));
        stream->update();
        EXPECT_TRUE(stream->hasFinished());
        EXPECT_FALSE(stream->play(false)) << "a second try opens again";
    }
}

TEST_F(NullDriverStreamTest, TruncatedFilePlaysWhatItHolds)
{
    ASSERT_NE(open(driver, "truncated.mkv"), nullptr);
    ASSERT_TRUE(stream->play(false));
    stream->update();
    EXPECT_EQ(offFrame(stream->texture(), 0, 32, 16, 32, reduced), 0);
    advance(5000);
    stream->update();
    // How many frames survive the cut depends on the file, so any of the frames 1 to 9 will do, as
    // long as it matches completely.
    int shown = -1;
    for (u32 k = 1; k < 10; ++k)
        if (offFrame(stream->texture(), k, 32, 16, 32, reduced) == 0)
            shown = static_cast<int>(k);
    EXPECT_GT(shown, 0) << "a later frame the file holds";
    EXPECT_TRUE(stream->hasFinished());
}

TEST_F(NullDriverStreamTest, NullDriverMakesThisStreamThroughItsHook)
{
    // The file need not exist, since creating the control does not open it.
    IVideoStreamControl* made = driver.createVideoStream("x.avi");
    ASSERT_NE(made, nullptr);
    EXPECT_NE(dynamic_cast<CWin32VideoStreamControlDShow*>(made), nullptr);
    EXPECT_STREQ(made->fileName(), "x.avi");
    // This stream is not kept in the fixture's member, so TearDown would not release it.
    made->releaseReference();
    // Without a hook the null driver has no stream to offer. TearDown puts the previous hook back.
    setVideoStreamCreator(nullptr);
    EXPECT_EQ(driver.createVideoStream("x.avi"), nullptr);
}

} // namespace
} // namespace ulx::video::streamtest
