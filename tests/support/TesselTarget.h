#pragma once
// A small Tessel render target (8 × 8 to 64 × 64) with its depth buffer and
// helpers to build screen records and read back pixels and depths.

#include "PixelTestKit.h"
#include "video/software/IDepthBuffer.h"
#include "video/software/ITesselShader.h"

#include <set>
#include <utility>

namespace ulx::pixeltest {

struct TesselTarget
{
    static constexpr u32 Sentinel = 0xdeadbeef;

    TesselTarget(u32 w, u32 h) : width(w), height(h)
    {
        image = target(w, h, Sentinel);
        depth = video::createDepthBuffer(core::size2du(w, h));
    }
    ~TesselTarget()
    {
        image->releaseReference();
        depth->releaseReference();
    }
    TesselTarget(const TesselTarget&) = delete;
    TesselTarget& operator=(const TesselTarget&) = delete;

    void bind(video::ITesselShader* shader) { shader->setRenderTarget(image, core::recti(0, 0, width, height)); }

    u32 pixel(u32 x, u32 y) const { return word(image, x, y); }
    f32 depthAt(u32 x, u32 y) const { return static_cast<const f32*>(depth->lock())[y * width + x]; }
    void setDepth(f32 value)
    {
        f32* d = static_cast<f32*>(depth->lock());
        for (u32 i = 0; i < width * height; ++i)
            d[i] = value;
    }
    void fill(u32 value)
    {
        u32* p = static_cast<u32*>(image->lock());
        for (u32 i = 0; i < width * height; ++i)
            p[i] = value;
    }
    // Pixels no longer holding the sentinel.
    std::set<std::pair<u32, u32>> written() const
    {
        std::set<std::pair<u32, u32>> s;
        for (u32 y = 0; y < height; ++y)
            for (u32 x = 0; x < width; ++x)
                if (pixel(x, y) != Sentinel)
                    s.insert({x, y});
        return s;
    }

    u32 width, height;
    CImage* image = nullptr;
    video::IDepthBuffer* depth = nullptr;
};

// A screen record: position, w, and colour and coordinates already × w as
// the vertex pipeline hands them over.
inline video::STesselVertex screenVertex(f32 x, f32 y, f32 w = 1.0f, f32 r = 1.0f, f32 g = 1.0f, f32 b = 1.0f,
                                         f32 a = 1.0f, f32 u = 0.0f, f32 v = 0.0f)
{
    video::STesselVertex s{};
    s.x = x;
    s.y = y;
    s.w = w;
    s.a = a * w;
    s.r = r * w;
    s.g = g * w;
    s.b = b * w;
    s.u0 = u * w;
    s.v0 = v * w;
    return s;
}

} // namespace ulx::pixeltest
