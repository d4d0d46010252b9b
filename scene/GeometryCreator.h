#pragma once
// Meshes built procedurally. Each function returns a new SMesh with one
// reference for the caller, holding standard-vertex buffers with 16-bit
// triangle-list indices. Main thread only.

#include "foundation/core/size2d.h"
#include "foundation/core/vector2d.h"
#include "video/SColor.h"

namespace ulx::video {
class IImage;
class IVideoDriver;
class SMaterial;
} // namespace ulx::video

namespace ulx::scene {

class SMesh;

// A UV sphere of polyCountX columns and polyCountY rings, each raised to at
// least 2 and shrunk so that their product stays within 32767.
SMesh* createSphereMesh(f32 radius, u32 polyCountX, u32 polyCountY);

// Standing on the XZ plane, open or closed at either end; the top is moved
// by oblique along X.
SMesh* createCylinderMesh(f32 radius, f32 length, u32 tesselation, video::SColor colour, bool closeTop,
                          f32 oblique, bool closeBottom);

SMesh* createConeMesh(f32 radius, f32 length, u32 tesselation, video::SColor colourTop,
                      video::SColor colourBottom, f32 oblique, bool closeBottom);

// A cylinder (first buffer) with a cone on top (second buffer), height in
// total.
SMesh* createArrowMesh(u32 tesselationCylinder, u32 tesselationCone, f32 height, f32 cylinderHeight,
                       f32 widthCylinder, f32 widthCone, video::SColor colourCylinder, video::SColor colourCone);

// A plane of tiles centred on the origin, optionally with sine hills; the
// material is copied when given. Null when the plane would need more
// vertices than 16-bit indices reach.
SMesh* createHillPlaneMesh(const core::vector2df& tileSize, const core::size2du& tileCount,
                           const video::SMaterial* material, f32 hillHeight, const core::vector2df& countHills,
                           const core::vector2df& textureRepeatCount);

// A height field from the height map, one buffer and one generated texture
// (cut from the texture image, made by the driver) per block of at most
// maxVertexBlockSize vertices. Null when either image is null.
SMesh* createTerrainMesh(video::IImage* texture, video::IImage* heightMap, const core::vector2df& stretchSize,
                         f32 maxHeight, video::IVideoDriver* driver, const core::size2du& maxVertexBlockSize,
                         bool debugBorders);

} // namespace ulx::scene
