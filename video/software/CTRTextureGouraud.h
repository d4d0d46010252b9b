#pragma once
// The triangle renderers of the simple software driver. CTRTextureGouraud
// keeps the surface, viewport, z-buffer and texture for all of them; the
// other nine differ only in how they fill a triangle.

#include "video/software/ITriangleRenderer.h"

namespace ulx::video {

namespace simplescan {
struct SContext;
}

class CTRTextureGouraud : public ITriangleRenderer
{
public:
    explicit CTRTextureGouraud(IZBuffer* zbuffer);
    ~CTRTextureGouraud() override;

    CTRTextureGouraud(const CTRTextureGouraud&) = delete;
    CTRTextureGouraud& operator=(const CTRTextureGouraud&) = delete;

    void useSurface(IImage* surface, const core::recti& viewport) override;
    void enableCulling(bool on) override { culling = on; }
    void useTexture(IImage* texture) override;
    void rasterizeTriangles(const S2DVertex* vertices, u32 vertexCount, const u16* indices,
                            u32 triangleCount) override;

protected:
    // Locks what the renderer reads and writes into the context; false (all
    // unlocked again) when something it needs is missing or does not fit
    // the surface, and nothing may be drawn.
    bool lockFor(simplescan::SContext& context, bool depth, bool textured);
    void unlockAfter(bool depth, bool textured);

    IImage* surface = nullptr;
    core::recti viewport;
    IZBuffer* zbuffer;
    s32 surfaceWidth = 0;
    s32 surfaceHeight = 0;
    bool culling = true;
    s16* lockedZBuffer = nullptr;
    u16* lockedSurface = nullptr;
    u16* lockedTexture = nullptr;
    s32 textureWidth = 0;
    u32 textureXMask = 0;
    u32 textureYMask = 0;
    IImage* texture = nullptr;
};

#define ULX_SIMPLE_RENDERER(Name)                                                                                  \
    class Name : public CTRTextureGouraud                                                                          \
    {                                                                                                              \
    public:                                                                                                        \
        using CTRTextureGouraud::CTRTextureGouraud;                                                                \
        void rasterizeTriangles(const S2DVertex* vertices, u32 vertexCount, const u16* indices,                    \
                                u32 triangleCount) override;                                                       \
    };

ULX_SIMPLE_RENDERER(CTRFlat)
ULX_SIMPLE_RENDERER(CTRFlatWire)
ULX_SIMPLE_RENDERER(CTRGouraud)
ULX_SIMPLE_RENDERER(CTRGouraudWire)
ULX_SIMPLE_RENDERER(CTRTextureFlat)
ULX_SIMPLE_RENDERER(CTRTextureFlatWire)
ULX_SIMPLE_RENDERER(CTRTextureGouraudWire)
ULX_SIMPLE_RENDERER(CTRTextureGouraudNoZ)
ULX_SIMPLE_RENDERER(CTRTextureGouraudAdd)

#undef ULX_SIMPLE_RENDERER

} // namespace ulx::video
