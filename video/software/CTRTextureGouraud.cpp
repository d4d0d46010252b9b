/*
 * Fills indexed triangles into a 16-bit surface, with a 16-bit depth buffer and texture where the
 * renderer's policy asks for them. useSurface and useTexture store the images and cache their
 * sizes. A draw then has lockFor check those against the buffers and fill an SContext, runs
 * simplescan::rasterize on it and ends in unlockAfter. The images and the z-buffer are held by
 * reference count between draws, while the raw pixel pointers last for one batch only. Without a
 * bound surface a batch draws nothing.
 */
#include "video/software/CTRTextureGouraud.h"

#include "video/IImage.h"
#include "video/software/IZBuffer.h"
#include "video/software/SimpleScan.h"

#include <algorithm>
#include <climits>

namespace ulx::video {

using simplescan::ESpan;

// The z-buffer is fixed for the renderer's lifetime. Null is accepted, but the policies that use
// depth then draw nothing.
CTRTextureGouraud::CTRTextureGouraud(IZBuffer* zbuffer) : zbuffer(zbuffer)
{
    setDebugName("CTRTextureGouraud");
    if (zbuffer)
        zbuffer->addReference();
}

CTRTextureGouraud::~CTRTextureGouraud()
{
    if (surface)
        surface->releaseReference();
    if (zbuffer)
        zbuffer->releaseReference();
    if (texture)
        texture->releaseReference();
}

void CTRTextureGouraud::useSurface(IImage* image, const core::recti& area)
{
    if (surface)
        surface->releaseReference();
    surface = image;
    // Unbinding leaves the old sizes and viewport behind. They do no harm because lockFor looks at
    // the surface pointer first.
    if (!image)
        return;
    const core::size2du& size = image->size();
    // Sizes are unsigned but kept signed for the scan arithmetic; the cap stops a huge one from
    // turning negative.
    surfaceWidth = static_cast<s32>(std::min<u32>(size.Width, INT_MAX));
    surfaceHeight = static_cast<s32>(std::min<u32>(size.Height, INT_MAX));
    image->addReference();
    // Stored as given; lockFor clips it to the surface on every draw.
    viewport = area;
}

void CTRTextureGouraud::useTexture(IImage* image)
{
    // The new image is referenced before the old one is released, so binding the same image again
    // cannot destroy it in between.
    if (image)
        image->addReference();
    if (texture)
        texture->releaseReference();
    texture = image;
    if (!image)
        return;
    const core::size2du& size = image->size();
    textureWidth = static_cast<s32>(std::min<u32>(size.Width, INT_MAX));
    // Size minus one wraps a coordinate only for powers of two: with width 64 the mask is 63 and
    // column 70 becomes 6. A size of 0 gives a mask of all ones, which lockFor rejects.
    textureXMask = size.Width - 1;
    textureYMask = size.Height - 1;
}

bool CTRTextureGouraud::lockFor(simplescan::SContext& c, bool depth, bool textured)
{
    // Tested before anything is locked, so there is nothing to undo on this return.
    if (!surface || surfaceWidth <= 0 || surfaceHeight <= 0)
        return false;
    lockedSurface = static_cast<u16*>(surface->lock());
    if (depth && zbuffer)
        lockedZBuffer = zbuffer->lock();
    if (textured && texture)
        lockedTexture = static_cast<u16*>(texture->lock());

    // The driver keeps these consistent; a renderer driven by hand may not
    // be, and must then draw nothing rather than write past a buffer.
    bool usable = lockedSurface != nullptr;
    // Surface and z-buffer must match in size because the context carries a single width for both.
    if (depth)
        usable = usable && lockedZBuffer &&
                 zbuffer->size() == core::size2di(surfaceWidth, surfaceHeight);
    // Compares the cached width and masks with the texture's present size, which also catches
    // empty textures and widths that were capped.
    if (textured)
        usable = usable && lockedTexture && textureWidth > 0 && texture->size().Height > 0 &&
                 static_cast<u32>(textureWidth) == texture->size().Width && textureXMask < texture->size().Width &&
                 textureYMask < texture->size().Height;
    // Some locks may have succeeded and others not; unlockAfter tells them apart by the pointers.
    if (!usable) {
        unlockAfter(depth, textured);
        return false;
    }
    c.surface = lockedSurface;
    c.depth = lockedZBuffer;
    c.texture = lockedTexture;
    c.width = surfaceWidth;
    c.textureWidth = textureWidth;
    c.xMask = textureXMask;
    c.yMask = textureYMask;
    // The viewport, kept inside the surface.
    c.x1 = std::clamp(viewport.UpperLeftCorner.X, 0, surfaceWidth);
    c.y1 = std::clamp(viewport.UpperLeftCorner.Y, 0, surfaceHeight);
    // Clamping from the upper left corner keeps the bounds ordered even for an inverted viewport.
    // On a 640 wide surface, -10 to 700 becomes 0 to 640, and 700 to 800 becomes 640 to 640, which
    // is empty.
    c.x2 = std::clamp(viewport.LowerRightCorner.X, c.x1, surfaceWidth);
    c.y2 = std::clamp(viewport.LowerRightCorner.Y, c.y1, surfaceHeight);
    c.culling = culling;
    return true;
}

// The flags must be the ones given to lockFor. With a flag missing, the pointer would be cleared
// below while its buffer stayed locked.
void CTRTextureGouraud::unlockAfter(bool depth, bool textured)
{
    if (lockedSurface)
        surface->unlock();
    if (depth && lockedZBuffer)
        zbuffer->unlock();
    if (textured && lockedTexture)
        texture->unlock();
    // Cleared so that the next lockFor starts from null and a buffer it does not lock reaches the
    // context as null.
    lockedSurface = nullptr;
    lockedZBuffer = nullptr;
    lockedTexture = nullptr;
}

// Every renderer: lock, scan, unlock.
#define ULX_RASTERIZE(Class, Policy, Kind)                                                                         \
    void Class::rasterizeTriangles(const S2DVertex* vertices, u32 vertexCount, const u16* indices,                 \
                                   u32 triangleCount)                                                              \
    {                                                                                                              \
        if (!vertices || !indices || triangleCount == 0)                                                           \
            return;                                                                                                \
        simplescan::SContext context;                                                                              \
        if (!lockFor(context, Policy::depth, Policy::textured))                                                    \
            return;                                                                                                \
        simplescan::rasterize<Policy, Kind>(context, vertices, vertexCount, indices, triangleCount);               \
        unlockAfter(Policy::depth, Policy::textured);                                                              \
    }

// Policy chooses the pixel step and which buffers are locked. Each wire renderer shares the policy
// of its solid counterpart and differs only in the span kind.
ULX_RASTERIZE(CTRFlat, simplescan::PFlat, ESpan::Stretched)
ULX_RASTERIZE(CTRFlatWire, simplescan::PFlat, ESpan::EdgePixels)
ULX_RASTERIZE(CTRGouraud, simplescan::PGouraud, ESpan::Stretched)
ULX_RASTERIZE(CTRGouraudWire, simplescan::PGouraud, ESpan::EdgePixels)
ULX_RASTERIZE(CTRTextureFlat, simplescan::PTextureFlat, ESpan::Stretched)
ULX_RASTERIZE(CTRTextureFlatWire, simplescan::PTextureFlat, ESpan::EdgePixels)
ULX_RASTERIZE(CTRTextureGouraud, simplescan::PTextureGouraud, ESpan::Exact)
ULX_RASTERIZE(CTRTextureGouraudWire, simplescan::PTextureGouraud, ESpan::EdgePixels)
ULX_RASTERIZE(CTRTextureGouraudNoZ, simplescan::PTextureGouraudNoZ, ESpan::Exact)
ULX_RASTERIZE(CTRTextureGouraudAdd, simplescan::PTextureAdd, ESpan::Exact)

#undef ULX_RASTERIZE

ITriangleRenderer* createTriangleRendererFlat(IZBuffer* z) { return new CTRFlat(z); }
// Plain new, here and in the other factories, so a failed allocation throws instead of returning
// null.
ITriangleRenderer* createTriangleRendererFlatWire(IZBuffer* z) { return new CTRFlatWire(z); }
ITriangleRenderer* createTriangleRendererGouraud(IZBuffer* z) { return new CTRGouraud(z); }
ITriangleRenderer* createTriangleRendererGouraudWire(IZBuffer* z) { return new CTRGouraudWire(z); }
ITriangleRenderer* createTriangleRendererTextureFlat(IZBuffer* z) { return new CTRTextureFlat(z); }
ITriangleRenderer* createTriangleRendererTextureFlatWire(IZBuffer* z) { return new CTRTextureFlatWire(z); }
ITriangleRenderer* createTriangleRendererTextureGouraud(IZBuffer* z) { return new CTRTextureGouraud(z); }
ITriangleRenderer* createTriangleRendererTextureGouraudWire(IZBuffer* z) { return new CTRTextureGouraudWire(z); }
ITriangleRenderer* createTriangleRendererTextureGouraudNoZ(IZBuffer* z) { return new CTRTextureGouraudNoZ(z); }
ITriangleRenderer* createTriangleRendererTextureGouraudAdd(IZBuffer* z) { return new CTRTextureGouraudAdd(z); }

} // namespace ulx::video
