/*
 * Builds a cube from fixed tables and draws it as one mesh buffer. The constructor writes the
 * indices once; buildVertices scales the corner table by Size and runs again when readAttributes
 * brings a new size. The buffer's material and bounding box serve as the node's own, so there is
 * no second copy to keep in step.
 */
#include "scene/nodes/CCubeSceneNode.h"

#include "foundation/io/IAttributes.h"
#include "scene/CMeshBuffer.h"
#include "scene/ISceneManager.h"
#include "video/IVideoDriver.h"

namespace ulx::scene {

namespace {

struct SCubeCorner
{
    f32 px, py, pz;
    f32 nx, ny, nz;
    f32 tu, tv;
};

// Unit positions, unnormalised normals and texture coordinates; the edge
// vertices 8 to 11 repeat corners with other texture coordinates.
constexpr SCubeCorner corners[12] = {
    {0, 0, 0, -1, -1, -1, 0, 1}, {1, 0, 0, 1, -1, -1, 1, 1}, {1, 1, 0, 1, 1, -1, 1, 0},
    {0, 1, 0, -1, 1, -1, 0, 0},  {1, 0, 1, 1, -1, 1, 0, 1},  {1, 1, 1, 1, 1, 1, 0, 0},
    {0, 1, 1, -1, 1, 1, 1, 0},   {0, 0, 1, -1, -1, 1, 1, 1}, {0, 1, 1, -1, 1, 1, 0, 1},
    {0, 1, 0, -1, 1, -1, 1, 1},  {1, 0, 1, 1, -1, 1, 1, 0},  {1, 0, 0, 1, -1, -1, 0, 0},
};

// Two triangles for each of the six faces. The sides use vertices 0 to 7; the top also needs 8 and
// 9 and the bottom 10 and 11, because corners 3 and 5 share the texture coordinates (0, 0) and
// corners 1 and 7 share (1, 1), which would squash the texture there.
constexpr u16 cubeIndices[36] = {0, 2, 1, 0, 3, 2, 1, 5, 4, 1, 2, 5, 4, 6, 7, 4, 5, 6,
                                 7, 3, 0, 7, 6, 3, 9, 5, 2, 9, 8, 5, 0, 11, 10, 0, 10, 7};

constexpr f32 smallestSize = 0.0001f;

} // namespace

CCubeSceneNode::CCubeSceneNode(const f32 size, ISceneNode* parent, ISceneManager* sceneManager, const s32 id,
                               const core::vector3df& position, const core::vector3df& rotation,
                               const core::vector3df& scale)
    : IMeshSceneNode(parent, sceneManager, id, position, rotation, scale), Size(size)
{
    setDebugName("CCubeSceneNode");
    Buffer = new CMeshBuffer<video::S3DVertex>();
    Mesh.addMeshBuffer(Buffer);
    // Mesh's own reference keeps the buffer alive, so Buffer stays valid as long as the node.
    Buffer->releaseReference();
    Buffer->Indices.resizeBuffer(36);
    for (const u16 index : cubeIndices)
        Buffer->Indices.append(index);
    buildVertices();
}

// Corner values 0 and 1 become minus and plus half the size: Size 10 gives -5 and 5. The order of
// the table must stay, as the indices refer to it.
void CCubeSceneNode::buildVertices()
{
    Buffer->Vertices.clearAll();
    Buffer->Vertices.resizeBuffer(12);
    for (const SCubeCorner& c : corners) {
        const core::vector3df position((c.px - 0.5f) * Size, (c.py - 0.5f) * Size, (c.pz - 0.5f) * Size);
        Buffer->Vertices.append(video::S3DVertex(position, core::vector3df(c.nx, c.ny, c.nz),
                                                 video::SColor(0xffffffff), core::vector2df(c.tu, c.tv)));
    }
    // Grown from the origin, which the cube always contains.
    Buffer->BoundingBox.reset(0, 0, 0);
    for (const video::S3DVertex& v : Buffer->Vertices)
        Buffer->BoundingBox.includePoint(v.position);
    ++Buffer->VertexChangeId;
}

void CCubeSceneNode::registerForDrawing()
{
    if (!Visible)
        return;
    SceneManager->registerNodeForPass(this, ESNRP_AUTOMATIC);
    ISceneNode::registerForDrawing();
}

void CCubeSceneNode::draw()
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->videoDriver() : nullptr;
    if (!driver)
        return;
    driver->setCurrentMaterial(Buffer->Material);
    driver->setMatrix(video::ETS_WORLD, AbsoluteTransformation);
    driver->renderMeshBuffer(Buffer);
}

const core::aabbox3df& CCubeSceneNode::localBoundingBox() const
{
    return Buffer->BoundingBox;
}

video::SMaterial* CCubeSceneNode::material(u32)
{
    return &Buffer->Material;
}

ISceneNode* CCubeSceneNode::clone(ISceneNode* newParent, ISceneManager* newSceneManager, void*)
{
    if (!newParent)
        newParent = Parent;
    if (!newSceneManager)
        newSceneManager = SceneManager;
    auto* node = new CCubeSceneNode(Size, newParent, newSceneManager, Id, RelativeTranslation);
    node->cloneMembers(this, newSceneManager);
    // The constructor built vertices from Size but left a default material, so the source's is
    // copied afterwards.
    node->Buffer->Material = Buffer->Material;
    // A parent holds the copy from here on and the caller gets a borrowed pointer; without one,
    // the caller keeps the reference from new.
    if (newParent)
        node->releaseReference();
    return node;
}

void CCubeSceneNode::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    if (!out)
        return;
    ISceneNode::writeAttributes(out, options);
    out->appendFloat("Size", Size);
}

void CCubeSceneNode::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    if (!in)
        return;
    Size = in->fetchFloat("Size");
    // Also catches a NaN, which would compare false below.
    if (!(Size >= smallestSize))
        Size = smallestSize;
    buildVertices();
    ISceneNode::readAttributes(in, options);
}

} // namespace ulx::scene
