/*
 * Draws a textured cube around the active camera as the backdrop of a scene. The constructor fixes
 * vertices and materials, registerForDrawing enters a visible node into the sky box pass, and draw
 * does the rest. A perspective view gets the whole cube, moved to the camera and scaled to its
 * clipping range; an orthogonal view gets a single face as a flat image. Both paths read the same
 * materials.
 */
#include "scene/nodes/CSkyBoxSceneNode.h"

#include "scene/ICameraSceneNode.h"
#include "scene/ISceneManager.h"
#include "video/ITexture.h"
#include "video/IVideoDriver.h"

#include <cmath>

namespace ulx::scene {

namespace {

// Per face: the corner positions of its four vertices and its normal.
struct SFace
{
    f32 corners[4][3];
    f32 normal[3];
};

// The index is shared with the texture list in the constructor, with Materials and with the vertex
// blocks, so a new order has to be made in all of them. The normals point into the cube, which is
// seen from inside.
constexpr SFace faces[6] = {
    {{{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}}, {0, 0, 1}},
    {{{1, -1, -1}, {1, -1, 1}, {1, 1, 1}, {1, 1, -1}}, {-1, 0, 0}},
    {{{1, -1, 1}, {-1, -1, 1}, {-1, 1, 1}, {1, 1, 1}}, {0, 0, -1}},
    {{{-1, -1, 1}, {-1, -1, -1}, {-1, 1, -1}, {-1, 1, 1}}, {1, 0, 0}},
    {{{1, 1, -1}, {1, 1, 1}, {-1, 1, 1}, {-1, 1, -1}}, {0, -1, 0}},
    {{{1, -1, 1}, {1, -1, -1}, {-1, -1, -1}, {-1, -1, 1}}, {0, 1, 0}},
};

} // namespace

CSkyBoxSceneNode::CSkyBoxSceneNode(video::ITexture* top, video::ITexture* bottom, video::ITexture* left,
                                   video::ITexture* right, video::ITexture* front, video::ITexture* back,
                                   ISceneNode* parent, ISceneManager* sceneManager, const s32 id)
    : ISceneNode(parent, sceneManager, id)
{
    setDebugName("CSkyBoxSceneNode");
    // The bounding box is a single point at the origin; a culling test against it could drop the
    // sky while it is in view.
    setAutomaticCulling(0);

    video::ITexture* const textures[6] = {front, left, back, right, top, bottom};
    // Pulls the texture coordinates in by two thirds of a texel so the
    // clamped edges of neighbouring faces do not show a seam.
    f32 inset = 0.0f;
    // The first texture that is not null sets the inset of all six faces. A width of 512 gives 1 /
    // 768, so coordinates run from about 0.0013 to 0.9987; without a texture, or with a width of
    // 0, they run from 0 to 1.
    for (video::ITexture* texture : textures) {
        if (texture) {
            const u32 width = texture->size().Width;
            inset = width ? 1.0f / (static_cast<f32>(width) * 1.5f) : 0.0f;
            break;
        }
    }
    const f32 t = 1.0f - inset;
    const f32 o = inset;
    const f32 uv[4][2] = {{t, t}, {o, t}, {o, o}, {t, o}};
    // The bottom face starts its coordinates at another corner.
    const f32 bottomUv[4][2] = {{o, o}, {t, o}, {t, t}, {o, t}};

    for (u32 f = 0; f < 6; ++f) {
        video::SMaterial& m = Materials[f];
        m.Lighting = false;
        // The sky leaves no depth behind, so whatever is drawn later covers it at any distance.
        m.ZBuffer = video::EZB_NO_DEPTH_TEST;
        m.ZWriteEnable = false;
        m.BackfaceCulling = true;
        m.Layers[0].TextureWrap = video::ETW_CLAMP;
        m.setLayerTexture(0, textures[f]);

        const SFace& face = faces[f];
        const auto& coords = f == 5 ? bottomUv : uv;
        for (u32 k = 0; k < 4; ++k)
            Vertices[4 * f + k] = video::S3DVertex(face.corners[k][0], face.corners[k][1], face.corners[k][2],
                                                   face.normal[0], face.normal[1], face.normal[2],
                                                   video::SColor(0xffffffff), coords[k][0], coords[k][1]);
    }
}

void CSkyBoxSceneNode::registerForDrawing()
{
    if (!Visible)
        return;
    SceneManager->registerNodeForPass(this, ESNRP_SKY_BOX);
    ISceneNode::registerForDrawing();
}

void CSkyBoxSceneNode::draw()
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->videoDriver() : nullptr;
    ICameraSceneNode* camera = SceneManager ? SceneManager->activeCamera() : nullptr;
    if (!driver || !camera)
        return;

    if (!camera->isOrthogonal()) {
        core::matrix4 placed = AbsoluteTransformation;
        placed.setTranslation(camera->worldPosition());
        // Half way between the clipping planes, so the faces are neither
        // clipped away near nor far.
        const f32 d = (camera->nearValue() + camera->farValue()) * 0.5f;
        // The corners lie at 1 and -1, so the diagonal sets their distance. With planes at 1 and
        // 3000 and an unscaled node, a face is 1500.5 away and a corner about 2599, still inside
        // the range.
        core::matrix4 scale;
        scale[0] = d;
        scale[5] = d;
        scale[10] = d;
        driver->setMatrix(video::ETS_WORLD, placed * scale);
        for (u32 f = 0; f < 6; ++f) {
            driver->setCurrentMaterial(Materials[f]);
            // The vertex pointer moves on by four per face, so the same indices serve each one:
            // the fan gives the triangles 0 1 2 and 0 2 3.
            driver->drawTriangleFan(&Vertices[4 * f], 4, Indices, 2);
        }
        return;
    }

    // An orthogonal view shows no depth: the one face the view looks at fills
    // the target.
    core::vector3df view = camera->target() - camera->worldPosition();
    view.normalize();
    const f32 ax = std::fabs(view.X);
    const f32 ay = std::fabs(view.Y);
    const f32 az = std::fabs(view.Z);
    u32 face = 0;
    if (ax >= ay && ax >= az)
        face = view.X > 0 ? 0 : 2;
    else if (ay >= az)
        face = view.Y > 0 ? 4 : 5;
    else
        face = view.Z > 0 ? 1 : 3;
    video::ITexture* texture = Materials[face].layerTexture(0);
    if (!texture)
        return;
    const core::size2du& target = driver->renderTargetSize();
    const core::size2du& size = texture->size();
    const core::recti destination(-1, 0, static_cast<s32>(target.Width) - 1, static_cast<s32>(target.Height));
    const core::recti source(0, 0, static_cast<s32>(size.Width), static_cast<s32>(size.Height));
    driver->drawImageScaled(texture, destination, source, nullptr, nullptr, false, false);
}

ISceneNode* CSkyBoxSceneNode::clone(ISceneNode* newParent, ISceneManager* newSceneManager, void*)
{
    if (!newParent)
        newParent = Parent;
    if (!newSceneManager)
        newSceneManager = SceneManager;
    // Needs no textures here, as the material copies below bring them along.
    auto* node = new CSkyBoxSceneNode(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, newParent,
                                      newSceneManager, Id);
    node->cloneMembers(this, newSceneManager);
    for (u32 f = 0; f < 6; ++f)
        node->Materials[f] = Materials[f];
    // With a parent the creation reference is given up and the parent keeps the node alive;
    // without one the caller holds that reference and has to release it.
    if (newParent)
        node->releaseReference();
    return node;
}

} // namespace ulx::scene
