/*
 * Splits a mesh into octree cells and draws just the triangles of cells the camera may see.
 * createTree copies the mesh's buffers through appendChunk into chunks and materials, then builds
 * one tree for the first buffer's vertex kind; VertexType tells cellCount and draw which of the
 * three trees to use. registerForDrawing picks the passes from the materials and resets PassCount,
 * then draw runs once per pass, moves the frustum into node space and hands it to drawTree.
 * readAttributes calls createTree again when the stored mesh or cell size differs.
 */
#include "scene/nodes/COctTreeSceneNode.h"

#include "foundation/io/IAttributes.h"
#include "foundation/os/ulxOs.h"
#include "scene/ICameraSceneNode.h"
#include "scene/IMesh.h"
#include "scene/IMeshBuffer.h"
#include "scene/IMeshCache.h"
#include "scene/ISceneManager.h"
#include "scene/nodes/MeshNodeDrawing.h"
#include "video/IVideoDriver.h"

#include <cstring>

namespace ulx::scene {

namespace {

// Maps a vertex struct to its enum value at compile time, so appendChunk can tell whether a
// buffer's vertices already have the layout of T. A type other than the first two counts as
// tangents.
template <class T>
constexpr video::EVertexType kindOf()
{
    if constexpr (std::is_same_v<T, video::S3DVertex>)
        return video::EVT_STANDARD;
    else if constexpr (std::is_same_v<T, video::S3DVertex2TCoords>)
        return video::EVT_2TCOORDS;
    else
        return video::EVT_TANGENTS;
}

// Bits of DebugDataVisible that draw tests separately; a value of 33 sets both and shows the cell
// boxes and the whole box.
constexpr s32 debugBox = 1;
constexpr s32 debugCellBoxes = 32;

} // namespace

COctTreeSceneNode::COctTreeSceneNode(ISceneNode* parent, ISceneManager* sceneManager, const s32 id,
                                     const s32 minimalPolysPerNode)
    : ISceneNode(parent, sceneManager, id), MinimalPolysPerNode(minimalPolysPerNode)
{
    setDebugName("COctTreeSceneNode");
}

COctTreeSceneNode::~COctTreeSceneNode()
{
    deleteTree();
}

// Chunks refer to Materials by index, so trees, chunks and materials are emptied together.
// VertexType and Box stay as they were; draw and cellCount therefore test the tree pointer as well
// as the kind.
void COctTreeSceneNode::deleteTree()
{
    StandardTree.reset();
    TwoCoordsTree.reset();
    TangentsTree.reset();
    StandardChunks.clear();
    TwoCoordsChunks.clear();
    TangentsChunks.clear();
    Materials.clearAll();
}

s32 COctTreeSceneNode::cellCount() const
{
    switch (VertexType) {
    case video::EVT_STANDARD: return StandardTree ? StandardTree->cellCount() : 0;
    case video::EVT_2TCOORDS: return TwoCoordsTree ? TwoCoordsTree->cellCount() : 0;
    case video::EVT_TANGENTS: return TangentsTree ? TangentsTree->cellCount() : 0;
    default: return 0;
    }
}

// Each buffer is read by its own vertex and index kind. Vertices of another
// kind keep the shared front part (the fields the tree's kind adds are
// zero); 32-bit indices are taken when they fit 16 bits.
template <class T>
void COctTreeSceneNode::appendChunk(const IMeshBuffer* buffer, std::vector<typename OctTree<T>::SMeshChunk>& chunks)
{
    const u32 vertexCount = buffer->vertexCount();
    // Leftover indices that make no whole triangle are dropped: 10 / 3 * 3 gives 9, and a count
    // below 3 gives 0, which returns below.
    const u32 indexCount = buffer->indexCount() / 3 * 3;
    const u32 stride = video::vertexPitchOf(buffer->vertexType());
    const u8* vertices = static_cast<const u8*>(buffer->vertices());
    const void* indices = buffer->indices();
    if (stride == 0 || !vertices || !indices || indexCount == 0)
        return;
    const bool wide = buffer->indexType() == video::EIT_32BIT;
    const auto indexAt = [&](u32 i) -> u32 {
        return wide ? static_cast<const u32*>(indices)[i] : static_cast<const u16*>(indices)[i];
    };
    // The indices are checked before anything is stored, so a rejected buffer leaves neither a
    // material nor a chunk behind. Index 65535 still fits the u16 the chunk keeps; 65536 does not.
    for (u32 i = 0; i < indexCount; ++i) {
        const u32 index = indexAt(i);
        if (index > 0xffff) {
            os::logMessage("Octree: a mesh buffer whose indices do not fit 16 bits is left out", ELL_WARNING);
            return;
        }
        if (index >= vertexCount) {
            os::logMessage("Octree: a mesh buffer whose indices reach past its vertices is left out", ELL_WARNING);
            return;
        }
    }

    Materials.append(buffer->material());
    typename OctTree<T>::SMeshChunk chunk;
    // The id is the place in Materials, not the buffer number: if buffer 1 of three is left out,
    // buffer 2 gets id 1.
    chunk.materialId = static_cast<s32>(Materials.size() - 1);
    chunk.vertices.resizeBuffer(vertexCount);
    const bool sameKind = buffer->vertexType() == kindOf<T>();
    for (u32 v = 0; v < vertexCount; ++v) {
        T vertex;
        if (sameKind) {
            std::memcpy(static_cast<void*>(&vertex), vertices + size_t(v) * stride, sizeof(T));
        } else {
            // From a buffer of another kind only the S3DVertex part is read. The step between
            // vertices is the source stride, not sizeof(T), since the two differ here.
            video::S3DVertex front;
            std::memcpy(static_cast<void*>(&front), vertices + size_t(v) * stride, sizeof(front));
            static_cast<video::S3DVertex&>(vertex) = front;
        }
        chunk.vertices.append(vertex);
    }
    chunk.indices.resizeBuffer(indexCount);
    for (u32 i = 0; i < indexCount; ++i)
        chunk.indices.append(static_cast<u16>(indexAt(i)));
    chunks.push_back(std::move(chunk));
}

bool COctTreeSceneNode::createTree(IMesh* mesh)
{
    if (!mesh)
        return false;
    const char* cached = SceneManager ? SceneManager->meshCache()->meshName(mesh) : nullptr;
    MeshName = cached ? cached : "";
    deleteTree();
    // Until a first buffer is found the node counts as having no tree, so a mesh without buffers
    // returns true but draws nothing.
    VertexType = -1;
    Box = mesh->boundingBox();
    ++BuildCount;

    const u32 count = mesh->meshBufferCount();
    if (count == 0 || !mesh->meshBuffer(0))
        return true;
    VertexType = mesh->meshBuffer(0)->vertexType();
    const auto fill = [&](auto& chunks) {
        using Chunk = typename std::decay_t<decltype(chunks)>::value_type;
        using Vertex = typename std::decay_t<decltype(Chunk().vertices[0])>;
        for (u32 i = 0; i < count; ++i) {
            const IMeshBuffer* buffer = mesh->meshBuffer(i);
            if (buffer && buffer->vertexCount() > 0 && buffer->indexCount() > 0)
                appendChunk<Vertex>(buffer, chunks);
        }
    };
    switch (VertexType) {
    case video::EVT_STANDARD:
        // The chunks must be complete before the tree is built from them. drawTree later pairs
        // outputs[c] with chunks[c], so their order must not change afterwards.
        fill(StandardChunks);
        StandardTree = std::make_unique<OctTree<video::S3DVertex>>(StandardChunks, MinimalPolysPerNode);
        break;
    case video::EVT_2TCOORDS:
        fill(TwoCoordsChunks);
        TwoCoordsTree = std::make_unique<OctTree<video::S3DVertex2TCoords>>(TwoCoordsChunks, MinimalPolysPerNode);
        break;
    case video::EVT_TANGENTS:
        fill(TangentsChunks);
        TangentsTree = std::make_unique<OctTree<video::S3DVertexTangents>>(TangentsChunks, MinimalPolysPerNode);
        break;
    default: break;
    }
    return true;
}

bool COctTreeSceneNode::isTransparent(const video::SMaterial& m) const
{
    return isTransparentMaterial(SceneManager, m);
}

void COctTreeSceneNode::registerForDrawing()
{
    if (!Visible)
        return;
    // draw counts up from here, which lets it tell the first pass of a frame from the second.
    PassCount = 0;
    bool solid = false;
    bool transparent = false;
    for (u32 i = 0; i < Materials.size() && !(solid && transparent); ++i) {
        if (isTransparent(Materials[i]))
            transparent = true;
        else
            solid = true;
    }
    if (solid)
        SceneManager->registerNodeForPass(this, ESNRP_SOLID);
    if (transparent)
        SceneManager->registerNodeForPass(this, ESNRP_TRANSPARENT);
    ISceneNode::registerForDrawing();
}

template <class T>
void COctTreeSceneNode::drawTree(OctTree<T>& tree, const std::vector<typename OctTree<T>::SMeshChunk>& chunks,
                                 const SCameraFrustum& frustum, const bool transparentPass)
{
    video::IVideoDriver* driver = SceneManager->videoDriver();
    tree.collectVisibleIndices(frustum);
    const auto& outputs = tree.outputs();
    for (size_t c = 0; c < chunks.size() && c < outputs.size(); ++c) {
        const s32 m = chunks[c].materialId;
        if (outputs[c].count == 0 || m < 0 || u32(m) >= Materials.size())
            continue;
        // registerForDrawing uses the same test, so a node registered for both passes draws a
        // chunk in just one of them.
        if (isTransparent(Materials[u32(m)]) != transparentPass)
            continue;
        driver->setCurrentMaterial(Materials[u32(m)]);
        driver->drawTriangles(chunks[c].vertices.constPointer(), chunks[c].vertices.size(), outputs[c].indices.data(),
                              u32(outputs[c].count) / 3);
    }
}

void COctTreeSceneNode::draw()
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->videoDriver() : nullptr;
    ICameraSceneNode* camera = SceneManager ? SceneManager->activeCamera() : nullptr;
    if (VertexType < 0 || !driver || !camera)
        return;
    // The kind alone does not prove there is a tree: deleteTree keeps VertexType, and createTree
    // sets it even for a kind it builds no tree for.
    const bool haveTree = (VertexType == video::EVT_STANDARD && StandardTree) ||
                          (VertexType == video::EVT_2TCOORDS && TwoCoordsTree) ||
                          (VertexType == video::EVT_TANGENTS && TangentsTree);
    if (!haveTree)
        return;

    const bool transparentPass = SceneManager->currentPass() == ESNRP_TRANSPARENT;
    ++PassCount;
    driver->setMatrix(video::ETS_WORLD, AbsoluteTransformation);

    // Culling works in node space: the frustum goes through the inverse of
    // the node's transformation once instead of every cell box through it.
    if (!camera->viewFrustum())
        return;
    // A copy is changed because the camera's own frustum must stay in world space. With the node
    // moved to (10, 0, 0), neither turned nor scaled, a camera at the origin ends up at (-10, 0,
    // 0). The bounding box is worked out last, once the planes have moved.
    SCameraFrustum frustum = *camera->viewFrustum();
    core::matrix4 inverse = AbsoluteTransformation;
    inverse.invertInPlace();
    for (core::plane3df& plane : frustum.planes)
        inverse.transformPlane(plane);
    inverse.transformPointInPlace(frustum.cameraPosition);
    frustum.recalculateBoundingBox();

    switch (VertexType) {
    case video::EVT_STANDARD: drawTree(*StandardTree, StandardChunks, frustum, transparentPass); break;
    case video::EVT_2TCOORDS: drawTree(*TwoCoordsTree, TwoCoordsChunks, frustum, transparentPass); break;
    case video::EVT_TANGENTS: drawTree(*TangentsTree, TangentsChunks, frustum, transparentPass); break;
    default: return;
    }

    // PassCount is 1 only in the first draw after registering, so a node with solid and
    // transparent materials shows its debug lines once.
    if (DebugDataVisible && !Materials.empty() && PassCount == 1) {
        video::SMaterial plain;
        plain.Lighting = false;
        driver->setCurrentMaterial(plain);
        if (DebugDataVisible & debugCellBoxes) {
            core::array<const core::aabbox3df*> boxes;
            switch (VertexType) {
            case video::EVT_STANDARD: StandardTree->collectCellBoxes(frustum.boundingBox, boxes); break;
            case video::EVT_2TCOORDS: TwoCoordsTree->collectCellBoxes(frustum.boundingBox, boxes); break;
            default: TangentsTree->collectCellBoxes(frustum.boundingBox, boxes); break;
            }
            for (const core::aabbox3df* box : boxes)
                driver->drawBox3D(*box, video::SColor(0xffffffff));
        }
        if (DebugDataVisible & debugBox)
            driver->drawBox3D(Box, video::SColor(0x00ff0000));
    }
}

video::SMaterial* COctTreeSceneNode::material(const u32 i)
{
    // The pointer leads into the node's own array, so changes show at the next draw. deleteTree
    // and createTree empty that array, so the pointer must not be kept across them.
    return i < Materials.size() ? &Materials[i] : nullptr;
}

void COctTreeSceneNode::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    if (!out)
        return;
    ISceneNode::writeAttributes(out, options);
    out->appendInt("MinimalPolysPerNode", MinimalPolysPerNode);
    out->appendString("Mesh", MeshName.c_str());
}

void COctTreeSceneNode::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    if (!in)
        return;
    const s32 oldMinimal = MinimalPolysPerNode;
    MinimalPolysPerNode = in->fetchInt("MinimalPolysPerNode");
    core::stringc name = in->fetchString("Mesh");
    // Without a stored name the current mesh is used, so a change from 512 to 256 polygons alone
    // still rebuilds the tree. createTree copies the materials afresh, so changes made through
    // material() are lost then.
    if (name.empty())
        name = MeshName;
    // Rebuilt only when the mesh or the cell size changed.
    if (!name.empty() && SceneManager) {
        IAnimatedMesh* loaded = SceneManager->mesh(name.c_str());
        IMesh* frame = loaded ? loaded->meshForFrame(0, 255, -1, -1) : nullptr;
        if (frame && (name != MeshName || MinimalPolysPerNode != oldMinimal))
            createTree(frame);
    }
    ISceneNode::readAttributes(in, options);
}

} // namespace ulx::scene
