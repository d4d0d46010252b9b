// Textures and render targets of the Direct3D 8 driver on the stand-in's
// Direct3D 8 face: formats, mip levels, render-target locks, binding and the
// reset.

#include "tests/support/D3D8Standin.h"
#include "tests/support/RecordingLogger.h"
#include "video/CImage.h"
#include "video/ETextureCreationFlag.h"
#include "video/d3d8/CD3D8Driver.h"
#include "video/d3d8/CD3D8Texture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace ulx::video {
namespace {

using namespace d3d9;
using test::D3D8Standin;
using test::RecordingLogger;

class D3D8Textures : public testing::Test
{
protected:
    void SetUp() override
    {
        driver = static_cast<CD3D8Driver*>(makeDirect3D8Driver({800, 600}, D3D8Standin::window(), 32, false, true,
                                                               nullptr, false, false, false, false));
        ASSERT_NE(driver, nullptr);
        // Creation flags influence format and mip levels, so they are switched off here and a test
        // turns on just those it needs.
        for (u32 f : {ETCF_ALWAYS_16_BIT, ETCF_ALWAYS_32_BIT, ETCF_OPTIMIZED_FOR_QUALITY, ETCF_OPTIMIZED_FOR_SPEED,
                      ETCF_CREATE_MIP_MAPS, ETCF_NO_ALPHA_CHANNEL})
            driver->setTextureFlag(f, false);
    }
    void TearDown() override
    {
        // TearDown also runs when the assertion in SetUp fails, and then there is no driver to
        // release.
        if (driver)
            driver->releaseReference();
        EXPECT_EQ(standin.aliveTotal(), 0u);
    }

    // The bytes are copied in one piece, so they must be tightly packed rows and no more than the
    // image holds. The caller owns the returned texture.
    CD3D8Texture* texture(EColorFormat format, core::size2du size, const std::vector<u8>& pixels)
    {
        CImage image(format, size);
        std::memcpy(image.lock(), pixels.data(), pixels.size());
        return static_cast<CD3D8Texture*>(driver->createDriverTexture(&image, "t"));
    }

    // Level `level` as tightly packed rows.
    static std::vector<u8> level(CD3D8Texture* t, u32 level, SSurfaceDesc& desc)
    {
        // The description also goes back to the caller, who needs the size of the level just read.
        t->d3dTexture()->GetLevelDesc(level, desc);
        SLockedRect locked;
        EXPECT_EQ(t->d3dTexture()->LockRect(level, locked, nullptr, LOCK_READONLY), RES_OK);
        const u32 row = desc.width * formatBytesPerPixel(desc.format);
        std::vector<u8> out;
        for (u32 y = 0; y < desc.height; ++y) {
            // The pitch may be larger than the row, so rows are found by pitch but copied by their
            // pixel width, which leaves padding out.
            const u8* p = static_cast<const u8*>(locked.bits) + static_cast<size_t>(y) * locked.pitch;
            out.insert(out.end(), p, p + row);
        }
        t->d3dTexture()->UnlockRect(level);
        return out;
    }

    D3D8Standin standin;
    CD3D8Driver* driver = nullptr;
};

// A fixed seed gives the same bytes on each run. The byte comes from bits 16 to 23, because the
// low bits of such a generator repeat after short periods.
std::vector<u8> pattern(size_t bytes)
{
    std::vector<u8> out(bytes);
    u32 seed = 12345;
    for (u8& b : out) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<u8>(seed >> 16);
    }
    return out;
}

// The expected lower level: each pixel from the 2 x 2 block above, reads
// clamped to the upper level.
std::vector<u8> reference(const std::vector<u8>& up, u32 w, u32 h, bool wide)
{
    // Each side is halved but never falls below one: 256 x 1 becomes 128 x 1, and 1 x 8 becomes 1
    // x 4.
    const u32 lw = w > 1 ? w / 2 : 1, lh = h > 1 ? h / 2 : 1;
    const u32 bpp = wide ? 4 : 2;
    std::vector<u8> out(static_cast<size_t>(lw) * lh * bpp);
    // With a height of 1, reading (0, 1) gives (0, 0) again, so the one row counts twice in the
    // average. The value starts at zero because a 16-bit pixel fills just two of its four bytes.
    const auto at = [&](u32 x, u32 y) {
        x = x < w ? x : w - 1;
        y = y < h ? y : h - 1;
        u32 v = 0;
        std::memcpy(&v, &up[(static_cast<size_t>(y) * w + x) * bpp], bpp);
        return v;
    };
    for (u32 y = 0; y < lh; ++y)
        for (u32 x = 0; x < lw; ++x) {
            const u32 p[4] = {at(2 * x, 2 * y), at(2 * x + 1, 2 * y), at(2 * x, 2 * y + 1), at(2 * x + 1, 2 * y + 1)};
            u32 v = 0;
            if (wide) {
                // Each byte channel is averaged on its own so that no carry reaches its neighbour,
                // and the division cuts off: 255, 255, 255 and 254 add up to 1019 and give 254.
                for (u32 s = 0; s < 32; s += 8)
                    v |= (((p[0] >> s & 0xff) + (p[1] >> s & 0xff) + (p[2] >> s & 0xff) + (p[3] >> s & 0xff)) / 4) << s;
            } else {
                // The three colour channels are five bits wide and start at bits 0, 5 and 10.
                for (u32 s : {0u, 5u, 10u})
                    v |= (((p[0] >> s & 31) + (p[1] >> s & 31) + (p[2] >> s & 31) + (p[3] >> s & 31)) / 4) << s;
                // The alpha bit survives only if all four pixels have it, which equals the
                // truncated average: three of four gives 3 / 4 = 0.
                v |= p[0] & p[1] & p[2] & p[3] & 0x8000;
            }
            std::memcpy(&out[(static_cast<size_t>(y) * lw + x) * bpp], &v, bpp);
        }
    return out;
}

TEST_F(D3D8Textures, MipLevelsOfTheTwoFilteredFormatsAreAllDefined)
{
    driver->setTextureFlag(ETCF_CREATE_MIP_MAPS, true);
    const struct
    {
        const char* name;
        EColorFormat format;
        core::size2du size;
        u32 flag;
    } cases[] = {
        // The walk stops after 4 x 1; 2 x 1 and 1 x 1 are filled the same way.
        {"256 x 64, 32 bits", ECF_A8R8G8B8, {256, 64}, ETCF_ALWAYS_32_BIT},
        // The first step reads a one-pixel level 0 within its bounds.
        {"256 x 1, 32 bits", ECF_A8R8G8B8, {256, 1}, ETCF_ALWAYS_32_BIT},
        {"64 x 16, 16 bits", ECF_A1R5G5B5, {64, 16}, ETCF_ALWAYS_16_BIT},
        {"1 x 8, 16 bits", ECF_A1R5G5B5, {1, 8}, ETCF_ALWAYS_16_BIT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The flag matches the format of the case, so the texture keeps it. It is switched off at
        // the end of the loop, or the next case could run with both depth flags on.
        driver->setTextureFlag(c.flag, true);
        const bool wide = c.format == ECF_A8R8G8B8;
        RecordingLogger log;
        CD3D8Texture* t = texture(c.format, c.size, pattern(static_cast<size_t>(c.size.Width) * c.size.Height * (wide ? 4 : 2)));
        ASSERT_NE(t->d3dTexture(), nullptr);
        EXPECT_TRUE(t->hasMipLevels());
        // A supported format must not bring up the warning that the next test expects.
        EXPECT_TRUE(log.lines.empty());
        SSurfaceDesc desc;
        std::vector<u8> upper = level(t, 0, desc);
        const u32 levels = t->d3dTexture()->GetLevelCount();
        EXPECT_GT(levels, 1u);
        for (u32 l = 1; l < levels; ++l) {
            SCOPED_TRACE(l);
            // The size of the upper level is saved first, because level() overwrites desc with
            // that of the lower one.
            const u32 w = desc.width, h = desc.height;
            const std::vector<u8> lower = level(t, l, desc);
            // The expected pixels come from the level actually read above, not from a computed
            // chain, so a mistake shows at the level where it happens.
            EXPECT_EQ(lower, reference(upper, w, h, wide));
            upper = lower;
        }
        t->releaseReference();
        driver->setTextureFlag(c.flag, false);
    }
}

TEST_F(D3D8Textures, OtherFormatsKeepOnlyLevelZero)
{
    driver->setTextureFlag(ETCF_CREATE_MIP_MAPS, true);
    // Sixteen bits without alpha turn the source into R5G6B5, which the mip filter does not
    // handle.
    driver->setTextureFlag(ETCF_ALWAYS_16_BIT, true);
    driver->setTextureFlag(ETCF_NO_ALPHA_CHANNEL, true);
    RecordingLogger log;
    CD3D8Texture* t = texture(ECF_A1R5G5B5, {16, 16}, pattern(16 * 16 * 2));
    EXPECT_EQ(t->format(), ECF_R5G6B5);
    EXPECT_TRUE(log.has("Unsupported mipmap format, cannot copy.", ELL_WARNING));
    SSurfaceDesc desc;
    // The lower levels exist but were never written, so they read as zeros at two bytes per pixel.
    for (u32 l = 1; l < t->d3dTexture()->GetLevelCount(); ++l) {
        const std::vector<u8> bytes = level(t, l, desc);
        EXPECT_EQ(bytes, std::vector<u8>(static_cast<size_t>(desc.width) * desc.height * 2, 0)) << l;
    }
    t->releaseReference();
}

TEST_F(D3D8Textures, RenderTargetsAreRoundedBoundAndLockedAsCopies)
{
    {
        RecordingLogger log;
        ITexture* rt = driver->addRenderTargetTexture({300, 200}, nullptr);
        ASSERT_NE(rt, nullptr);
        // Both sides go up to the next power of two: 300 to 512 and 200 to 256.
        EXPECT_EQ(rt->size(), core::size2du(512, 256));
        EXPECT_EQ(rt->format(), ECF_A8R8G8B8);
        EXPECT_EQ(rt->pitch(), 512u * 4);
        // A null name is replaced by this default.
        EXPECT_STREQ(rt->name().c_str(), "rt");
        EXPECT_TRUE(log.lines.empty());

        // Bound with the device's own depth buffer; the viewport stays held
        // to the screen.
        ASSERT_TRUE(driver->setRenderTargetTexture(rt, true, true, SColor(0xff0000ff)));
        EXPECT_EQ(driver->renderTargetSize(), core::size2du(512, 256));
        EXPECT_EQ(standin.log().count("SetRenderTarget"), 1u);
        // The rectangle is larger than the 512 x 256 target but fits 800 x 600, so it comes back
        // unchanged.
        driver->setViewport(core::recti(0, 0, 700, 500));
        EXPECT_EQ(driver->viewport(), core::recti(0, 0, 700, 500));
        // A null target brings the screen back, and with it the size of 800 x 600.
        EXPECT_TRUE(driver->setRenderTargetTexture(nullptr, false, false, SColor(0)));
        EXPECT_EQ(driver->renderTargetSize(), core::size2du(800, 600));
        EXPECT_TRUE(log.lines.empty());

        // A lock gives a copy of level 0: writes into it do not reach the
        // target, and the image surface is made once.
        u32* bits = static_cast<u32*>(rt->lock());
        ASSERT_NE(bits, nullptr);
        const u32 first = bits[0];
        // Flipping every bit makes sure that the written value differs from the old one, whatever
        // that was.
        bits[0] = first ^ 0xffffffffu;
        rt->unlock();
        bits = static_cast<u32*>(rt->lock(true));
        ASSERT_NE(bits, nullptr);
        // The old value is back because the second lock copied the target again, which is why
        // CopyRects is counted twice.
        EXPECT_EQ(bits[0], first);
        rt->unlock();
        EXPECT_EQ(standin.log().count("CreateImageSurface"), 1u);
        EXPECT_EQ(standin.log().count("CopyRects"), 2u);

        // A reset leaves it with a Direct3D texture of the same size.
        EXPECT_TRUE(driver->resetDevice());
        // The same texture object stays usable across the reset, so pointers held by callers
        // remain valid.
        ASSERT_NE(static_cast<CD3D8Texture*>(rt)->d3dTexture(), nullptr);
        EXPECT_EQ(rt->size(), core::size2du(512, 256));
    }
    {
        // Larger than the screen in either direction.
        RecordingLogger log;
        // 1024 exceeds both 800 and 600. Adding such a target works; setting it is what gets
        // refused.
        ITexture* big = driver->addRenderTargetTexture({1024, 1024}, "big");
        EXPECT_FALSE(driver->setRenderTargetTexture(big, false, false, SColor(0)));
        EXPECT_TRUE(log.has("Error: Tried to set a render target texture which is bigger than the screen.", ELL_ERROR));
    }
    {
        RecordingLogger log;
        // The failure strikes at the lock, since the image surface is made there and not with the
        // target. A new target is needed because the first already has its surface.
        standin.config().failures["CreateImageSurface"] = RES_OUTOFVIDEOMEMORY;
        ITexture* rt = driver->addRenderTargetTexture({64, 64}, "second");
        EXPECT_EQ(rt->lock(), nullptr);
        EXPECT_TRUE(log.has("Could not lock DIRECT3D8 Texture.", ELL_ERROR));
        standin.config().failures.clear();
    }
}

TEST_F(D3D8Textures, TexturesBindToStagesAndLeaveThemWhenGone)
{
    CD3D8Texture* t = texture(ECF_A8R8G8B8, {8, 8}, pattern(8 * 8 * 4));
    SMaterial m;
    m.setLayerTexture(0, t);
    driver->setCurrentMaterial(m);
    EXPECT_EQ(standin.log().count("SetTexture"), 1u);
    // The texture is released while still bound to stage 0, so the driver must forget it there.
    t->releaseReference();
    // A texture made afterwards is bound, even where the old one was.
    CD3D8Texture* again = texture(ECF_A8R8G8B8, {8, 8}, pattern(8 * 8 * 4));
    m.setLayerTexture(0, again);
    driver->setCurrentMaterial(m);
    // Two calls in total: the release made none, and the second binding was not skipped as a
    // repeat, even if the new texture lies at the old address.
    EXPECT_EQ(standin.log().count("SetTexture"), 2u);
    again->releaseReference();
}

} // namespace
} // namespace ulx::video
