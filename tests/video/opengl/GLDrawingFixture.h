#pragma once
// A 64 × 64 OpenGL driver on SDL's offscreen display (Mesa llvmpipe) for the
// pixel tests of textures, drawing and materials, with helpers that read the
// back buffer before it is shown.

#include "GLTestSupport.h"
#include "video/CImage.h"
#include "video/IImage.h"
#include "video/opengl/COpenGLDriver.h"
#include "video/opengl/OpenGLContextHooks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace ulx::video::gltest {

class GLDrawingTest : public ::testing::Test
{
protected:
    static constexpr u32 W = 64;
    static constexpr u32 H = 64;

    void SetUp() override
    {
        if (!std::getenv("SDL_VIDEODRIVER"))
            GTEST_SKIP() << "SDL_VIDEODRIVER is not set";
        setHiddenGLExtensions(hiddenExtensions());
        window = makeGLWindow(W, H);
        if (!window)
            GTEST_SKIP() << "no window for OpenGL";
        driver = dynamic_cast<COpenGLDriver*>(makeOpenGLDriver(recordFor(window, W, H), fileSystem()));
        if (!driver)
            GTEST_SKIP() << "no OpenGL here";
    }

    void TearDown() override
    {
        if (driver)
            driver->releaseReference();
        setHiddenGLExtensions(nullptr);
        if (window)
            os::windowSystem().destroyWindow(window);
    }

    virtual const char* hiddenExtensions() const { return nullptr; }
    virtual io::IFileSystem* fileSystem() { return nullptr; }

    // The frame drawn so far, top row first; the caller owns it.
    IImage* capture() { return driver->captureScreen(); }

    // An image of the format holding the pixels, given row by row.
    IImage* imageOf(EColorFormat format, u32 width, u32 height, const std::vector<SColor>& pixels)
    {
        IImage* image = new CImage(format, core::size2du(width, height));
        for (u32 y = 0; y < height; ++y)
            for (u32 x = 0; x < width; ++x)
                image->putPixel(x, y, pixels[y * width + x]);
        return image;
    }

    static bool near(SColor a, SColor b, u32 tolerance)
    {
        const auto d = [](u32 x, u32 y) { return x > y ? x - y : y - x; };
        return d(a.red(), b.red()) <= tolerance && d(a.green(), b.green()) <= tolerance &&
               d(a.blue(), b.blue()) <= tolerance;
    }

    // Pixels in the area whose colour is not within the tolerance of c.
    static u32 countOff(IImage* image, const core::recti& area, SColor c, u32 tolerance = 0)
    {
        u32 off = 0;
        for (s32 y = area.UpperLeftCorner.Y; y < area.LowerRightCorner.Y; ++y)
            for (s32 x = area.UpperLeftCorner.X; x < area.LowerRightCorner.X; ++x)
                if (!near(image->getPixel(static_cast<u32>(x), static_cast<u32>(y)), c, tolerance))
                    ++off;
        return off;
    }

    void beginFrame(SColor clear = SColor(255, 0, 0, 0))
    {
        driver->beginFrame(true, true, clear, nullptr, nullptr);
    }

    RecordingLogger logger;
    WindowHandle window = nullptr;
    COpenGLDriver* driver = nullptr;
};

} // namespace ulx::video::gltest
