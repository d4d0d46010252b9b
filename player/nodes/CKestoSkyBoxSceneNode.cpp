/*
 * Draws a textured cube around the active camera as a background. The constructor builds the
 * default cube and hands it to setOwnMesh, which also takes later cubes and clamps their textures.
 * For a frame, registerForDrawing queues the node and draw renders it: the whole cube for a
 * perspective camera, one face's texture stretched over the render target for an orthogonal one.
 * That second path picks a mesh buffer by index, so the order of the buffers matters.
 */
#include "player/nodes/CKestoSkyBoxSceneNode.h"

#include "player/nodes/KestoNodeConventions.h"
#include "player/nodes/KestoNodeTypes.h"
#include "scene/CMeshBuffer.h"
#include "scene/ICameraSceneNode.h"
#include "scene/IMeshManipulator.h"
#include "scene/ISceneManager.h"
#include "scene/SMesh.h"
#include "video/ITexture.h"
#include "video/IVideoDriver.h"

#include <cmath>

using namespace ulx;
using scene::ISceneManager;
using scene::ISceneNode;
using scene::ISceneNodeChangeNotifier;

namespace {

struct SFace
{
    core::vector3df corners[4];
    core::vector3df normal;
    core::vector2df uv[4];
};

const core::vector2df sideUV[4] = {{1, 1}, {0, 1}, {0, 0}, {1, 0}};

// The corners run so that (corner 1 - corner 0) x (corner 2 - corner 0) points into the cube, as
// the stored normal does: for face 0, (2,0,0) x (2,2,0) = (0,0,4). Another order could make
// backface culling drop the face. The last face has its texture turned by half a turn against the
// others.
const SFace faces[6] = {
    {{{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}}, {0, 0, 1}, {sideUV[0], sideUV[1], sideUV[2], sideUV[3]}},
    {{{1, -1, -1}, {1, -1, 1}, {1, 1, 1}, {1, 1, -1}}, {-1, 0, 0}, {sideUV[0], sideUV[1], sideUV[2], sideUV[3]}},
    {{{1, -1, 1}, {-1, -1, 1}, {-1, 1, 1}, {1, 1, 1}}, {0, 0, -1}, {sideUV[0], sideUV[1], sideUV[2], sideUV[3]}},
    {{{-1, -1, 1}, {-1, -1, -1}, {-1, 1, -1}, {-1, 1, 1}}, {1, 0, 0}, {sideUV[0], sideUV[1], sideUV[2], sideUV[3]}},
    {{{1, 1, -1}, {1, 1, 1}, {-1, 1, 1}, {-1, 1, -1}}, {0, -1, 0}, {sideUV[0], sideUV[1], sideUV[2], sideUV[3]}},
    {{{1, -1, 1}, {1, -1, -1}, {-1, -1, -1}, {-1, -1, 1}}, {0, 1, 0}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
};

video::SMaterial faceMaterial()
{
    video::SMaterial m;
    m.Type = video::EMT_SOLID;
    m.Lighting = false;
    // Depth is neither written here nor tested below, so whatever is drawn later covers the box,
    // however near its faces are.
    m.ZWriteEnable = false;
    m.BackfaceCulling = true;
    m.ZBuffer = video::EZB_NO_DEPTH_TEST;
    // Clamping stops filtering at a face's border from mixing in texels of the opposite border,
    // which would show as seams.
    m.Layers[0].TextureWrap = video::ETW_CLAMP_TO_EDGE;
    return m;
}

// The face an orthogonal camera looking along d sees.
u32 faceLookedAt(const core::vector3df& d)
{
    const f32 ax = std::fabs(d.X);
    const f32 ay = std::fabs(d.Y);
    const f32 az = std::fabs(d.Z);
    // Ties go to the earlier axis: (1, 1, 0) is settled here and returns 0. A zero direction also
    // ends here, with 2, since 0 > 0 fails.
    if (ax >= ay && ax >= az)
        return d.X > 0 ? 0 : 2;
    if (ay >= ax && ay >= az)
        return d.Y > 0 ? 4 : 5;
    if (az >= ax && az >= ay)
        return d.Z > 0 ? 1 : 3;
    // Only a direction holding NaN comes here.
    return 0;
}

} // namespace

scene::SMesh* CKestoSkyBoxSceneNode::createCube()
{
    auto* mesh = new scene::SMesh();
    for (const SFace& face : faces) {
        auto* buffer = new scene::SMeshBuffer();
        buffer->Material = faceMaterial();
        for (u32 i = 0; i < 4; ++i)
            buffer->Vertices.append(video::S3DVertex(face.corners[i], face.normal, video::SColor(0xffffffff), face.uv[i]));
        for (const u16 index : {0, 1, 2, 0, 2, 3})
            buffer->Indices.append(index);
        buffer->recalculateBoundingBox();
        mesh->addMeshBuffer(buffer);
        buffer->releaseReference();
    }
    mesh->recalculateBoundingBox();
    return mesh;
}

CKestoSkyBoxSceneNode::CKestoSkyBoxSceneNode(ISceneNodeChangeNotifier* notifier, ISceneNode* parent,
                                             ISceneManager* sceneManager, const s32 id)
    : CKestoMeshSceneNode(parent, sceneManager, id, core::vector3df(0, 0, 0), core::vector3df(0, 0, 0),
                          core::vector3df(1, 1, 1), notifier)
{
    setDebugName("CKestoSkyBoxSceneNode");
    scene::SMesh* cube = createCube();
    // Within the constructor this is the class's own setOwnMesh, so the default cube is clamped
    // too. The node then holds the mesh, and the local reference can go.
    setOwnMesh(cube);
    cube->releaseReference();
    // The cube is moved to the camera only in draw, so the node's box does not tell where it
    // appears and cannot be used for culling.
    AutomaticCulling = scene::EAC_OFF;
    Box = core::aabbox3df(0, 0, 0, 0, 0, 0);
}

u32 CKestoSkyBoxSceneNode::typeId() const
{
    return scene::EKNT_SKY_BOX;
}

void CKestoSkyBoxSceneNode::setOwnMesh(scene::SMesh* mesh)
{
    CKestoMeshSceneNode::setOwnMesh(mesh);
    for (u32 i = 0; i < materialCount(); ++i)
        if (video::SMaterial* m = material(i))
            m->Layers[0].TextureWrap = video::ETW_CLAMP_TO_EDGE;
}

void CKestoSkyBoxSceneNode::registerForDrawing()
{
    if (!Visible || !SceneManager)
        return;
    SceneManager->registerNodeForPass(this, scene::ESNRP_SKY_BOX);
    if (Visible)
        ISceneNode::registerForDrawing();
}

void CKestoSkyBoxSceneNode::draw()
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->videoDriver() : nullptr;
    scene::ICameraSceneNode* camera = SceneManager ? SceneManager->activeCamera() : nullptr;
    if (!Mesh || !driver || !camera || driver->wireframeOverride())
        return;

    if (!camera->isOrthogonal()) {
        core::matrix4 world = AbsoluteTransformation;
        // Only the translation is replaced: a rotation or scale of the node still acts on the box.
        world.setTranslation(camera->worldPosition());
        // With near 1 and far 3000, s is 1500.5: on an unscaled node the faces stand that far off
        // and the corners at about 2599, still before the far plane. In world * scale the sizing
        // acts first, so the camera position is not scaled.
        const f32 s = (camera->nearValue() + camera->farValue()) * 0.5f;
        core::matrix4 scale;
        scale[0] = s;
        scale[5] = s;
        scale[10] = s;
        driver->setMatrix(video::ETS_WORLD, world * scale);
        for (u32 i = 0; i < Mesh->meshBufferCount(); ++i) {
            const scene::IMeshBuffer* buffer = Mesh->meshBuffer(i);
            if (!buffer)
                continue;
            driver->setCurrentMaterial(drawsWithBufferMaterial(i) ? buffer->material() : Materials[i]);
            driver->renderMeshBuffer(buffer);
        }
        return;
    }

    core::vector3df d = camera->target() - camera->worldPosition();
    d.normalize();
    const u32 face = faceLookedAt(d);
    const scene::IMeshBuffer* buffer = face < Mesh->meshBufferCount() ? Mesh->meshBuffer(face) : nullptr;
    video::ITexture* texture = buffer ? buffer->material().layerTexture(0) : nullptr;
    if (!texture)
        return;
    const core::size2du& target = driver->renderTargetSize();
    const core::size2du& size = texture->size();
    const core::recti source(0, 0, static_cast<s32>(size.Width), static_cast<s32>(size.Height));
    const core::recti area(-1, 0, static_cast<s32>(target.Width) - 1, static_cast<s32>(target.Height));
    driver->drawImageScaled(texture, area, source, nullptr, nullptr, false, false);
}

ISceneNode* CKestoSkyBoxSceneNode::clone(ISceneNode* newParent, ISceneManager* newSceneManager, void* changeNotifier)
{
    if (!newParent)
        newParent = Parent;
    if (!newSceneManager)
        newSceneManager = SceneManager;
    auto* copy = new CKestoSkyBoxSceneNode(static_cast<ISceneNodeChangeNotifier*>(changeNotifier), newParent,
                                           newSceneManager, Id);
    copy->cloneMembers(this, newSceneManager);
    copy->ReadOnlyMaterials = ReadOnlyMaterials;
    copy->Materials = Materials;
    scene::IMeshManipulator* manipulator = newSceneManager ? newSceneManager->meshManipulator() : nullptr;
    // The copy has a default cube from its constructor and keeps it when there is nothing to copy
    // or no manipulator. Going through setOwnMesh clamps the copied cube as well.
    if (OwnMesh && manipulator) {
        if (scene::SMesh* own = manipulator->copyMesh(OwnMesh)) {
            copy->setOwnMesh(own);
            own->releaseReference();
        }
    }
    return scene::handOverClone(copy, newParent);
}

void CKestoSkyBoxSceneNode::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    scene::writeSimpleNodeAttributes(this, out, options);
}

void CKestoSkyBoxSceneNode::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    scene::readSimpleNodeAttributes(this, in, options);
}
