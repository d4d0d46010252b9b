// OpenGL textures on Mesa llvmpipe: uploads in the four colour formats at
// odd widths, power-of-two scaling, the format chosen under the creation
// flags, locking, render targets with and without framebuffer objects and
// their shared depth buffers.

#include "GLDrawingFixture.h"
#include "video/ETextureCreationFlag.h"
#include "video/opengl/COpenGLTexture.h"

namespace ulx::video {
namespace {

using gltest::GLDrawingTest;

// Corner colours whose channels survive 5- and 6-bit storage unchanged.
std::vector<SColor> stripes(u32 width, u32 height)
{
    // Neighbouring pixels differ because the index moves by 1 along a row and by 2 from row to
    // row, modulo 7: (0, 0) is red, (1, 0) green and (0, 1) is palette[2], blue. A row that is
    // shifted or repeated therefore cannot pass for the right one.
    const SColor palette[] = {SColor(255, 255, 0, 0), SColor(255, 0, 255, 0), SColor(255, 0, 0, 255),
                              SColor(255, 255, 255, 0), SColor(255, 0, 255, 255), SColor(255, 255, 255, 255),
                              SColor(255, 0, 0, 0)};
    // Filled row by row, so pixel (x, y) sits at y * width + x, which is how the drawing test
    // looks it up again.
    std::vector<SColor> pixels;
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x)
            pixels.push_back(palette[(x + 2 * y) % 7]);
    return pixels;
}

TEST_F(GLDrawingTest, OddWidthTexturesGiveTheirTexelsInEachFormat)
{
    struct SCase
    {
        EColorFormat source;
        bool noAlpha;
        EColorFormat expected;
        u32 tolerance;
    };
    // 16-bit sources stay 16-bit without the 32-bit flag; the no-alpha flag
    // turns A8R8G8B8 into R8G8B8 and A1R5G5B5 into R5G6B5. Five-bit green
    // widened to six bits reads back as 251 for 255: a swap of channels or
    // a skewed row would miss by far more.
    const SCase cases[] = {{ECF_A1R5G5B5, false, ECF_A1R5G5B5, 0},
                           {ECF_A1R5G5B5, true, ECF_R5G6B5, 4},
                           {ECF_R8G8B8, true, ECF_R8G8B8, 0},
                           {ECF_A8R8G8B8, false, ECF_A8R8G8B8, 0}};
    driver->setTextureFlag(ETCF_ALWAYS_32_BIT, false);
    driver->setTextureFlag(ETCF_CREATE_MIP_MAPS, false);
    // Tightly packed rows of these widths take 10 and 14 bytes in 16-bit formats and 15 and 21 in
    // R8G8B8. None is a multiple of 4, OpenGL's default unpack alignment, so a wrong row stride
    // skews the second and third rows.
    for (u32 width : {5u, 7u}) {
        const u32 height = 3;
        const std::vector<SColor> pixels = stripes(width, height);
        for (const SCase& c : cases) {
            SCOPED_TRACE(testing::Message() << "format " << c.expected << " width " << width);
            // The flag stays set on the driver from one texture to the next, so each case sets it
            // explicitly, to false as well as to true.
            driver->setTextureFlag(ETCF_NO_ALPHA_CHANNEL, c.noAlpha);
            IImage* image = imageOf(c.source, width, height, pixels);
            ITexture* texture = driver->addTextureFromImage("stripes", image);
            image->releaseReference();
            ASSERT_NE(texture, nullptr);
            EXPECT_EQ(texture->format(), c.expected);
            // An upload with a format and type that do not fit together leaves a GL error here,
            // even if something is drawn later.
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
            EXPECT_EQ(texture->size(), core::size2du(width, height));

            beginFrame();
            // Drawn at its own size, so texel (x, y) lands on screen pixel (10 + x, 20 + y); the
            // last texel of the width 5 texture is read at (14, 22).
            driver->drawImage(texture, core::position2di(10, 20), core::recti(0, 0, width, height), nullptr,
                              SColor(255, 255, 255, 255), false, false);
            IImage* shot = capture();
            ASSERT_NE(shot, nullptr);
            u32 wrong = 0;
            for (u32 y = 0; y < height; ++y)
                for (u32 x = 0; x < width; ++x)
                    if (!near(shot->getPixel(10 + x, 20 + y), pixels[y * width + x], c.tolerance))
                        ++wrong;
            EXPECT_EQ(wrong, 0u);
            shot->releaseReference();
            driver->endFrame();
            // The next pass uses the name "stripes" again, so this texture goes first.
            driver->releaseTexture(texture);
        }
    }
}

TEST_F(GLDrawingTest, ColourFormatFollowsTheCreationFlags)
{
    struct SCase
    {
        EColorFormat source;
        u32 flags;
        EColorFormat expected;
    };
    // Two choices are made in turn. The 32-bit, 16-bit or speed flag sets the depth, and with none
    // of them the source's depth is kept; then the no-alpha flag picks the format without alpha.
    // R8G8B8 with the speed and no-alpha flags thus goes to 16 bits and then to R5G6B5. Without
    // the no-alpha flag even a source lacking alpha gains it, as the first row shows.
    const SCase cases[] = {
        {ECF_R5G6B5, 0, ECF_A1R5G5B5},
        {ECF_A1R5G5B5, ETCF_ALWAYS_32_BIT, ECF_A8R8G8B8},
        {ECF_R5G6B5, ETCF_ALWAYS_32_BIT | ETCF_NO_ALPHA_CHANNEL, ECF_R8G8B8},
        {ECF_R8G8B8, 0, ECF_A8R8G8B8},
        {ECF_A8R8G8B8, ETCF_ALWAYS_16_BIT, ECF_A1R5G5B5},
        {ECF_A8R8G8B8, ETCF_OPTIMIZED_FOR_SPEED, ECF_A1R5G5B5},
        {ECF_R8G8B8, ETCF_OPTIMIZED_FOR_SPEED | ETCF_NO_ALPHA_CHANNEL, ECF_R5G6B5},
        {ECF_A8R8G8B8, ETCF_NO_ALPHA_CHANNEL, ECF_R8G8B8},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(COpenGLTexture::bestColorFormat(c.source, c.flags), c.expected)
            << "source " << c.source << " flags " << c.flags;

    // Through the driver: flags 2 and 32 make a 16-bit image an R8G8B8 texture.
    driver->setTextureFlag(ETCF_ALWAYS_32_BIT, true);
    driver->setTextureFlag(ETCF_NO_ALPHA_CHANNEL, true);
    IImage* image = imageOf(ECF_R5G6B5, 2, 2, std::vector<SColor>(4, SColor(255, 255, 0, 0)));
    ITexture* texture = driver->addTextureFromImage("flags", image);
    image->releaseReference();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->format(), ECF_R8G8B8);
}

TEST_F(GLDrawingTest, MissingOrEmptyImagesAreLoggedAndGiveNoContent)
{
    // Built directly, not through the driver, so that the object left by a failed construction can
    // itself be examined.
    COpenGLTexture none(nullptr, "none", driver);
    EXPECT_EQ(logger.levelOf("No image for OpenGL texture."), ELL_ERROR);
    EXPECT_EQ(none.lock(), nullptr);
    // Unlocking after a lock that gave null must be harmless.
    none.unlock();

    // One zero dimension is enough to make the image invalid; the height of 4 does not help.
    IImage* empty = new CImage(ECF_A8R8G8B8, core::size2du(0, 4));
    COpenGLTexture zero(empty, "zero", driver);
    empty->releaseReference();
    EXPECT_EQ(logger.levelOf("Invalid size of image for OpenGL Texture."), ELL_ERROR);
    // OpenGL never hands out 0 as a generated texture name, so this shows that no texture was
    // created.
    EXPECT_EQ(zero.openGLTextureName(), 0u);
    EXPECT_EQ(zero.pitch(), 0u);
}

TEST_F(GLDrawingTest, ReadOnlyLockDoesNotUploadAgain)
{
    driver->setTextureFlag(ETCF_CREATE_MIP_MAPS, false);
    IImage* image = imageOf(ECF_A8R8G8B8, 4, 4, std::vector<SColor>(16, SColor(255, 255, 0, 0)));
    ITexture* texture = driver->addTextureFromImage("locked", image);
    image->releaseReference();
    ASSERT_NE(texture, nullptr);

    // Draws the texture in a fresh frame and reads a pixel inside it, so the result shows what
    // OpenGL holds, not what the locked memory holds.
    const auto drawnColour = [&] {
        beginFrame();
        driver->drawImage(texture, core::position2di(0, 0), core::recti(0, 0, 4, 4), nullptr,
                          SColor(255, 255, 255, 255), false, false);
        IImage* shot = capture();
        const SColor c = shot->getPixel(1, 1);
        shot->releaseReference();
        driver->endFrame();
        return c;
    };
    // Writes opaque blue over all 16 texels whatever the lock mode; only the unlock that follows
    // may differ in whether the change reaches OpenGL.
    const auto paint = [&](bool readOnly) {
        u32* texels = static_cast<u32*>(texture->lock(readOnly));
        ASSERT_NE(texels, nullptr);
        for (u32 i = 0; i < 16; ++i)
            texels[i] = 0xff0000ffu;
        texture->unlock();
    };

    // The read-only pass must come first, while the uploaded texture is still red. After a
    // writable pass it would be blue already, and a needless upload could not be noticed.
    paint(true);
    EXPECT_TRUE(near(drawnColour(), SColor(255, 255, 0, 0), 0));
    paint(false);
    EXPECT_TRUE(near(drawnColour(), SColor(255, 0, 0, 255), 0));
}

class GLTextureWithoutNPOTTest : public GLDrawingTest
{
protected:
    // With this extension hidden, feature 21 is reported as missing, which the test confirms
    // before relying on it.
    const char* hiddenExtensions() const override { return "GL_ARB_texture_non_power_of_two"; }
};

TEST_F(GLTextureWithoutNPOTTest, OddSizesBecomePowersOfTwoFilledByScaling)
{
    ASSERT_FALSE(driver->supportsFeature(21));
    driver->setTextureFlag(ETCF_CREATE_MIP_MAPS, false);
    // Left half red, right half blue.
    std::vector<SColor> pixels;
    for (u32 y = 0; y < 60; ++y)
        for (u32 x = 0; x < 100; ++x)
            pixels.push_back(x < 50 ? SColor(255, 255, 0, 0) : SColor(255, 0, 0, 255));
    IImage* image = imageOf(ECF_A8R8G8B8, 100, 60, pixels);
    ITexture* texture = driver->addTextureFromImage("scaled", image);
    image->releaseReference();
    ASSERT_NE(texture, nullptr);
    // Each side goes up to the next power of two, 100 to 128 and 60 to 64, while the requested
    // size is remembered for drawing.
    EXPECT_EQ(texture->size(), core::size2du(128, 64));
    EXPECT_EQ(texture->requestedSize(), core::size2du(100, 60));
    const u32* texels = static_cast<const u32*>(texture->lock(true));
    ASSERT_NE(texels, nullptr);
    // Rows are now 128 texels long, not 100. Column 10 comes from about source column 7, in the
    // red half, and column 120 from about 93, in the blue half. Had the image been copied
    // unscaled, column 120 would lie beyond its 100 columns.
    EXPECT_EQ(texels[10 * 128 + 10], 0xffff0000u);
    EXPECT_EQ(texels[10 * 128 + 120], 0xff0000ffu);
    texture->unlock();

    // Drawn in its requested size the image shows whole, not a corner of it.
    beginFrame();
    driver->drawImageScaled(texture, core::recti(0, 0, 64, 64), core::recti(0, 0, 100, 60), nullptr, nullptr,
                            false, false);
    IImage* shot = capture();
    // The colours meet at source column 50, hence at screen column 32. The two rectangles stop at
    // 30 and start at 34 to leave out texels blended by filtering. If the source rectangle were
    // taken in stored texels, the border would fall near column 41 and the blue check would fail.
    EXPECT_EQ(countOff(shot, core::recti(2, 2, 30, 62), SColor(255, 255, 0, 0), 0), 0u);
    EXPECT_EQ(countOff(shot, core::recti(34, 2, 62, 62), SColor(255, 0, 0, 255), 0), 0u);
    shot->releaseReference();
}

// Renders red with a blue lower half into the target, then draws the target
// onto the screen, where it must show upright.
void renderIntoTargetAndBack(COpenGLDriver* driver, ITexture* target, IImage*& shot)
{
    // The frame is left open for the caller. A failed assertion returns from this helper only, so
    // callers start with a null shot and test it before use.
    driver->beginFrame(true, true, SColor(255, 0, 0, 0), nullptr, nullptr);
    ASSERT_TRUE(driver->setRenderTargetTexture(target, true, true, SColor(255, 255, 0, 0)));
    driver->drawRect(SColor(255, 0, 0, 255), core::recti(0, 16, 32, 32), nullptr);
    // The screen is cleared to green, a colour the target lacks, so leftovers are easy to tell
    // apart. A target that copies the back buffer has to take its copy before this clear.
    ASSERT_TRUE(driver->setRenderTargetTexture(nullptr, true, true, SColor(255, 0, 255, 0)));
    driver->drawImage(target, core::position2di(8, 8), core::recti(0, 0, 32, 32), nullptr,
                      SColor(255, 255, 255, 255), false, false);
    shot = driver->captureScreen();
}

TEST_F(GLDrawingTest, FramebufferTargetIsDrawnBackUprightAndReadTwice)
{
    ASSERT_TRUE(driver->supportsFeature(22));
    // No name is given, so the target gets the default "rt" checked below.
    ITexture* target = driver->addRenderTargetTexture(core::size2du(32, 32), nullptr);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->name(), "rt");
    EXPECT_TRUE(target->isRenderTarget());
    EXPECT_TRUE(dynamic_cast<COpenGLTexture*>(target)->isFramebufferTexture());
    EXPECT_FALSE(target->hasMipLevels());

    IImage* shot = nullptr;
    renderIntoTargetAndBack(driver, target, shot);
    ASSERT_NE(shot, nullptr);
    // The target covers (8, 8) to (40, 40), with its halves meeting at row 24. OpenGL counts rows
    // from the bottom, so a missing flip would swap red and blue.
    EXPECT_EQ(countOff(shot, core::recti(8, 8, 40, 24), SColor(255, 255, 0, 0)), 0u);
    EXPECT_EQ(countOff(shot, core::recti(8, 24, 40, 40), SColor(255, 0, 0, 255)), 0u);
    // This strip lies right of the target's edge at column 40; green here shows that drawing into
    // the target did not spill onto the screen.
    EXPECT_EQ(countOff(shot, core::recti(44, 0, 64, 64), SColor(255, 0, 255, 0)), 0u);
    shot->releaseReference();
    driver->endFrame();

    // Each lock reads the target again, top row first.
    const u32* first = static_cast<const u32*>(target->lock(true));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first[2 * 32 + 2], 0xffff0000u);
    EXPECT_EQ(first[30 * 32 + 2], 0xff0000ffu);
    target->unlock();
    // The clear alone repaints the target green. Texels kept from the first lock would still be
    // red at the same place.
    driver->setRenderTargetTexture(target, true, true, SColor(255, 0, 255, 0));
    driver->setRenderTargetTexture(nullptr, false, false, SColor(0));
    const u32* second = static_cast<const u32*>(target->lock(true));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second[2 * 32 + 2], 0xff00ff00u);
    target->unlock();
}

TEST_F(GLDrawingTest, TargetsOfOneSizeShareOneDepthBufferUntilTheLastGoes)
{
    ITexture* a = driver->addRenderTargetTexture(core::size2du(32, 32), "a");
    ITexture* b = driver->addRenderTargetTexture(core::size2du(32, 32), "b");
    ITexture* c = driver->addRenderTargetTexture(core::size2du(16, 16), "c");
    ASSERT_TRUE(a && b && c);
    auto* fboA = dynamic_cast<COpenGLFBOTexture*>(a);
    auto* fboB = dynamic_cast<COpenGLFBOTexture*>(b);
    ASSERT_TRUE(fboA && fboB);
    EXPECT_NE(fboA->depthTexture(), nullptr);
    EXPECT_EQ(fboA->depthTexture(), fboB->depthTexture());
    // One depth buffer serves both 32x32 targets and another the 16x16 one.
    EXPECT_EQ(driver->sharedDepthTextureCount(), 2u);

    // Target b still uses the shared buffer, so the count stays at 2 until b goes as well.
    driver->releaseTexture(a);
    EXPECT_EQ(driver->sharedDepthTextureCount(), 2u);
    driver->releaseTexture(b);
    EXPECT_EQ(driver->sharedDepthTextureCount(), 1u);
    driver->releaseTexture(c);
    EXPECT_EQ(driver->sharedDepthTextureCount(), 0u);
}

class GLTextureWithoutFBOTest : public GLDrawingTest
{
protected:
    const char* hiddenExtensions() const override { return "GL_EXT_framebuffer_object"; }
};

TEST_F(GLTextureWithoutFBOTest, TargetCopiesTheBackBufferAndIsDrawnBackUpright)
{
    ASSERT_FALSE(driver->supportsFeature(22));
    // Larger than the screen and a power of two: clamped, then rounded down.
    ITexture* big = driver->addRenderTargetTexture(core::size2du(128, 256), "big");
    ASSERT_NE(big, nullptr);
    // The 64x64 screen limits both sides, and 64 is a power of two already, so rounding leaves it
    // alone.
    EXPECT_EQ(big->size(), core::size2du(64, 64));
    EXPECT_TRUE(big->isRenderTarget());

    ITexture* target = driver->addRenderTargetTexture(core::size2du(32, 32), "small");
    ASSERT_NE(target, nullptr);
    EXPECT_FALSE(dynamic_cast<COpenGLTexture*>(target)->isFramebufferTexture());
    EXPECT_EQ(driver->sharedDepthTextureCount(), 0u);
    IImage* shot = nullptr;
    renderIntoTargetAndBack(driver, target, shot);
    ASSERT_NE(shot, nullptr);
    // The same positions as with framebuffer objects: callers must not see which way the target
    // was filled.
    EXPECT_EQ(countOff(shot, core::recti(8, 8, 40, 24), SColor(255, 255, 0, 0)), 0u);
    EXPECT_EQ(countOff(shot, core::recti(8, 24, 40, 40), SColor(255, 0, 0, 255)), 0u);
    shot->releaseReference();

    // Read back through the kept image.
    const u32* texels = static_cast<const u32*>(target->lock(true));
    ASSERT_NE(texels, nullptr);
    // Row 2 is red and row 30 blue, so the copy is stored top row first although OpenGL delivers
    // the bottom row first.
    EXPECT_EQ(texels[2 * 32 + 2], 0xffff0000u);
    EXPECT_EQ(texels[30 * 32 + 2], 0xff0000ffu);
    target->unlock();
}


TEST_F(GLTextureWithoutFBOTest, SixteenBitTargetReadsBackWithinItsImage)
{
    // Under the 16-bit flag the target keeps a 2-byte image: the 4-byte
    // read-back must be converted into it, not written over its end.
    driver->setTextureFlag(ETCF_ALWAYS_32_BIT, false);
    // The 32-bit flag is switched off above so that the two depth flags do not compete.
    driver->setTextureFlag(ETCF_ALWAYS_16_BIT, true);
    ITexture* target = driver->addRenderTargetTexture(core::size2du(16, 16), "sixteen");
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->format(), ECF_A1R5G5B5);
    driver->beginFrame(true, true, SColor(255, 0, 0, 0), nullptr, nullptr);
    driver->setRenderTargetTexture(target, true, true, SColor(255, 255, 0, 0));
    // Switching back to the screen ends drawing into the target; nothing is cleared, as only the
    // target's content matters here.
    driver->setRenderTargetTexture(nullptr, false, false, SColor(0));
    const u16* texels = static_cast<const u16*>(target->lock(true));
    ASSERT_NE(texels, nullptr);
    // 16 texels of 2 bytes each.
    EXPECT_EQ(target->pitch(), 32u);
    // In A1R5G5B5, 0xfc00 is the alpha bit and five full red bits, with green and blue zero.
    EXPECT_EQ(texels[0], 0xfc00u);
    // The last texel fills bytes 510 and 511 of a 512-byte image, while unconverted 4-byte texels
    // would need 1024.
    EXPECT_EQ(texels[16 * 16 - 1], 0xfc00u);
    target->unlock();
}

} // namespace
} // namespace ulx::video
