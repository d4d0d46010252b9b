#pragma once
// The scan converters of the simple software driver: triangles already in
// screen space (S2DVertex) into a 16-bit A1R5G5B5 surface against the shared
// 16-bit z-buffer. Main thread only.

#include "foundation/core/IReferenceCounted.h"
#include "foundation/core/rect.h"
#include "video/software/S2DVertex.h"

namespace ulx::video {

class IImage;
class IZBuffer;

class ITriangleRenderer : public virtual IReferenceCounted
{
public:
    // The image drawn into and the drawing area (lower-right exclusive). A
    // null image keeps the previous area.
    virtual void useSurface(IImage* surface, const core::recti& viewport) = 0;
    virtual void enableCulling(bool on) = 0;
    // A power-of-two A1R5G5B5 image, or null.
    virtual void useTexture(IImage* texture) = 0;
    // Triangle i from the vertices of index entries 3i, 3i + 1 and 3i + 2.
    virtual void rasterizeTriangles(const S2DVertex* vertices, u32 vertexCount, const u16* indices,
                                    u32 triangleCount) = 0;
};

// Each makes a renderer with one reference that holds one to the z-buffer.
// The index in the driver's table (below) stands before each.
ITriangleRenderer* createTriangleRendererFlat(IZBuffer* zbuffer);                 // 0
ITriangleRenderer* createTriangleRendererFlatWire(IZBuffer* zbuffer);             // 1
ITriangleRenderer* createTriangleRendererGouraud(IZBuffer* zbuffer);              // 2
ITriangleRenderer* createTriangleRendererGouraudWire(IZBuffer* zbuffer);          // 3
ITriangleRenderer* createTriangleRendererTextureFlat(IZBuffer* zbuffer);          // 4
ITriangleRenderer* createTriangleRendererTextureFlatWire(IZBuffer* zbuffer);      // 5
ITriangleRenderer* createTriangleRendererTextureGouraud(IZBuffer* zbuffer);       // 6
ITriangleRenderer* createTriangleRendererTextureGouraudWire(IZBuffer* zbuffer);   // 7
ITriangleRenderer* createTriangleRendererTextureGouraudNoZ(IZBuffer* zbuffer);    // 8
ITriangleRenderer* createTriangleRendererTextureGouraudAdd(IZBuffer* zbuffer);    // 9

// The driver's table, by renderer index.
using TriangleRendererMaker = ITriangleRenderer* (*)(IZBuffer*);
inline constexpr TriangleRendererMaker triangleRendererMakers[] = {
    &createTriangleRendererFlat,
    &createTriangleRendererFlatWire,
    &createTriangleRendererGouraud,
    &createTriangleRendererGouraudWire,
    &createTriangleRendererTextureFlat,
    &createTriangleRendererTextureFlatWire,
    &createTriangleRendererTextureGouraud,
    &createTriangleRendererTextureGouraudWire,
    &createTriangleRendererTextureGouraudNoZ,
    &createTriangleRendererTextureGouraudAdd,
};

} // namespace ulx::video
