// Failure paths of the Direct3D 9 driver's textures on the stand-in: depth
// surfaces and render targets the device refuses, and locks, unlocks and mip
// levels that fail. Each failure gives its message and leaves no surface,
// lock or reference behind.

#include "tests/support/D3D9Standin.h"
#include "tests/support/RecordingLogger.h"
#include "video/CImage.h"
#include "video/ETextureCreationFlag.h"
#include "video/d3d9/CD3D9Driver.h"
#include "video/d3d9/CD3D9Texture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace ulx::video {
namespace {

using namespace d3d9;
using test::D3D9Standin;
using test::RecordingLogger;

class D3D9TextureFailures : public testing::Test
{
protected:
    void SetUp() override
    {
        // 100 x 80: the main depth buffer fits no target below.
        driver = static_cast<CD3D9Driver*>(makeDirect3D9Driver({100, 80}, D3D9Standin::window(), 32, false, false,
                                                               nullptr, false, false, false, false, nullptr));
        ASSERT_NE(driver, nullptr);
        // With these flags off and 32 bit forced, texels can be compared as whole u32 values, and
        // mip levels appear only in tests that turn them on.
        for (u32 f : {ETCF_ALWAYS_16_BIT, ETCF_OPTIMIZED_FOR_QUALITY, ETCF_OPTIMIZED_FOR_SPEED, ETCF_CREATE_MIP_MAPS,
                      ETCF_NO_ALPHA_CHANNEL})
            driver->setTextureFlag(f, false);
        driver->setTextureFlag(ETCF_ALWAYS_32_BIT, true);
    }
    void TearDown() override
    {
        // TearDown also runs when the assertion in SetUp fails, so the driver may be null here.
        // The release has to come before the counts, because a living driver still holds device
        // objects.
        if (driver)
            driver->releaseReference();
        EXPECT_EQ(standin.core().lockedCount, 0u);
        EXPECT_EQ(standin.aliveTotal(), 0u);
    }
    // Arms a failure by device method name. The first skips calls succeed and later ones return
    // code until heal, so one call here can fail both an upload and a following lock.
    void fail(const std::string& method, Result code, u32 skips = 0)
    {
        standin.config().failures[method] = code;
        standin.config().failureSkips[method] = skips;
    }
    void heal()
    {
        standin.config().failures.clear();
        standin.config().failureSkips.clear();
    }
    // Makes a texture of one solid colour, so any single texel stands for its whole level. The
    // caller owns the result and gives it back with releaseReference, whereas targets from
    // addRenderTargetTexture go through releaseTexture.
    CD3D9Texture* image(core::size2du size, u32 fill)
    {
        CImage source(ECF_A8R8G8B8, size);
        u32* p = static_cast<u32*>(source.lock());
        // Indexing straight through width times height texels relies on rows that follow each
        // other without padding.
        for (u32 i = 0; i < size.Width * size.Height; ++i)
            p[i] = fill;
        return static_cast<CD3D9Texture*>(driver->createDriverTexture(&source, "t"));
    }
    // Locks the device texture directly, which reaches any mip level and bypasses the driver's own
    // lock. An armed LockRect would hit this call too, so heal comes first.
    u32 firstTexel(CD3D9Texture* t, u32 level)
    {
        SLockedRect locked;
        const Result r = t->d3dTexture()->LockRect(level, locked, nullptr, LOCK_READONLY);
        EXPECT_EQ(r, RES_OK);
        // Without a successful lock there are no bits to read. The returned marker equals none of
        // the colours the tests expect.
        if (failed(r))
            return 0xdeadbeef;
        u32 v = 0;
        std::memcpy(&v, locked.bits, 4);
        t->d3dTexture()->UnlockRect(level);
        return v;
    }

    D3D9Standin standin;
    CD3D9Driver* driver = nullptr;
};

TEST_F(D3D9TextureFailures, DepthSurfaceCreationMessagesByCode)
{
    // Only the two memory codes have their own text. The other codes share the message that gives
    // the size.
    const struct
    {
        Result code;
        const char* line;
    } cases[] = {
        {RES_OUTOFVIDEOMEMORY, "Could not create DepthBuffer: out of video memory"},
        {RES_OUTOFMEMORY, "Could not create DepthBuffer: out of memory"},
        {RES_INVALIDCALL, "Could not create DepthBuffer of 256x128"},
        {RES_DRIVERINTERNALERROR, "Could not create DepthBuffer of 256x128"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        fail("CreateDepthStencilSurface", c.code);
        RecordingLogger log;
        auto* t = static_cast<CD3D9Texture*>(driver->addRenderTargetTexture({256, 128}, nullptr));
        EXPECT_EQ(log.lines, std::vector<std::string>{c.line});
        EXPECT_EQ(log.levels, std::vector<ELogLevel>{ELL_ERROR});
        EXPECT_EQ(t->depthSurface, nullptr);
        // The one remaining entry is the main depth buffer, which is why index 0 is used for it
        // below.
        EXPECT_EQ(driver->depthSurfaceList().size(), 1u);
        heal();
        // Without a share of its own, and with the main buffer too small, the
        // target binds no depth surface at all.
        ASSERT_TRUE(driver->setRenderTargetTexture(t, false, false, SColor(0)));
        EXPECT_EQ(standin.device()->state().depthStencil, nullptr);
        // Going back to the back buffer must also bring the main depth surface back, and it
        // unbinds the target before its release.
        ASSERT_TRUE(driver->setRenderTargetTexture(nullptr, false, false, SColor(0)));
        EXPECT_EQ(standin.device()->state().depthStencil, driver->depthSurfaceList()[0]->Surface);
        driver->releaseTexture(t);
    }
}

TEST_F(D3D9TextureFailures, RenderTargetCreationHintsByCode)
{
    const struct
    {
        Result code;
        const char* line;
    } cases[] = {
        {RES_INVALIDCALL, "Could not create render target texture: Invalid Call"},
        {RES_OUTOFVIDEOMEMORY, "Could not create render target texture: Out of Video Memory"},
        {RES_OUTOFMEMORY, "Could not create render target texture: Out of Memory"},
        {RES_NOTAVAILABLE, "Could not create render target texture"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        fail("CreateTexture", c.code);
        RecordingLogger log;
        auto* t = static_cast<CD3D9Texture*>(driver->addRenderTargetTexture({64, 64}, "target"));
        // Healing right after creation means that the failed binding below comes from the missing
        // texture, not from a device call that is still armed.
        heal();
        EXPECT_EQ(log.lines, std::vector<std::string>{c.line});
        EXPECT_EQ(log.levels, std::vector<ELogLevel>{ELL_INFORMATION});
        EXPECT_EQ(t->d3dTexture(), nullptr);
        EXPECT_EQ(t->renderTargetSurface(), nullptr);
        // Comes after the log comparison, so nothing this lock might log can disturb it.
        EXPECT_EQ(t->lock(), nullptr);
        // Binding it fails on the device and leaves the back buffer bound.
        IDirect3DSurface9* back = standin.device()->state().renderTarget;
        EXPECT_FALSE(driver->setRenderTargetTexture(t, false, false, SColor(0)));
        EXPECT_EQ(standin.device()->state().renderTarget, back);
        // The size stays at the back buffer's 100 x 80 and does not become the 64 x 64 of the
        // refused target.
        EXPECT_EQ(driver->renderTargetSize(), core::size2du(100, 80));
        EXPECT_TRUE(driver->setRenderTargetTexture(nullptr, false, false, SColor(0)));
        driver->releaseTexture(t);
    }
}

TEST_F(D3D9TextureFailures, UploadLockAndUnlockFailures)
{
    {
        fail("LockRect", RES_INVALIDCALL);
        RecordingLogger log;
        CD3D9Texture* t = image({4, 4}, 0xff112233);
        EXPECT_EQ(log.lines, std::vector<std::string>{"Texture data not copied: Could not LockRect D3D9 Texture."});
        EXPECT_EQ(log.levels, std::vector<ELogLevel>{ELL_ERROR});
        EXPECT_EQ(t->lock(), nullptr);
        // The log already holds the upload's line, so this looks for one entry instead of
        // comparing the whole list.
        EXPECT_TRUE(log.has("Could not lock DIRECT3D9 Texture.", ELL_ERROR));
        heal();
        t->releaseReference();
    }
    {
        driver->setTextureFlag(ETCF_CREATE_MIP_MAPS, true);
        fail("UnlockRect", RES_INVALIDCALL);
        RecordingLogger log;
        CD3D9Texture* t = image({4, 4}, 0xff112233);
        heal();
        EXPECT_EQ(log.lines,
                  std::vector<std::string>{"Texture data not copied: Could not UnlockRect D3D9 Texture."});
        EXPECT_EQ(log.levels, std::vector<ELogLevel>{ELL_ERROR});
        // An upload that failed makes no mip levels from it.
        EXPECT_FALSE(t->hasMipLevels());
        // Level 1 exists on the device but still reads zero, so it was never written.
        EXPECT_EQ(firstTexel(t, 1), 0u);
        t->releaseReference();
    }
}

TEST_F(D3D9TextureFailures, MipLevelFailuresStopTheChainAndReleaseWhatWasTaken)
{
    driver->setTextureFlag(ETCF_CREATE_MIP_MAPS, true);
    // Each step of the chain takes an upper and then a lower surface and locks both in that order.
    // For LockRect, skipping 1 passes the upload and fails the first upper lock, and skipping 2
    // fails the first lower one.
    const struct
    {
        const char* method;
        u32 skips; // calls that still succeed first
        const char* line;
        u32 filledLevels; // levels below 0 holding the colour
    } cases[] = {
        {"GetSurfaceLevel", 0, "Could not get upper surface level for mip map generation", 0},
        {"GetSurfaceLevel", 1, "Could not get lower surface level for mip map generation", 0},
        // The upload takes the first lock.
        {"LockRect", 1, "Could not lock upper texture for mip map generation", 0},
        {"LockRect", 2, "Could not lock lower texture for mip map generation", 0},
        // The third level's upper surface.
        {"GetSurfaceLevel", 2, "Could not get upper surface level for mip map generation", 1},
        // A failed unlock ends the chain after the level it was on, silently.
        {"UnlockRect", 1, nullptr, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.method << " after " << c.skips);
        fail(c.method, RES_INVALIDCALL, c.skips);
        RecordingLogger log;
        // A 16 x 16 texture has five levels, 16, 8, 4, 2 and 1. Filtering a uniform grey gives the
        // same grey, so filled levels can be compared exactly.
        CD3D9Texture* t = image({16, 16}, 0xff808080);
        heal();
        if (c.line) {
            EXPECT_EQ(log.lines, std::vector<std::string>{c.line});
            EXPECT_EQ(log.levels, std::vector<ELogLevel>{ELL_WARNING});
        } else {
            EXPECT_TRUE(log.lines.empty());
        }
        // Checked before firstTexel takes locks of its own.
        EXPECT_EQ(standin.core().lockedCount, 0u);
        // With filledLevels 1, level 1 must hold the grey and levels 2 to 4 must still be zero.
        for (u32 l = 1; l < t->d3dTexture()->GetLevelCount(); ++l)
            EXPECT_EQ(firstTexel(t, l), l <= c.filledLevels ? 0xff808080u : 0u) << "level " << l;
        // Rebuilding on a healthy device fills the whole chain.
        t->rebuildMipLevels();
        // The last level is made from the one above it, so its colour shows that every step before
        // it ran.
        EXPECT_EQ(firstTexel(t, t->d3dTexture()->GetLevelCount() - 1), 0xff808080u);
        t->releaseReference();
    }
}

TEST_F(D3D9TextureFailures, RenderTargetLockFailuresByStep)
{
    // A render target is read through an offscreen copy, so locking it takes several device calls,
    // and each has its own message.
    const struct
    {
        const char* method;
        const char* line;
    } cases[] = {
        {"CreateOffscreenPlainSurface", "Could not lock DIRECT3D9 Texture: Offscreen surface creation failed."},
        {"GetSurfaceLevel", "Could not lock DIRECT3D9 Texture: Could not get surface."},
        {"GetRenderTargetData", "Could not lock DIRECT3D9 Texture: Data copy failed."},
        {"LockRect", "Could not lock DIRECT3D9 Texture: LockRect failed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        // Created before the failure is armed, so that only the lock can meet it.
        auto* t = static_cast<CD3D9Texture*>(driver->addRenderTargetTexture({32, 32}, nullptr));
        fail(c.method, RES_INVALIDCALL);
        RecordingLogger log;
        EXPECT_EQ(t->lock(true), nullptr);
        heal();
        EXPECT_EQ(log.lines, std::vector<std::string>{c.line});
        EXPECT_EQ(log.levels, std::vector<ELogLevel>{ELL_ERROR});
        EXPECT_EQ(standin.core().lockedCount, 0u);
        // The next lock on a healthy device works.
        EXPECT_NE(t->lock(true), nullptr);
        // The lock has to be given back before the release, or TearDown would still count it.
        t->unlock();
        driver->releaseTexture(t);
    }
}

} // namespace
} // namespace ulx::video
