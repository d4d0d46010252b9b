// Render-target textures of the Direct3D 9 driver on the stand-in: sizes,
// depth-surface sharing, binding, locking and the device reset.

#include "tests/support/D3D9Standin.h"
#include "tests/support/RecordingLogger.h"
#include "video/CImage.h"
#include "video/d3d9/CD3D9Driver.h"
#include "video/d3d9/CD3D9Texture.h"

#include <gtest/gtest.h>

namespace ulx::video {
namespace {

using namespace d3d9;
using test::D3D9Standin;
using test::RecordingLogger;

class D3D9RenderTargets : public testing::Test
{
protected:
    void make()
    {
        driver = static_cast<CD3D9Driver*>(makeDirect3D9Driver({100, 80}, D3D9Standin::window(), 32, false, false,
                                                               nullptr, false, false, false, false, nullptr));
        ASSERT_NE(driver, nullptr);
    }
    void TearDown() override
    {
        if (driver)
            driver->releaseReference();
        EXPECT_EQ(standin.aliveTotal(), 0u);
    }
    // The null name leaves the naming to the driver, which is why the first test expects "rt".
    CD3D9Texture* target(u32 w, u32 h)
    {
        return static_cast<CD3D9Texture*>(driver->addRenderTargetTexture({w, h}, nullptr));
    }

    D3D9Standin standin;
    CD3D9Driver* driver = nullptr;
};

TEST_F(D3D9RenderTargets, TargetsShareOneDepthSurfaceAndTheRecordGoesWithTheLast)
{
    make();
    CD3D9Texture* a = target(256, 256);
    CD3D9Texture* b = target(256, 256);
    CD3D9Texture* c = target(128, 128);
    ASSERT_NE(a->depthSurface, nullptr);
    EXPECT_EQ(a->depthSurface, b->depthSurface);
    EXPECT_EQ(a->depthSurface, c->depthSurface);
    // One reference for each of the three targets and none for the list, so the record can go with
    // the last target.
    EXPECT_EQ(a->depthSurface->References, 3);
    // Entry 0 belongs to the back buffer and stays; entry 1 is the shared one. The 128x128 target
    // fits into the 256x256 surface, so it adds no third entry.
    ASSERT_EQ(driver->depthSurfaceList().size(), 2u);
    EXPECT_EQ(driver->depthSurfaceList()[1]->Size, core::size2du(256, 256));
    EXPECT_EQ(a->name(), "rt");
    EXPECT_TRUE(a->isRenderTarget());
    EXPECT_EQ(a->pitch(), 256u * 4);
    driver->releaseTexture(a);
    driver->releaseTexture(b);
    // The small target still uses the 256x256 record, although both targets of that size are gone.
    EXPECT_EQ(driver->depthSurfaceList().size(), 2u);
    driver->releaseTexture(c);
    EXPECT_EQ(driver->depthSurfaceList().size(), 1u);
}

TEST_F(D3D9RenderTargets, SquareOnlyDeviceAndPowerOfTwoRounding)
{
    standin.config().caps.textureCaps |= PTEXTURECAPS_SQUAREONLY | PTEXTURECAPS_POW2;
    make();
    RecordingLogger log;
    CD3D9Texture* t = target(500, 256);
    // 500 is rounded up to 512, while 256 is a power of two already and stays.
    EXPECT_EQ(t->size(), core::size2du(512, 256));
    EXPECT_TRUE(log.has("RenderTarget size has to be a power of two", ELL_INFORMATION));
    ASSERT_NE(t->depthSurface, nullptr);
    // The depth surface is squared to the longer side, 512, while the colour texture keeps its
    // 512x256.
    EXPECT_EQ(t->depthSurface->Size, core::size2du(512, 512));
}

TEST_F(D3D9RenderTargets, BindingAndTheBackBuffer)
{
    make();
    const IDirect3DSurface9* back = standin.device()->state().renderTarget;
    // No target bound: setting the back buffer touches nothing but the clear.
    size_t mark = standin.log().mark();
    EXPECT_TRUE(driver->setRenderTargetTexture(nullptr, true, false, SColor(0)));
    // Comparing the full list of calls since the mark also proves that no surface was set again.
    EXPECT_EQ(standin.log().callsText(mark), std::vector<std::string>{"Clear 0 1 0 1 0"});

    CD3D9Texture* t = target(256, 256);
    ASSERT_TRUE(driver->setRenderTargetTexture(t, false, false, SColor(0)));
    EXPECT_EQ(standin.device()->state().renderTarget, t->renderTargetSurface());
    EXPECT_EQ(standin.device()->state().depthStencil, t->depthSurface->Surface);
    EXPECT_EQ(driver->renderTargetSize(), core::size2du(256, 256));
    EXPECT_EQ(driver->currentRenderTarget(), t);
    ASSERT_TRUE(driver->setRenderTargetTexture(nullptr, false, false, SColor(0)));
    EXPECT_EQ(standin.device()->state().renderTarget, back);
    EXPECT_EQ(standin.device()->state().depthStencil, driver->depthSurfaceList()[0]->Surface);
    EXPECT_EQ(driver->renderTargetSize(), core::size2du(100, 80));

    // Created only now, so it holds just the messages of the two refused calls below, in their
    // order.
    RecordingLogger log;
    CImage image(ECF_A8R8G8B8, {4, 4});
    ITexture* plain = driver->addTextureFromImage("plain", &image);
    EXPECT_FALSE(driver->setRenderTargetTexture(plain, false, false, SColor(0)));
    CNullDriver::SDummyTexture foreign("x");
    EXPECT_FALSE(driver->setRenderTargetTexture(&foreign, false, false, SColor(0)));
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             "Fatal Error: Tried to set a non render target texture as render target.",
                             "Fatal Error: Tried to set a texture not owned by this driver."}));
}

TEST_F(D3D9RenderTargets, LockReturnsACopy)
{
    make();
    CD3D9Texture* t = target(64, 64);
    // Clearing while binding gives the target a known colour without a draw.
    ASSERT_TRUE(driver->setRenderTargetTexture(t, true, false, SColor(0xff336699)));
    const u32* pixels = static_cast<const u32*>(t->lock(true));
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels[0], 0xff336699u);
    t->unlock();
    // The pixels come from one copy of the target's data, not from a lock on the target itself.
    EXPECT_EQ(standin.log().count("GetRenderTargetData"), 1u);
    driver->setRenderTargetTexture(nullptr, false, false, SColor(0));
}

TEST_F(D3D9RenderTargets, ResetWhileBoundGoesBackToTheBackBufferAndRemakesTargets)
{
    make();
    CD3D9Texture* t = target(256, 256);
    ASSERT_TRUE(driver->setRenderTargetTexture(t, false, false, SColor(0)));
    RecordingLogger log;
    ASSERT_TRUE(driver->resetDevice());
    // Lines and levels run in parallel, so the index pairs a message with its level; a warning or
    // worse fails the test.
    for (size_t i = 0; i < log.lines.size(); ++i)
        EXPECT_LT(log.levels[i], ELL_WARNING) << log.lines[i];
    EXPECT_EQ(driver->renderTargetSize(), core::size2du(100, 80));
    EXPECT_EQ(standin.device()->state().renderTarget, standin.device()->backBuffer());
    // The texture object outlives the reset and only its device texture is made anew, so pointers
    // held by callers stay usable.
    EXPECT_NE(t->d3dTexture(), nullptr);
    ASSERT_EQ(driver->depthSurfaceList().size(), 2u);
    EXPECT_NE(driver->depthSurfaceList()[1]->Surface, nullptr);
    EXPECT_EQ(driver->depthSurfaceList()[0]->Surface, standin.device()->autoDepthStencil());
    // Drawing into the target again works after the reset.
    EXPECT_TRUE(driver->setRenderTargetTexture(t, false, false, SColor(0)));
    EXPECT_TRUE(driver->setRenderTargetTexture(nullptr, false, false, SColor(0)));
}

} // namespace
} // namespace ulx::video
