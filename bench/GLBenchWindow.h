#pragma once
// What the OpenGL benchmarks share: a square offscreen SDL window on Mesa
// with the driver made into it, and the small quads they draw, each a pixel
// or two across and spread over the window.

#include "foundation/os/ulxOs.h"
#include "platform/window/IWindowSystem.h"
#include "scene/device/SDeviceCreationRecord.h"
#include "video/S3DVertex.h"
#include "video/opengl/COpenGLDriver.h"

#include <cstdlib>
#include <vector>

namespace ulx::bench {

inline s64 plainWindowProc(WindowHandle w, u32 message, u64 wParam, s64 lParam)
{
    return os::windowSystem().defaultWindowProc(w, message, wParam, lParam);
}

struct SGLBenchWindow
{
    WindowHandle window = nullptr;
    video::COpenGLDriver* driver = nullptr;

    // False when there is no OpenGL here; close() cleans up either way.
    bool open(const char* windowClass, const s32 side)
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        os::IWindowSystem& windows = os::windowSystem();
        windows.registerWindowClass(windowClass, &plainWindowProc);
        os::SWindowDesc desc;
        desc.style = os::EWS_POPUP;
        desc.outer = core::recti(0, 0, side, side);
        desc.openGL = true;
        desc.glFormat.colourBits = 32;
        desc.glFormat.alphaBits = 8;
        desc.glFormat.depthBits = 24;
        window = windows.createWindow(windowClass, desc);
        if (!window)
            return false;
        SDeviceCreationRecord record;
        record.driverType = EDT_OPENGL;
        record.windowWidth = side;
        record.windowHeight = side;
        record.colourBits = 32;
        record.depthBits = 24;
        record.externalWindow = window;
        driver = dynamic_cast<video::COpenGLDriver*>(video::makeOpenGLDriver(record, nullptr));
        return driver != nullptr;
    }

    void close()
    {
        if (driver)
            driver->releaseReference();
        if (window)
            os::windowSystem().destroyWindow(window);
        driver = nullptr;
        window = nullptr;
    }
};

// Quads of `size` in clip space, `columns` to a row and `rows` rows to the
// window's height, with each quad's colours also as RGBA bytes for plain GL
// drawing from client memory.
struct SQuadBuffers
{
    std::vector<std::vector<video::S3DVertex>> buffers;
    std::vector<std::vector<u8>> colours;
    const u16 indices[6] = {0, 1, 2, 0, 2, 3};

    void fill(const u32 total, const u32 columns, const u32 rows, const f32 size)
    {
        using video::S3DVertex;
        for (u32 i = 0; i < total; ++i) {
            const f32 x = -1 + 2.0f * static_cast<f32>(i % columns) / static_cast<f32>(columns);
            const f32 y = -1 + 2.0f * static_cast<f32>(i / columns) / static_cast<f32>(rows);
            const f32 d = size;
            const video::SColor c(255, i % 256, (i / 7) % 256, (i / 13) % 256);
            buffers.push_back({S3DVertex(x, y, 0.5f, 0, 0, -1, c, 0, 0), S3DVertex(x, y + d, 0.5f, 0, 0, -1, c, 0, 1),
                               S3DVertex(x + d, y + d, 0.5f, 0, 0, -1, c, 1, 1),
                               S3DVertex(x + d, y, 0.5f, 0, 0, -1, c, 1, 0)});
            std::vector<u8> rgba;
            for (int v = 0; v < 4; ++v)
                for (u32 b : {c.red(), c.green(), c.blue(), c.alpha()})
                    rgba.push_back(static_cast<u8>(b));
            colours.push_back(rgba);
        }
    }
};

} // namespace ulx::bench
