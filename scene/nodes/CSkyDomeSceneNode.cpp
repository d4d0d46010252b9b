/*
 * Builds a dome of triangles once, in the constructor, and draws it centred on the active camera
 * in the sky box pass. The vertices lie in columns from the zenith downwards, and the index loop
 * relies on exactly that layout. Both resolutions are limited before any size or step is computed
 * from them, which keeps each index within 16 bits.
 */
#include "scene/nodes/CSkyDomeSceneNode.h"

#include "scene/ICameraSceneNode.h"
#include "scene/ISceneManager.h"
#include "video/IVideoDriver.h"

#include <cmath>
#include <numbers>

namespace ulx::scene {

namespace {

constexpr f64 domeRadius = 1000.0;
constexpr f64 domeLift = 50.0;
// Each resolution alone, so (H + 1)(V + 1) with the other at 1 still fits.
constexpr u32 largestResolution = 32767;
constexpr u64 vertexLimit = 65536;

// Zero resolutions would divide the steps by zero (and a vertical one of 0
// would make the index count negative); too many vertices would overflow
// the 16-bit indices. The larger resolution gives way.
void limitResolutions(u32& h, u32& v)
{
    h = h < 1 ? 1 : (h > largestResolution ? largestResolution : h);
    v = v < 1 ? 1 : (v > largestResolution ? largestResolution : v);
    if (static_cast<u64>(h + 1) * (v + 1) <= vertexLimit)
        return;
    // For 1000 by 100 the product 1001 * 101 is too large, so h becomes 65536 / 101 - 1 = 647 and
    // 648 * 101 = 65448 vertices remain. Since the other value is at most 32767, the result never
    // falls below 1.
    if (h >= v)
        h = static_cast<u32>(vertexLimit / (v + 1)) - 1;
    else
        v = static_cast<u32>(vertexLimit / (h + 1)) - 1;
}

} // namespace

CSkyDomeSceneNode::CSkyDomeSceneNode(video::ITexture* texture, u32 h, u32 v, const f64 texturePercentage,
                                     f64 spherePercentage, ISceneNode* parent, ISceneManager* sceneManager,
                                     const s32 id)
    : ISceneNode(parent, sceneManager, id)
{
    setDebugName("CSkyDomeSceneNode");
    setAutomaticCulling(0);
    Buffer = new CMeshBuffer<video::S3DVertex>();
    Buffer->Material.Lighting = false;
    Buffer->Material.ZBuffer = video::EZB_NO_DEPTH_TEST;
    Buffer->Material.ZWriteEnable = false;
    Buffer->Material.setLayerTexture(0, texture);
    Buffer->BoundingBox.reset(0, 0, 0);

    limitResolutions(h, v);
    spherePercentage = std::fabs(spherePercentage);
    // At 2 the columns end at the lower pole; a larger value would carry them past it and up the
    // other side.
    if (spherePercentage > 2.0)
        spherePercentage = 2.0;
    const f64 azimuthStep = 2.0 * std::numbers::pi / h;
    const f64 elevationStep = spherePercentage * std::numbers::pi * 0.5 / v;
    const f32 textureStep = static_cast<f32>(texturePercentage) / static_cast<f32>(v);

    Buffer->Vertices.resizeBuffer((h + 1) * (v + 1));
    // Each column has one triangle at the zenith and two for each of the v - 1 steps below. With h
    // = 16 and v = 8 that makes 15 * 16 = 240 triangles, or 720 indices.
    Buffer->Indices.resizeBuffer(3 * (2 * v - 1) * h);

    f64 azimuth = 0.0;
    // Runs to h inclusive: the last column repeats the positions of the first but has u = 1
    // instead of 0, so the texture closes without running backwards.
    for (u32 k = 0; k <= h; ++k) {
        const f32 u = static_cast<f32>(k) / static_cast<f32>(h);
        f64 elevation = std::numbers::pi * 0.5;
        for (u32 j = 0; j <= v; ++j) {
            const f64 ring = domeRadius * std::cos(elevation);
            Buffer->Vertices.append(video::S3DVertex(
                static_cast<f32>(ring * std::sin(azimuth)), static_cast<f32>(domeRadius * std::sin(elevation) + domeLift),
                static_cast<f32>(ring * std::cos(azimuth)), 0, 0, 0, video::SColor(0xffffffff), u,
                static_cast<f32>(j) * textureStep));
            elevation -= elevationStep;
        }
        azimuth += azimuthStep;
    }

    const u32 n = v + 1;
    for (u32 k = 0; k < h; ++k) {
        const u32 b = k * n;
        const auto triangle = [&](u32 a, u32 c, u32 d) {
            Buffer->Indices.append(static_cast<u16>(a));
            Buffer->Indices.append(static_cast<u16>(c));
            Buffer->Indices.append(static_cast<u16>(d));
        };
        // The vertices at the zenith of both columns coincide, so a second triangle here would
        // have no area.
        triangle(b + n + 1, b + 1, b);
        for (u32 j = 1; j < v; ++j) {
            triangle(b + n + j + 1, b + j + 1, b + j);
            triangle(b + n + j, b + n + j + 1, b + j);
        }
    }
}

CSkyDomeSceneNode::~CSkyDomeSceneNode()
{
    if (Buffer)
        Buffer->releaseReference();
}

void CSkyDomeSceneNode::registerForDrawing()
{
    if (!Visible)
        return;
    SceneManager->registerNodeForPass(this, ESNRP_SKY_BOX);
    ISceneNode::registerForDrawing();
}

void CSkyDomeSceneNode::draw()
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->videoDriver() : nullptr;
    ICameraSceneNode* camera = SceneManager ? SceneManager->activeCamera() : nullptr;
    if (!driver || !camera || camera->isOrthogonal())
        return;
    // Unlike the sky box, the dome is not fitted to the clipping planes. Unscaled, its farthest
    // point is the zenith, 1050 above the camera, and the far plane has to lie beyond that.
    core::matrix4 placed = AbsoluteTransformation;
    placed.setTranslation(camera->worldPosition());
    driver->setMatrix(video::ETS_WORLD, placed);
    driver->setCurrentMaterial(Buffer->Material);
    driver->renderMeshBuffer(Buffer);
}

} // namespace ulx::scene
