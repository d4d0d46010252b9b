// Tessel textures (power-of-two levels, mip chain from level 0) and the depth
// buffer.

#include "support/PixelTestKit.h"
#include "video/software/CDepthBuffer.h"
#include "video/software/CSoftwareTexture2.h"

#include <gtest/gtest.h>

namespace ulx::video {
namespace {

using pixeltest::textures::checker;
using pixeltest::textures::gradient;

TEST(TesselTexture, MipChainSizes)
{
    struct Case
    {
        u32 w, h;
        // Level 0 takes the largest power of two not above each side, so 640 × 480 becomes 512 ×
        // 256. Each further level halves both sides but stops at 1, and there are eight levels
        // even for a single pixel.
        std::vector<core::size2du> levels;
    } cases[] = {
        {256, 64, {{256, 64}, {128, 32}, {64, 16}, {32, 8}, {16, 4}, {8, 2}, {4, 1}, {2, 1}}},
        {1, 1, {{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}},
        {640, 480, {{512, 256}, {256, 128}, {128, 64}, {64, 32}, {32, 16}, {16, 8}, {8, 4}, {4, 2}}},
    };
    for (const Case& c : cases) {
        CImage* image = gradient(c.w, c.h);
        CSoftwareTexture2 texture(image, "Mips", true, false);
        // The texture has to live on without the caller's reference to its source.
        image->releaseReference();
        for (u32 k = 0; k < 8; ++k) {
            // An assertion that stops the test, because the next line dereferences the level.
            ASSERT_NE(texture.levelImage(k), nullptr);
            EXPECT_EQ(texture.levelImage(k)->size(), c.levels[k]) << c.w << "x" << c.h << " level " << k;
            // Size, pitch and lock() follow the current level: at level 3 of the 256 wide texture
            // a row is 32 × 4 = 128 bytes.
            texture.setCurrentMipLevel(k);
            EXPECT_EQ(texture.size(), c.levels[k]);
            EXPECT_EQ(texture.pitch(), c.levels[k].Width * 4);
            EXPECT_EQ(texture.lock(), texture.levelImage(k)->lock());
            EXPECT_EQ(texture.currentLevelImage(), texture.levelImage(k));
        }
    }
}

TEST(TesselTexture, SizesRecordsAndFlags)
{
    CImage* image = gradient(300, 200);
    CSoftwareTexture2 texture(image, "Wall.PNG", false, false);
    image->releaseReference();
    EXPECT_EQ(texture.requestedSize(), core::size2du(300, 200));
    EXPECT_EQ(texture.size(), core::size2du(256, 128));
    EXPECT_EQ(texture.driverType(), EDT_TESSEL);
    EXPECT_EQ(texture.format(), ECF_A8R8G8B8);
    // The name is stored in lower case.
    EXPECT_EQ(texture.name(), core::stringc("wall.png"));
    EXPECT_FALSE(texture.hasMipLevels());
    EXPECT_EQ(texture.levelImage(1), nullptr);
    // Nearest source pixel: target (x, y) takes source (x × 300/256, y × 200/128).
    CImage* again = gradient(300, 200);
    // For the last pixel 255 × 300 / 256 = 298 and 127 × 200 / 128 = 198 in integer division. The
    // source was released above, so an equal gradient is built to compare with.
    EXPECT_EQ(texture.levelZeroImage()->getPixel(255, 127).color, again->getPixel(298, 198).color);
    again->releaseReference();
}

TEST(TesselTexture, EveryLevelIsTheNearestPatternOfLevelZero)
{
    CImage* image = checker(64, 64, 8, SColor(255, 255, 255, 255), SColor(255, 0, 0, 255));
    CSoftwareTexture2 texture(image, "c", true, false);
    image->releaseReference();
    CImage* zero = texture.levelZeroImage();
    for (u32 k = 1; k < 8; ++k) {
        CImage* level = texture.levelImage(k);
        const u32 w = level->size().Width, h = level->size().Height;
        // Texels are picked, never averaged: at level 1, 32 wide, pixel 5 takes column 5 × 64 / 32
        // = 10 of level 0.
        for (u32 y = 0; y < h; ++y)
            for (u32 x = 0; x < w; ++x)
                ASSERT_EQ(level->getPixel(x, y).color, zero->getPixel(x * 64 / w, y * 64 / h).color)
                    << "level " << k << " at " << x << "," << y;
    }
}

TEST(TesselTexture, RebuildTakesChangesOfLevelZero)
{
    CImage* image = pixeltest::textures::solid(16, 16, SColor(255, 0, 0, 0));
    CSoftwareTexture2 texture(image, "t", true, false);
    image->releaseReference();
    texture.levelZeroImage()->fill(SColor(255, 10, 20, 30));
    // The levels are separate copies, so a change of level 0 does not show in them until they are
    // rebuilt.
    EXPECT_EQ(texture.levelImage(3)->getPixel(0, 0).color, SColor(255, 0, 0, 0).color);
    texture.rebuildMipLevels();
    EXPECT_EQ(texture.levelImage(3)->getPixel(0, 0).color, SColor(255, 10, 20, 30).color);
}

TEST(TesselTexture, RenderTargetAndLevelsOutsideTheChainStayAtTheirLevel)
{
    CImage* image = gradient(32, 32);
    CSoftwareTexture2 target(image, "rt", false, true);
    CSoftwareTexture2 mipped(image, "m", true, false);
    image->releaseReference();
    // The target was made without a mip chain, so the request is ignored and level 0 stays
    // current.
    target.setCurrentMipLevel(3);
    EXPECT_EQ(target.currentMipLevel(), 0u);
    EXPECT_EQ(target.size(), core::size2du(32, 32));
    EXPECT_TRUE(target.isRenderTarget());
    mipped.setCurrentMipLevel(2);
    // Level 8 is one past the end. It is ignored rather than clamped, so the 2 set before remains.
    mipped.setCurrentMipLevel(8);
    EXPECT_EQ(mipped.currentMipLevel(), 2u);
}

TEST(TesselTexture, WithoutImageHasNoLevel)
{
    CSoftwareTexture2 texture(nullptr, "none", true, false);
    EXPECT_EQ(texture.lock(), nullptr);
    EXPECT_EQ(texture.size(), core::size2du(0, 0));
    EXPECT_EQ(texture.pitch(), 0u);
    // With no image there is nothing to rebuild, and the call must simply return, even though mip
    // levels were asked for.
    texture.rebuildMipLevels();
}

TEST(TesselDepthBuffer, ClearSizeAndKeptValues)
{
    IDepthBuffer* depth = createDepthBuffer(core::size2du(13, 7));
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth->pitch(), 52u);
    f32* d = static_cast<f32*>(depth->lock());
    // Zero-filled when allocated.
    for (u32 i = 0; i < 13 * 7; ++i)
        ASSERT_EQ(d[i], 0.0f);
    for (u32 i = 0; i < 13 * 7; ++i)
        d[i] = 0.5f;
    // Setting the same size must keep both the memory and its contents; index 90 is the last of
    // the 13 × 7 values.
    depth->setSize(core::size2du(13, 7));
    EXPECT_EQ(depth->lock(), d);
    EXPECT_EQ(static_cast<f32*>(depth->lock())[90], 0.5f);
    depth->clear();
    for (u32 i = 0; i < 13 * 7; ++i)
        ASSERT_EQ(d[i], 0.0f) << i;

    static_cast<f32*>(depth->lock())[0] = 2.0f;
    // Also 91 values, but another shape. It must count as a new size and start from zero, so
    // comparing the number of values would not be enough. The pointer d is not used from here on.
    depth->setSize(core::size2du(7, 13));
    EXPECT_EQ(depth->size(), core::size2du(7, 13));
    EXPECT_EQ(depth->pitch(), 28u);
    EXPECT_EQ(static_cast<f32*>(depth->lock())[0], 0.0f);

    // An empty buffer has no memory to lock, and clear() must accept that.
    depth->setSize(core::size2du(0, 0));
    EXPECT_EQ(depth->lock(), nullptr);
    depth->clear();
    depth->releaseReference();
}

TEST(TesselDepthBuffer, ImpossibleSizeFailsCleanly)
{
    // 65536 × 65536 is 2^32 values, which wraps to 0 in 32 bits, and would need 16 GiB as floats.
    // The factory must return null instead of a buffer that is too small.
    EXPECT_EQ(createDepthBuffer(core::size2du(0x10000, 0x10000)), nullptr);
}

} // namespace
} // namespace ulx::video
