/*
 * Shows a sphere whose mesh is generated from a radius and two polygon counts. The node owns that
 * mesh, and the material lives in its first buffer, so drawing, material access and cloning all go
 * through buffer 0. Reading attributes can replace the mesh, while the three values stay in the
 * node for saving and cloning.
 */
#include "scene/nodes/CSphereSceneNode.h"

#include "foundation/io/IAttributes.h"
#include "scene/GeometryCreator.h"
#include "scene/IMeshBuffer.h"
#include "scene/ISceneManager.h"
#include "scene/SMesh.h"
#include "video/IVideoDriver.h"

#include <cmath>

namespace ulx::scene {

namespace {

constexpr f32 smallestRadius = 0.0001f;

} // namespace

// Mesh is declared before Radius and the counts and is therefore initialised first; its
// initialiser has to use the parameters, as the members have no values yet.
CSphereSceneNode::CSphereSceneNode(const f32 radius, const u32 polyCountX, const u32 polyCountY, ISceneNode* parent,
                                   ISceneManager* sceneManager, const s32 id, const core::vector3df& position,
                                   const core::vector3df& rotation, const core::vector3df& scale)
    : IMeshSceneNode(parent, sceneManager, id, position, rotation, scale),
      Mesh(createSphereMesh(radius, polyCountX, polyCountY)), Radius(radius), PolyCountX(polyCountX),
      PolyCountY(polyCountY)
{
    setDebugName("CSphereSceneNode");
}

CSphereSceneNode::~CSphereSceneNode()
{
    if (Mesh)
        Mesh->releaseReference();
}

void CSphereSceneNode::registerForDrawing()
{
    if (!Visible)
        return;
    SceneManager->registerNodeForPass(this, ESNRP_AUTOMATIC);
    ISceneNode::registerForDrawing();
}

void CSphereSceneNode::draw()
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->videoDriver() : nullptr;
    if (!Mesh || !driver || !Mesh->meshBufferCount())
        return;
    const IMeshBuffer* buffer = Mesh->meshBuffer(0);
    driver->setCurrentMaterial(buffer->material());
    driver->setMatrix(video::ETS_WORLD, AbsoluteTransformation);
    driver->renderMeshBuffer(buffer);
    // The world matrix set above still applies, so the box, given in local coordinates, follows
    // the node. The unlit material replaces that of the sphere for the lines.
    if (DebugDataVisible & 1) {
        video::SMaterial debug;
        debug.Lighting = false;
        driver->setCurrentMaterial(debug);
        driver->drawBox3D(buffer->boundingBox(), video::SColor(0xffffffff));
    }
}

const core::aabbox3df& CSphereSceneNode::localBoundingBox() const
{
    return Mesh ? Mesh->boundingBox() : Box;
}

video::SMaterial* CSphereSceneNode::material(const u32 i)
{
    if (i != 0 || !Mesh || !Mesh->meshBufferCount())
        return nullptr;
    return &Mesh->meshBuffer(0)->material();
}

ISceneNode* CSphereSceneNode::clone(ISceneNode* newParent, ISceneManager* newSceneManager, void*)
{
    if (!newParent)
        newParent = Parent;
    if (!newSceneManager)
        newSceneManager = SceneManager;
    // The clone generates a mesh of its own from the same values, so a later change to either
    // material leaves the other node alone. Only the material has to be carried over by hand.
    auto* node = new CSphereSceneNode(Radius, PolyCountX, PolyCountY, newParent, newSceneManager, Id,
                                      RelativeTranslation);
    node->cloneMembers(this, newSceneManager);
    video::SMaterial* own = material(0);
    video::SMaterial* copy = node->material(0);
    if (own && copy)
        *copy = *own;
    if (newParent)
        node->releaseReference();
    return node;
}

void CSphereSceneNode::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    if (!out)
        return;
    ISceneNode::writeAttributes(out, options);
    out->appendFloat("Radius", Radius);
    // A count that began as -1 is kept as 4294967295 and goes out as -1 again, which reading turns
    // back into the same value.
    out->appendInt("PolyCountX", static_cast<s32>(PolyCountX));
    out->appendInt("PolyCountY", static_cast<s32>(PolyCountY));
}

void CSphereSceneNode::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    if (!in)
        return;
    const f32 oldRadius = Radius;
    const u32 oldX = PolyCountX;
    const u32 oldY = PolyCountY;
    Radius = in->fetchFloat("Radius");
    PolyCountX = static_cast<u32>(in->fetchInt("PolyCountX"));
    PolyCountY = static_cast<u32>(in->fetchInt("PolyCountY"));
    // Files of older versions have one count for both.
    if (PolyCountX == 0 && PolyCountY == 0)
        PolyCountX = PolyCountY = static_cast<u32>(in->fetchInt("PolyCount"));
    // Also catches a NaN.
    if (!(Radius >= smallestRadius))
        Radius = smallestRadius;
    // A rebuild starts with the material of a newly made mesh, so unchanged values keep the
    // present one. A radius that differs by no more than 1e-6 is stored, but the mesh stays as it
    // is.
    if (std::fabs(Radius - oldRadius) > 1e-6f || PolyCountX != oldX || PolyCountY != oldY) {
        // Pointers obtained earlier from getMesh or material lead into the old mesh and end with
        // it, unless someone else holds a reference.
        if (Mesh)
            Mesh->releaseReference();
        Mesh = createSphereMesh(Radius, PolyCountX, PolyCountY);
    }
    ISceneNode::readAttributes(in, options);
}

} // namespace ulx::scene
