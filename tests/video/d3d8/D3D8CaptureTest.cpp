// The Direct3D 8 driver's screen capture on the stand-in's Direct3D 8 face:
// an image surface and GetFrontBuffer, the client area, the alpha fix-up.

#include "platform/window/CHeadlessWindowSystem.h"
#include "tests/support/D3D8Standin.h"
#include "video/CImage.h"
#include "video/d3d8/CD3D8Driver.h"

#include <gtest/gtest.h>

#include <string>

namespace ulx::video {
namespace {

using namespace d3d9;
namespace standin = d3d9::standin;
using test::D3D8Standin;

class D3D8Capture : public testing::Test
{
protected:
    static s64 proc(WindowHandle w, u32 message, u64 wParam, s64 lParam)
    {
        return os::windowSystem().defaultWindowProc(w, message, wParam, lParam);
    }
    void SetUp() override
    {
        // The window system that was in place is kept here so that TearDown can put it back;
        // windows must outlive the installation.
        before = os::setWindowSystem(&windows);
        windows.registerWindowClass("capture8", &proc);
        // A desktop of 1024 x 768 whose pixel (x, y) is x + 1000 y, alpha 0x12.
        standin.config().frontBufferWidth = 1024;
        standin.config().frontBuffer.resize(1024 * 768);
        // The largest value is 1023 + 1000 * 767 = 768023, below 2^24, so the position never
        // spills into the alpha byte.
        for (u32 y = 0; y < 768; ++y)
            for (u32 x = 0; x < 1024; ++x)
                standin.config().frontBuffer[y * 1024 + x] = 0x12000000u | (x + 1000 * y);
    }
    void TearDown() override
    {
        if (driver)
            driver->releaseReference();
        if (window)
            windows.destroyWindow(window);
        os::setWindowSystem(before);
        EXPECT_EQ(standin.aliveTotal(), 0u);
    }
    // Replaces the window and the driver, so a test can call it repeatedly. Surface counts taken
    // before a call belong to the old driver and have to be taken again.
    void place(s32 x, s32 y)
    {
        if (driver)
            driver->releaseReference();
        if (window)
            windows.destroyWindow(window);
        os::SWindowDesc desc;
        desc.outer = core::recti(x, y, x + 800, y + 600);
        window = windows.createWindow("capture8", desc);
        ASSERT_NE(window, nullptr);
        driver = static_cast<CD3D8Driver*>(
            makeDirect3D8Driver({800, 600}, window, 32, false, true, nullptr, false, false, false, false));
        ASSERT_NE(driver, nullptr);
    }
    u32 surfaces() const { return standin.alive(standin::KIND_SURFACE); }

    D3D8Standin standin;
    os::CHeadlessWindowSystem windows;
    os::IWindowSystem* before = nullptr;
    WindowHandle window = nullptr;
    CD3D8Driver* driver = nullptr;
};

TEST_F(D3D8Capture, TheClientAreaWithTheAlphaFixUp)
{
    // Pixel (11, 20) of the desktop holds 11 + 1000 * 20 = 20011 and alpha 0x12. Its expected
    // alpha turns to 0xFF in the first case alone.
    const struct
    {
        const char* name;
        EFormat desktop;
        u32 firstAlpha;
        u32 secondPixel;
    } cases[] = {{"desktop without alpha", FMT_X8R8G8B8, 0x12, 0xFF000000u | (11 + 1000 * 20)},
                 {"opaque first pixel", FMT_X8R8G8B8, 0xFF, 0x12000000u | (11 + 1000 * 20)},
                 {"desktop with alpha", FMT_A8R8G8B8, 0x12, 0x12000000u | (11 + 1000 * 20)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        standin.config().adapters[0].mode.format = c.desktop;
        // With the window at (10, 20) this is the first captured pixel. The 7 tells it from the
        // pattern, and its alpha decides whether the fix-up runs.
        standin.config().frontBuffer[20 * 1024 + 10] = (c.firstAlpha << 24) | 7;
        place(10, 20);
        const u32 alive = surfaces();
        const u32 made = standin.log().count("CreateImageSurface");
        IImage* image = driver->captureScreen();
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(surfaces(), alive);
        EXPECT_EQ(standin.log().count("CreateImageSurface"), made + 1);
        EXPECT_EQ(standin.log().count("GetFrontBuffer"), 1u);
        EXPECT_EQ(image->size(), core::size2du(800, 600));
        const u32* pixels = static_cast<const u32*>(image->lock());
        // The fix-up needs both a desktop format without alpha and a first pixel that is not
        // opaque; it then covers the whole image, as pixels[1] shows.
        const bool fixed = c.desktop == FMT_X8R8G8B8 && c.firstAlpha != 0xFF;
        // Clearing the log lets the next case expect exactly one GetFrontBuffer again.
        EXPECT_EQ(pixels[0], ((fixed ? 0xFFu : c.firstAlpha) << 24) | 7);
        EXPECT_EQ(pixels[1], c.secondPixel);
        image->unlock();
        image->releaseReference();
        standin.log().clear();
    }
}

TEST_F(D3D8Capture, FailuresGiveNullAndReleaseTheSurface)
{
    place(10, 20);
    const u32 alive = surfaces();
    for (const char* method : {"CreateImageSurface", "GetFrontBuffer", "LockRect"}) {
        SCOPED_TRACE(method);
        standin.config().failures[method] = RES_INVALIDCALL;
        EXPECT_EQ(driver->captureScreen(), nullptr);
        EXPECT_EQ(surfaces(), alive);
        standin.config().failures.erase(method);
    }
    // Partly off the desktop: the lock is refused.
    place(300, 0);
    // The window spans x = 300 to 1100 on a desktop 1024 wide. The count is taken afresh because
    // place() made a new driver.
    const u32 now = surfaces();
    EXPECT_EQ(driver->captureScreen(), nullptr);
    EXPECT_EQ(surfaces(), now);
}

} // namespace
} // namespace ulx::video
