// Textures of the Direct3D 9 driver on the stand-in: sizes, formats with
// their retries, uploads through padded pitches, the software mip chain and
// stage bindings.

#include "tests/support/D3D9Standin.h"
#include "tests/support/RecordingLogger.h"
#include "video/CImage.h"
#include "video/ETextureCreationFlag.h"
#include "video/d3d9/CD3D9Driver.h"
#include "video/d3d9/CD3D9Texture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace ulx::video {
namespace {

using namespace d3d9;
using test::D3D9Standin;
using test::RecordingLogger;

class D3D9Textures : public testing::Test
{
protected:
    // Switches the six creation flags off after creating the driver, so that a test's formats
    // follow only from the flags it sets itself. A second call overwrites the pointer, so the
    // earlier driver must be released first.
    void make()
    {
        driver = static_cast<CD3D9Driver*>(makeDirect3D9Driver({100, 80}, D3D9Standin::window(), 32, false, false,
                                                               nullptr, false, false, false, false, nullptr));
        ASSERT_NE(driver, nullptr);
        for (u32 f : {ETCF_ALWAYS_16_BIT, ETCF_ALWAYS_32_BIT, ETCF_OPTIMIZED_FOR_QUALITY, ETCF_OPTIMIZED_FOR_SPEED,
                      ETCF_CREATE_MIP_MAPS, ETCF_NO_ALPHA_CHANNEL})
            driver->setTextureFlag(f, false);
    }
    void TearDown() override
    {
        if (driver)
            driver->releaseReference();
        // Counted only after the driver's release, so a reference leaked by the test or by the
        // driver fails here.
        EXPECT_EQ(standin.aliveTotal(), 0u);
    }

    // Pixels are copied as one block, so they must be packed rows in the image's own format and no
    // more than the image holds. An empty vector suits tests that look only at size or format. The
    // caller owns the returned reference.
    CD3D9Texture* texture(EColorFormat format, core::size2du size, const std::vector<u8>& pixels = {})
    {
        CImage image(format, size);
        if (!pixels.empty())
            std::memcpy(image.lock(), pixels.data(), pixels.size());
        return static_cast<CD3D9Texture*>(driver->createDriverTexture(&image, "t"));
    }

    // Level `level` as tightly packed rows.
    std::vector<u8> level(CD3D9Texture* t, u32 level)
    {
        SSurfaceDesc desc;
        t->d3dTexture()->GetLevelDesc(level, desc);
        SLockedRect locked;
        // An EXPECT, because gtest's ASSERT macros need a function that returns void.
        EXPECT_EQ(t->d3dTexture()->LockRect(level, locked, nullptr, LOCK_READONLY), RES_OK);
        // The row length follows the format the surface really has, while the pitch may be larger.
        // For 5 × 3 texels of A8R8G8B8 each row gives 20 bytes, 60 in all, and the padding is left
        // out, so the result compares directly with source pixels.
        const u32 row = desc.width * formatBytesPerPixel(desc.format);
        std::vector<u8> out;
        for (u32 y = 0; y < desc.height; ++y) {
            const u8* p = static_cast<const u8*>(locked.bits) + static_cast<size_t>(y) * locked.pitch;
            out.insert(out.end(), p, p + row);
        }
        t->d3dTexture()->UnlockRect(level);
        return out;
    }

    // Asks the surface itself, so it shows the format that was granted after a retry, not the one
    // first requested.
    static EFormat d3dFormat(CD3D9Texture* t)
    {
        SSurfaceDesc desc;
        t->d3dTexture()->GetLevelDesc(0, desc);
        return desc.format;
    }

    D3D9Standin standin;
    CD3D9Driver* driver = nullptr;
};

// Each side is rounded up by itself: 300 lies above 256 and becomes 512, 200 lies above 128 and
// becomes 256. The requested size stays as it was.
TEST_F(D3D9Textures, SizeRoundsToPowersOfTwoWithoutNonPowerOfTwoSupport)
{
    standin.config().caps.textureCaps |= PTEXTURECAPS_POW2;
    make();
    CD3D9Texture* t = texture(ECF_A8R8G8B8, {300, 200});
    EXPECT_EQ(t->size(), core::size2du(512, 256));
    EXPECT_EQ(t->requestedSize(), core::size2du(300, 200));
    t->releaseReference();
    standin.config().caps.textureCaps &= ~PTEXTURECAPS_POW2;
    // The first driver has to go before make() replaces the pointer, or TearDown would find its
    // objects alive.
    driver->releaseReference();
    make();
    t = texture(ECF_A8R8G8B8, {300, 200});
    EXPECT_EQ(t->size(), core::size2du(300, 200));
    t->releaseReference();
}

TEST_F(D3D9Textures, FormatsFromFlagsWithRetries)
{
    make();
    struct SCase
    {
        std::vector<u32> flags;
        EColorFormat image;
        // FMT_UNKNOWN stands for a case in which nothing is refused.
        EFormat refused;
        EFormat expected;
    };
    // Without a refusal the flags alone decide: the 32-bit flag gives A8R8G8B8, or R8G8B8 without
    // alpha, and no flag at all gives a 16-bit format. A refused 32-bit format falls back to the
    // 16-bit one with the same alpha choice, R8G8B8 to R5G6B5 and A8R8G8B8 to A1R5G5B5. Under the
    // quality flag the image's own depth counts. Flags are set in the listed order, and speed set
    // after 32-bit gives 16-bit.
    const SCase cases[] = {
        {{ETCF_ALWAYS_32_BIT}, ECF_A8R8G8B8, FMT_UNKNOWN, FMT_A8R8G8B8},
        {{ETCF_ALWAYS_32_BIT, ETCF_NO_ALPHA_CHANNEL}, ECF_A8R8G8B8, FMT_UNKNOWN, FMT_R8G8B8},
        {{ETCF_ALWAYS_32_BIT, ETCF_NO_ALPHA_CHANNEL}, ECF_A8R8G8B8, FMT_R8G8B8, FMT_R5G6B5},
        {{ETCF_ALWAYS_32_BIT}, ECF_A8R8G8B8, FMT_A8R8G8B8, FMT_A1R5G5B5},
        {{ETCF_ALWAYS_32_BIT, ETCF_OPTIMIZED_FOR_SPEED}, ECF_A8R8G8B8, FMT_UNKNOWN, FMT_A1R5G5B5},
        {{ETCF_OPTIMIZED_FOR_QUALITY}, ECF_R8G8B8, FMT_UNKNOWN, FMT_A8R8G8B8},
        {{ETCF_OPTIMIZED_FOR_QUALITY}, ECF_R5G6B5, FMT_UNKNOWN, FMT_A1R5G5B5},
        {{ETCF_ALWAYS_16_BIT, ETCF_NO_ALPHA_CHANNEL}, ECF_A8R8G8B8, FMT_UNKNOWN, FMT_R5G6B5},
        {{}, ECF_A8R8G8B8, FMT_UNKNOWN, FMT_A1R5G5B5},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.expected << " refused " << c.refused);
        for (u32 f : c.flags)
            driver->setTextureFlag(f, true);
        standin.config().textureFormatFailures.clear();
        if (c.refused != FMT_UNKNOWN)
            standin.config().textureFormatFailures[c.refused] = RES_INVALIDCALL;
        CD3D9Texture* t = texture(c.image, {8, 8});
        ASSERT_NE(t->d3dTexture(), nullptr);
        EXPECT_EQ(d3dFormat(t), c.expected);
        EXPECT_EQ(t->format(), d3dFormatToColorFormat(c.expected));
        t->releaseReference();
        for (u32 f : c.flags)
            driver->setTextureFlag(f, false);
    }
    // A refused 16-bit format has no retry.
    standin.config().textureFormatFailures = {{FMT_A1R5G5B5, RES_OUTOFVIDEOMEMORY}};
    RecordingLogger log;
    // The texture object exists even when the device texture could not be made; it only has
    // nothing to lock, and still needs its release.
    CD3D9Texture* t = texture(ECF_A8R8G8B8, {8, 8});
    EXPECT_EQ(t->d3dTexture(), nullptr);
    EXPECT_EQ(t->lock(), nullptr);
    EXPECT_TRUE(log.has("Could not create DIRECT3D9 Texture.", ELL_WARNING));
    t->releaseReference();
}

TEST_F(D3D9Textures, UploadThroughPaddedPitch)
{
    make();
    driver->setTextureFlag(ETCF_ALWAYS_32_BIT, true);
    std::vector<u8> pixels(5 * 3 * 4);
    // The factor 7 is odd, so the 60 bytes are all different modulo 256. A shifted row or swapped
    // channel therefore cannot match by chance.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<u8>(i * 7 + 1);
    standin.config().caps.textureCaps &= ~PTEXTURECAPS_POW2;
    CD3D9Texture* t = texture(ECF_A8R8G8B8, {5, 3}, pixels);
    EXPECT_EQ(t->pitch(), 5u * 4 + standin.config().pitchPadding);
    EXPECT_EQ(level(t, 0), pixels);
    // lock() gives the rows at that pitch.
    const u8* locked = static_cast<const u8*>(t->lock(true));
    ASSERT_NE(locked, nullptr);
    // The second row starts one pitch into the texture but 20 bytes into the source. Only 20 bytes
    // are compared, since what follows them is padding.
    EXPECT_EQ(std::memcmp(locked + t->pitch(), pixels.data() + 20, 20), 0);
    t->unlock();
    t->releaseReference();
}

// A 2 × 2 texture has one texel in level 1, the average of all four, taken for each channel
// separately. The divisions drop the remainder: 387 / 4 gives 96 and 510 / 4 gives 127, where
// rounding to nearest would give 97 and 128.
TEST_F(D3D9Textures, BoxFilterTwoByTwoByHand)
{
    make();
    driver->setTextureFlag(ETCF_CREATE_MIP_MAPS, true);
    {
        driver->setTextureFlag(ETCF_ALWAYS_32_BIT, true);
        const u32 px[4] = {0xff000000, 0x01010101, 0x03ff0203, 0x80fe0001};
        std::vector<u8> bytes(16);
        std::memcpy(bytes.data(), px, 16);
        CD3D9Texture* t = texture(ECF_A8R8G8B8, {2, 2}, bytes);
        ASSERT_TRUE(t->hasMipLevels());
        std::vector<u8> low = level(t, 1);
        u32 v;
        std::memcpy(&v, low.data(), 4);
        // a (255+1+3+128)/4 = 96, r (0+1+255+254)/4 = 127, g (0+1+2+0)/4 = 0, b (0+1+3+1)/4 = 1
        EXPECT_EQ(v, 0x607f0001u);
        t->releaseReference();
        driver->setTextureFlag(ETCF_ALWAYS_32_BIT, false);
    }
    {
        driver->setTextureFlag(ETCF_ALWAYS_16_BIT, true);
        // Without this flag the 16-bit texture would be A1R5G5B5, and the six bits of green would
        // not be tested.
        driver->setTextureFlag(ETCF_NO_ALPHA_CHANNEL, true);
        // R5G6B5: red 31,0,0,1 → 8-bit 248,0,0,8 → 64 → 8; green 63,1,0,0 → 252,4,0,0 → 64 → 16; blue 0,0,31,2.
        const u16 px[4] = {static_cast<u16>(31 << 11 | 63 << 5), static_cast<u16>(1 << 5), 31,
                           static_cast<u16>(1 << 11 | 2)};
        std::vector<u8> bytes(8);
        std::memcpy(bytes.data(), px, 8);
        CD3D9Texture* t = texture(ECF_R5G6B5, {2, 2}, bytes);
        // The expected value is packed by hand for this layout, so any other format must stop the
        // test here.
        ASSERT_EQ(d3dFormat(t), FMT_R5G6B5);
        std::vector<u8> low = level(t, 1);
        u16 v;
        std::memcpy(&v, low.data(), 2);
        // blue (0+0+248+16)/4 = 66 → 8
        EXPECT_EQ(v, static_cast<u16>(8 << 11 | 16 << 5 | 8));
        t->releaseReference();
        // The 16-bit flag stays on, so with alpha allowed again the next block gets A1R5G5B5.
        driver->setTextureFlag(ETCF_NO_ALPHA_CHANNEL, false);
    }
    {
        // A1R5G5B5: alpha 1,1,0,0 → 127 → top bit 0; 1,1,1,0 → 191 → 1.
        const u16 a[4] = {0x8000 | 31 << 10, 0x8000 | 1 << 5, 0x8000 | 31, 4 << 10};
        std::vector<u8> bytes(8);
        std::memcpy(bytes.data(), a, 8);
        CD3D9Texture* t = texture(ECF_A1R5G5B5, {2, 2}, bytes);
        ASSERT_EQ(d3dFormat(t), FMT_A1R5G5B5);
        std::vector<u8> low = level(t, 1);
        u16 v;
        std::memcpy(&v, low.data(), 2);
        // red (248+0+0+32)/4 = 70 → 8; green (0+8+0+0)/4 = 2 → 0; blue 248/4 = 62 → 7
        EXPECT_EQ(v, static_cast<u16>(1 << 15 | 8 << 10 | 0 << 5 | 7));
        t->releaseReference();
    }
}

// In a 256 × 4 texture the height reaches 1 after two halvings while the width is still 64, and in
// 1 × 256 the width is 1 from the start. The short side must stay at 1 while the other goes on
// shrinking.
TEST_F(D3D9Textures, ChainsReachOnePixelAndStayInBounds)
{
    make();
    driver->setTextureFlag(ETCF_CREATE_MIP_MAPS, true);
    driver->setTextureFlag(ETCF_ALWAYS_32_BIT, true);
    for (core::size2du size : {core::size2du(256, 256), core::size2du(256, 4), core::size2du(1, 256)}) {
        SCOPED_TRACE(testing::Message() << size.Width << "x" << size.Height);
        RecordingLogger log;
        std::vector<u8> pixels(size.Width * size.Height * 4, 0x40);
        CD3D9Texture* t = texture(ECF_A8R8G8B8, size, pixels);
        const u32 levels = t->d3dTexture()->GetLevelCount();
        const std::vector<u8> last = level(t, levels - 1);
        // The average of equal bytes is the same byte, so a value other than 0x40 means that
        // something outside the level above was read. Four bytes in all also prove that the last
        // level is a single 32-bit texel.
        EXPECT_EQ(last, std::vector<u8>(4, 0x40));
        for (size_t i = 0; i < log.lines.size(); ++i)
            EXPECT_LT(log.levels[i], ELL_WARNING) << log.lines[i];
        t->releaseReference();
    }
}

TEST_F(D3D9Textures, UnsupportedMipFormat)
{
    // The device accepts the request for A8R8G8B8 but delivers X8R8G8B8, which the mip copy does
    // not handle. Creation still yields a texture and only a warning tells of it.
    standin.config().textureSubstitutes[FMT_A8R8G8B8] = FMT_X8R8G8B8;
    make();
    driver->setTextureFlag(ETCF_CREATE_MIP_MAPS, true);
    driver->setTextureFlag(ETCF_ALWAYS_32_BIT, true);
    RecordingLogger log;
    CD3D9Texture* t = texture(ECF_A8R8G8B8, {4, 4});
    EXPECT_TRUE(log.has("Unsupported mipmap format, cannot copy.", ELL_WARNING));
    t->releaseReference();
}

TEST_F(D3D9Textures, MipMapsOffWithoutTheFeature)
{
    standin.config().caps.textureCaps &= ~PTEXTURECAPS_MIPMAP;
    make();
    // The request is dropped without the capability, so the flag reads back as false.
    driver->setTextureFlag(ETCF_CREATE_MIP_MAPS, true);
    EXPECT_FALSE(driver->textureFlag(ETCF_CREATE_MIP_MAPS));
}

TEST_F(D3D9Textures, DestroyedTextureLeavesNoStageNamingIt)
{
    make();
    CD3D9Texture* first = texture(ECF_A8R8G8B8, {4, 4});
    ASSERT_TRUE(driver->bindTexture(0, first));
    // Stage 1 stays empty between the two, so the clearing must not end at the first stage that
    // names the texture, nor at an empty one.
    ASSERT_TRUE(driver->bindTexture(2, first));
    first->releaseReference();
    EXPECT_EQ(driver->stageTexture(0), nullptr);
    EXPECT_EQ(driver->stageTexture(2), nullptr);
    // The allocator may hand out the first texture's address again. The device's own state is
    // checked below, because a stale entry could make the new binding look like no change.
    CD3D9Texture* second = texture(ECF_A8R8G8B8, {4, 4});
    ASSERT_TRUE(driver->bindTexture(0, second));
    EXPECT_EQ(standin.device()->state().textures[0], second->d3dTexture());
    // Unbinding must reach the device too: its texture pointer is cleared and the stage's texture
    // transform is disabled.
    ASSERT_TRUE(driver->bindTexture(0, nullptr));
    EXPECT_EQ(standin.device()->state().textures[0], nullptr);
    EXPECT_EQ(standin.device()->state().stageStates[0][TSS_TEXTURETRANSFORMFLAGS], u32(TTFF_DISABLE));
    second->releaseReference();
}

TEST_F(D3D9Textures, ForeignTextureIsRefused)
{
    make();
    RecordingLogger log;
    // A texture of the null driver has no Direct3D texture behind it, so it cannot be bound. It
    // lives on the stack and nothing may be left pointing at it.
    CNullDriver::SDummyTexture foreign("x");
    EXPECT_FALSE(driver->bindTexture(1, &foreign));
    EXPECT_TRUE(log.has("Fatal Error: Tried to set a texture not owned by this driver.", ELL_ERROR));
}

TEST_F(D3D9Textures, DriverWithListedTexturesLeavesNothingAlive)
{
    make();
    CImage image(ECF_A8R8G8B8, {16, 16});
    // These textures are in the driver's list and the test does not release them; the driver's own
    // end has to do it.
    ASSERT_NE(driver->addTextureFromImage("a", &image), nullptr);
    ASSERT_NE(driver->addTextureFromImage("b", &image), nullptr);
    driver->bindTexture(0, driver->textureAt(0));
    // The kept material holds references: the textures must still go.
    SMaterial m;
    m.setLayerTexture(0, driver->textureAt(0));
    m.setLayerTexture(1, driver->textureAt(1));
    // The local material is destroyed before TearDown, so by then only the driver's copy still
    // refers to the textures.
    driver->setCurrentMaterial(m);
}

} // namespace
} // namespace ulx::video
