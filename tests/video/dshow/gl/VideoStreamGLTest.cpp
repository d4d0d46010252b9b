// Video streams into OpenGL textures on SDL's offscreen display: the
// textures are A8R8G8B8, so the frames' colours arrive exactly.
#include "../../opengl/GLDrawingFixture.h"

#include "support/FakeClock.h"
#include "support/FakeMediaClock.h"
#include "support/VideoClips.h"

#include "platform/media/MediaStreams.h"
#include "video/ColorConversion.h"
#include "video/ETextureCreationFlag.h"
#include "video/IVideoStreamControl.h"
#include "video/VideoCreatorHooks.h"
#include "video/dshow/CWin32VideoStreamControlDShow.h"

namespace ulx::video::gltest {
namespace {

// Clips played through the DirectShow stream control must reach their OpenGL texture texel for
// texel. The fixture installs that control's creator as the driver's hook, and play() then opens a
// clip through the driver. Each check moves the fake clocks with advance(), calls update() on the
// stream, and has offTexels() compare the locked texture with the computed clip pixels. The hook
// and the 16-bit switch outlive a single test, so TearDown() puts both back.
class GLStreamTest : public GLDrawingTest
{
protected:
    void SetUp() override
    {
        if (test::videoClipsDir().empty())
            GTEST_SKIP() << "the clips could not be made (is ffmpeg installed?)";
        GLDrawingTest::SetUp();
        // A skip inside the base SetUp() returns only from that function, so it has to be tested
        // for here.
        if (IsSkipped())
            return;
        previousHook = setVideoStreamCreator(&makeDShowVideoStream);
        os::setVirtualTime(10000);
    }

    void TearDown() override
    {
        // Still set when a failed assertion left the test early; released while the base fixture
        // is still up.
        if (stream)
            stream->releaseReference();
        setVideoStreamCreator(previousHook);
        os::media::setSixteenBitSurfaces(false);
        GLDrawingTest::TearDown();
    }

    // Both fake clocks move by the same amount, so they stay in step.
    void advance(u32 ms)
    {
        clock.advanceMs(ms);
        os::updateRealTime();
        mediaClock.advanceMs(ms);
    }

    // Plays the clip from its start; false when it did not open.
    bool play(const char* clip)
    {
        fileName = test::videoClip(clip);
        stream = driver->createVideoStream(fileName.c_str());
        // When play() fails the stream stays in the member, and TearDown() releases it.
        return stream && stream->play(false);
    }

    // Texels of the top-left width × height that differ from `expected`.
    int offTexels(u32 width, u32 height, const std::function<u32(u32, u32)>& expected)
    {
        ITexture* texture = stream->texture();
        const u8* texels = static_cast<const u8*>(texture->lock(true));
        int off = 0;
        for (u32 y = 0; y < height; ++y)
            for (u32 x = 0; x < width; ++x) {
                u32 value;
                // Rows are stepped by the texture's pitch, not by width × 4, because the texture
                // can be wider than the frame.
                std::memcpy(&value, texels + y * texture->pitch() + 4 * x, 4);
                off += value != expected(x, y);
            }
        texture->unlock();
        return off;
    }

    test::FakeClock clock{1000000, 50000};
    test::FakeMediaClock mediaClock{5};
    VideoStreamCreator previousHook = nullptr;
    IVideoStreamControl* stream = nullptr;
    std::string fileName;
};

TEST_F(GLStreamTest, FramesArriveExactlyInTheTextureAndOnScreen)
{
    for (auto [clip, w, h] : {std::tuple{"clip32x16.avi", 32u, 16u}, std::tuple{"clip33x17.avi", 33u, 17u}}) {
        SCOPED_TRACE(clip);
        // Switched on so the checks below can tell that the stream made its texture without mip
        // maps and still left the flag as it was.
        driver->setTextureFlag(ETCF_CREATE_MIP_MAPS, true);
        ASSERT_TRUE(play(clip));
        ITexture* texture = stream->texture();
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->format(), ECF_A8R8G8B8);
        EXPECT_EQ(texture->size(), core::size2du(w, h));
        EXPECT_FALSE(texture->hasMipLevels()) << "made with mip maps switched off";
        EXPECT_TRUE(driver->textureFlag(ETCF_CREATE_MIP_MAPS));

        // Steps add up: 0, 120, 500 and 970 ms fall in frames 0, 1, 5 and 9 at 100 ms a frame, so
        // frames in between are passed over.
        for (auto [step, frame] : {std::pair{0u, 0u}, {120u, 1u}, {380u, 5u}, {470u, 9u}}) {
            advance(step);
            stream->update();
            EXPECT_EQ(offTexels(w, h, [&](u32 x, u32 y) { return test::clipPixel(frame, x, y, w); }), 0)
                << "frame " << frame;
            beginFrame();
            driver->drawImage(texture, core::position2di(3, 5), core::recti(0, 0, s32(w), s32(h)), nullptr,
                              SColor(0xffffffff), false, false);
            IImage* shot = capture();
            ASSERT_NE(shot, nullptr);
            u32 off = 0;
            // The image was drawn at (3, 5), hence the same offset when reading the capture.
            for (u32 y = 0; y < h; ++y)
                for (u32 x = 0; x < w; ++x)
                    off += shot->getPixel(x + 3, y + 5).color != test::clipPixel(frame, x, y, w);
            EXPECT_EQ(off, 0u) << "drawn, frame " << frame;
            shot->releaseReference();
            driver->endFrame();
        }
        stream->releaseReference();
        // Cleared so TearDown() does not release it a second time.
        stream = nullptr;
    }
}

TEST_F(GLStreamTest, SixteenBitSurfacePixelsWidenWithLowBitsZero)
{
    os::media::setSixteenBitSurfaces(true);
    ASSERT_TRUE(play("clip32x16.avi"));
    advance(300);
    stream->update();
    const auto expected = [](u32 x, u32 y) {
        return colorR5G6B5ToA8R8G8B8(colorA8R8G8B8ToR5G6B5(test::clipPixel(3, x, y, 32)));
    };
    EXPECT_EQ(offTexels(32, 16, expected), 0);
    // Pins the expectation itself: white's 31, 63, 31 shift up to 0xf8, 0xfc, 0xf8, where
    // repeating the high bits would give 0xff.
    EXPECT_EQ(expected(6, 3), 0xfff8fcf8u) << "0xffff";
    EXPECT_EQ(expected(31, 3), 0xff000000u) << "0";
}

class GLStreamWithoutNPOTTest : public GLStreamTest
{
protected:
    const char* hiddenExtensions() const override { return "GL_ARB_texture_non_power_of_two"; }
};

TEST_F(GLStreamWithoutNPOTTest, TextureIsLargerAndEachFrameFillsItsTopLeft)
{
    ASSERT_TRUE(play("clip33x17.avi"));
    ITexture* texture = stream->texture();
    ASSERT_NE(texture, nullptr);
    // Each side goes up to the next power of two: 33 to 64, 17 to 32.
    EXPECT_EQ(texture->size(), core::size2du(64, 32));
    for (auto [step, frame] : {std::pair{0u, 0u}, {700u, 7u}}) {
        advance(step);
        stream->update();
        EXPECT_EQ(offTexels(33, 17, [&](u32 x, u32 y) { return test::clipPixel(frame, x, y, 33); }), 0)
            << "frame " << frame;
    }
}

} // namespace
} // namespace ulx::video::gltest
