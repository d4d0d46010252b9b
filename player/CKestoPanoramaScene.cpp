/*
 * Builds, saves and loads a scene that is seen from inside a textured cube and can hold hotspots.
 * There are two ways to the cube's node: rebuild makes a new one and fills its mesh, while read
 * takes the stored node tree and lets collectNodes pick the mesh node and hotspots out of it.
 * write puts out the chunks that read understands, and read takes them in whatever order they
 * come. The texture, mesh node and hotspots are held by counted references, which the destructor
 * gives back.
 */
#include "player/CKestoPanoramaScene.h"

#include "player/CKestoDeserializer.h"
#include "player/CKestoSerializer.h"
#include "foundation/os/ulxOs.h"
#include "player/KestoChunks.h"
#include "player/KestoCreatorHooks.h"
#include "player/nodes/CKestoMeshSceneNode.h"
#include "scene/CMeshBuffer.h"
#include "scene/ISceneManager.h"
#include "scene/SMesh.h"
#include "video/ITexture.h"

using namespace ulx;
using scene::makeNodeTypeId;

namespace {

// Used both to create the node in rebuild and to find it in collectNodes, so a rebuilt panorama is
// recognised after saving and loading.
constexpr u32 meshNodeType = makeNodeTypeId('k', 'm', 's', 'h');
constexpr u32 hotspotNodeType = makeNodeTypeId('h', 's', 'p', 't');
// Half an edge: the corners lie at -50 and 50 on each axis, which makes the cube 100 wide.
constexpr f32 cubeHalfSize = 50;

// The position is given as signs, -1 or 1, which rebuild multiplies by cubeHalfSize; u and v are
// used as they stand.
struct SCorner
{
    f32 x, y, z, u, v;
};

// The corners must go round the square in turn, because rebuild splits it along the line from
// corner 0 to corner 2.
struct SFace
{
    f32 nx, ny, nz;
    SCorner corners[4];
};

// The six squares of the cube, seen from inside: every normal points in.
constexpr SFace cubeFaces[6] = {
    {0, 0, -1, {{1, -1, 1, 1, 1}, {-1, -1, 1, 0, 1}, {-1, 1, 1, 0, 0}, {1, 1, 1, 1, 0}}},
    {1, 0, 0, {{-1, -1, 1, 1, 1}, {-1, -1, -1, 0, 1}, {-1, 1, -1, 0, 0}, {-1, 1, 1, 1, 0}}},
    {0, 0, 1, {{-1, -1, -1, 1, 1}, {1, -1, -1, 0, 1}, {1, 1, -1, 0, 0}, {-1, 1, -1, 1, 0}}},
    {-1, 0, 0, {{1, -1, -1, 1, 1}, {1, -1, 1, 0, 1}, {1, 1, 1, 0, 0}, {1, 1, -1, 1, 0}}},
    {0, -1, 0, {{1, 1, -1, 0, 0}, {1, 1, 1, 1, 0}, {-1, 1, 1, 1, 1}, {-1, 1, -1, 0, 1}}},
    {0, 1, 0, {{1, -1, 1, 1, 1}, {1, -1, -1, 0, 1}, {-1, -1, -1, 0, 0}, {-1, -1, 1, 1, 0}}},
};

} // namespace

CKestoPanoramaScene::CKestoPanoramaScene(scene::ISceneManager* sceneManager) : CKestoScene(sceneManager)
{
    setDebugName("CKestoPanoramaScene");
}

CKestoPanoramaScene::~CKestoPanoramaScene()
{
    // Passing null to a setter releases what is held and takes nothing new.
    setPanoramaMeshNode(nullptr);
    for (scene::ISceneNode* hotspot : Hotspots)
        hotspot->releaseReference();
    setPanoramaTexture(nullptr);
}

void CKestoPanoramaScene::setPanoramaTexture(video::ITexture* texture)
{
    if (texture)
        texture->addReference();
    if (PanoramaTexture)
        PanoramaTexture->releaseReference();
    PanoramaTexture = texture;
}

void CKestoPanoramaScene::setPanoramaMeshNode(CKestoMeshSceneNode* node)
{
    if (node)
        node->addReference();
    if (PanoramaMeshNode)
        PanoramaMeshNode->releaseReference();
    PanoramaMeshNode = node;
}

void CKestoPanoramaScene::rebuild()
{
    CKestoScene::rebuild();
    // Done before the early returns, so a rebuild that fails leaves no mesh node rather than the
    // former one.
    setPanoramaMeshNode(nullptr);
    if (!SceneManager)
        return;

    SKestoNodeArguments arguments;
    arguments.parent = SceneManager->rootNode();
    arguments.sceneManager = SceneManager;
    arguments.id = -1;
    scene::ISceneNode* made = createKestoNode(meshNodeType, arguments);
    auto* node = dynamic_cast<CKestoMeshSceneNode*>(made);
    // Null both when no node was made and when one of another class came back; the inner test
    // tells the two apart.
    if (!node) {
        if (made) {
            // The node was made with the root as its parent, so releasing the creation reference
            // alone would leave it in the tree.
            made->removeFromParent();
            made->releaseReference();
        }
        os::logMessage("Could not rebuild the panorama: no mesh node kind", ELL_ERROR);
        return;
    }
    // The creation reference becomes the scene's.
    PanoramaMeshNode = node;
    node->setUseOwnMesh(true);
    scene::IMesh* own = node->getMesh();
    // The cast below holds for a plain mesh only. Otherwise the node stays, without the cube's
    // faces.
    if (!own || !own->isPlainMesh())
        return;
    auto* mesh = static_cast<scene::SMesh*>(own);

    for (const SFace& face : cubeFaces) {
        // One buffer for each face, so the indices start again at 0 and a face can have a material
        // of its own.
        auto* buffer = new scene::CMeshBuffer<video::S3DVertex>();
        mesh->addMeshBuffer(buffer);
        // Two triangles, 0 1 2 and 0 2 3, which share the diagonal.
        for (u16 index : {0, 1, 2, 0, 2, 3})
            buffer->Indices.append(index);
        // The box starts at the cube's centre, not at a corner. For the first face, at z = 50, it
        // therefore reaches from 0 to 50 in z instead of being flat.
        buffer->BoundingBox.reset(0, 0, 0);
        for (const SCorner& c : face.corners) {
            const core::vector3df position(c.x * cubeHalfSize, c.y * cubeHalfSize, c.z * cubeHalfSize);
            buffer->Vertices.append(video::S3DVertex(position.X, position.Y, position.Z, face.nx, face.ny, face.nz,
                                                     video::SColor(0xffffffffu), c.u, c.v));
            buffer->BoundingBox.includePoint(position);
        }
        buffer->releaseReference();
    }
    // Has to come after the loop, when the buffers and their boxes are complete.
    mesh->recalculateBoundingBox();
}

// Uses SceneManager unchecked, so the caller must test it first, as read does.
void CKestoPanoramaScene::collectNodes()
{
    // Without such a node, or with one of another class, this sets the mesh node to null.
    setPanoramaMeshNode(dynamic_cast<CKestoMeshSceneNode*>(SceneManager->nodeByType(meshNodeType)));
    core::array<scene::ISceneNode*> hotspots;
    SceneManager->nodesOfType(hotspotNodeType, hotspots);
    for (scene::ISceneNode* hotspot : hotspots) {
        hotspot->addReference();
        Hotspots.append(hotspot);
    }
}

void CKestoPanoramaScene::write(CKestoSerializer* writer)
{
    writeHeader(writer);

    writer->beginChunk(CHUNK_PANORAMA_SIZE);
    writer->writeInt(Values.firstSize);
    writer->writeInt(Values.secondSize);
    writer->endChunk(CHUNK_PANORAMA_SIZE);

    writer->beginChunk(CHUNK_PANORAMA_VALUES);
    writer->writeInt(Values.first);
    writer->writeInt(Values.second);
    writer->writeBool(Values.flag);
    writer->endChunk(CHUNK_PANORAMA_VALUES);

    writer->beginChunk(CHUNK_PANORAMA_TEXTURE);
    writer->writeTexture(PanoramaTexture);
    writer->endChunk(CHUNK_PANORAMA_TEXTURE);

    writer->beginChunk(CHUNK_NODE_TREE);
    // Without a scene manager the chunk is still written, but empty.
    if (SceneManager)
        writer->writeSceneNode(SceneManager->rootNode(), SceneManager);
    writer->endChunk(CHUNK_NODE_TREE);
}

// The reload flag is unused: reloadScene accepts 3D scenes only, so a panorama is read on loading
// alone.
void CKestoPanoramaScene::read(CKestoDeserializer* reader, bool)
{
    // Taken before readHeader, which may move the reader on to other chunks.
    const s32 end = reader->currentChunkEnd();
    readHeader(reader, false);
    u16 tag;
    while (reader->nextSubChunk(end, tag)) {
        const s32 chunkEnd = reader->currentChunkEnd();
        const s32 outerLimit = reader->limitReads(chunkEnd);
        switch (tag) {
        case CHUNK_PANORAMA_SIZE:
            Values.firstSize = reader->readInt();
            Values.secondSize = reader->readInt();
            break;
        case CHUNK_PANORAMA_VALUES:
            Values.first = reader->readInt();
            Values.second = reader->readInt();
            Values.flag = reader->readBool();
            break;
        case CHUNK_PANORAMA_TEXTURE:
            setPanoramaTexture(reader->readTexture());
            break;
        case CHUNK_NODE_TREE:
            if (SceneManager) {
                reader->readNodeTree(SceneManager->rootNode(), SceneManager);
                // Must follow the tree, since the nodes it looks for are created by reading it.
                collectNodes();
            }
            break;
        default:
            break;
        }
        reader->restoreReadLimit(outerLimit);
        reader->skipTo(chunkEnd);
    }
}
