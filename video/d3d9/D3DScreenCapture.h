#pragma once
// The last step of a screen capture both Direct3D drivers share: the front
// buffer, read into an A8R8G8B8 surface of the display size, becomes an
// image of the window's client area.

#include "platform/d3d9/ID3D9.h"
#include "platform/window/IWindowSystem.h"
#include "video/CImage.h"

#include <cstring>

namespace ulx::video {

// Null when the window is unknown, the screen is empty or the surface
// cannot be read; the surface stays the caller's.
inline IImage* imageOfClientArea(d3d9::IDirect3DSurface9* surface, d3d9::EFormat displayFormat,
                                 d3d9::WindowHandle window, const core::size2du& screen)
{
    using namespace d3d9;
    core::position2di origin(0, 0);
    if (!os::windowSystem().clientToScreen(window, origin))
        return nullptr;
    const u32 width = screen.Width, height = screen.Height;
    if (!width || !height)
        return nullptr;
    SRect area;
    area.left = origin.X;
    area.top = origin.Y;
    area.right = static_cast<s32>(static_cast<s64>(origin.X) + width);
    area.bottom = static_cast<s32>(static_cast<s64>(origin.Y) + height);
    SLockedRect locked;
    if (failed(surface->LockRect(locked, &area, LOCK_READONLY)) || !locked.bits)
        return nullptr;

    CImage* image = new CImage(ECF_A8R8G8B8, core::size2du(width, height));
    u8* to = static_cast<u8*>(image->lock());
    const u8* from = static_cast<const u8*>(locked.bits);
    const size_t row = static_cast<size_t>(width) * 4;
    u32 first = 0;
    std::memcpy(&first, from, 4);
    // A desktop without alpha may leave anything in the top byte.
    const bool opaque = displayFormat == FMT_X8R8G8B8 && (first >> 24) != 0xFF;
    for (u32 y = 0; y < height; ++y) {
        const u8* src = from + static_cast<size_t>(y) * static_cast<size_t>(locked.pitch);
        u8* dst = to + static_cast<size_t>(y) * row;
        if (!opaque) {
            std::memcpy(dst, src, row);
            continue;
        }
        for (u32 x = 0; x < width; ++x) {
            u32 pixel;
            std::memcpy(&pixel, src + x * 4, 4);
            pixel |= 0xFF000000u;
            std::memcpy(dst + x * 4, &pixel, 4);
        }
    }
    image->unlock();
    surface->UnlockRect();
    return image;
}

} // namespace ulx::video
