/*
 * Stores a scene's settings and node tree as tagged chunks and derives from the live nodes a
 * combined collision selector and a start camera. Background colour, gravity, fog and nodes belong
 * to the scene manager: writing fetches them from it and reading pushes them back, while the name,
 * default camera and plain values stay in the scene object. The header chunk comes first in both
 * directions, and the 3D scene's own chunks follow it. A reload keeps the name, background, values
 * and default camera but applies gravity, fog and the node tree again.
 */
#include "player/CKestoScene.h"

#include "player/CKestoDeserializer.h"
#include "player/CKestoSerializer.h"
#include "player/KestoChunks.h"
#include "player/nodes/CKestoAnimatedMeshSceneNode.h"
#include "player/nodes/CKestoCameraSceneNode.h"
#include "player/nodes/CKestoMeshSceneNode.h"
#include "scene/IMeshManipulator.h"
#include "scene/IMetaTriangleSelector.h"
#include "scene/ISceneManager.h"
#include "scene/ISkinnedMesh.h"
#include "scene/ITriangleSelector.h"
#include "scene/ulxSceneNodeUtils.h"

using namespace ulx;
using scene::makeNodeTypeId;

namespace {

// Meshes of more triangles than this get an octree selector.
constexpr s32 plainSelectorTriangles = 64;
constexpr s32 octreeTrianglesPerNode = 32;

// Uses up the caller's reference to the selector, so the result of a create call can be passed
// straight in. A null selector is skipped and leaves world and node as they were.
void addToWorld(scene::IMetaTriangleSelector* world, scene::ITriangleSelector* selector, scene::ISceneNode* node,
                bool assignToNode)
{
    if (!selector)
        return;
    world->addSelector(selector);
    // A selector the node already has stays in place; the new one then goes into the world alone.
    if (assignToNode && !node->triangleSelector())
        node->setTriangleSelector(selector);
    selector->releaseReference();
}

} // namespace

CKestoScene::CKestoScene(scene::ISceneManager* sceneManager) : SceneManager(sceneManager)
{
    setDebugName("CKestoScene");
    if (SceneManager)
        SceneManager->addReference();
}

CKestoScene::~CKestoScene()
{
    if (SceneManager)
        SceneManager->releaseReference();
}

void CKestoScene::rebuild()
{
    if (SceneManager)
        SceneManager->clear();
}

void CKestoScene::setSceneManager(scene::ISceneManager* sceneManager)
{
    // The new manager is referenced before the old one is released, so setting the same manager
    // again cannot drop its last reference in between.
    if (sceneManager)
        sceneManager->addReference();
    if (SceneManager)
        SceneManager->releaseReference();
    SceneManager = sceneManager;
}

void CKestoScene::getBackgroundColour(video::SColor& colour) const
{
    colour = SceneManager ? SceneManager->backgroundColour() : video::SColor(0);
}

void CKestoScene::writeHeader(CKestoSerializer* writer) const
{
    video::SColor background;
    getBackgroundColour(background);
    // The content is a counted string and one integer: the name "Hall" gives 4 + 4 + 4 = 12 bytes
    // after the chunk's own header.
    writer->beginChunk(CHUNK_SCENE_HEADER);
    writer->writeString(Name);
    writer->writeInt(static_cast<s32>(background.color));
    writer->endChunk(CHUNK_SCENE_HEADER);
}

void CKestoScene::readHeader(CKestoDeserializer* reader, bool reload)
{
    // The header is optional. A chunk with another tag is handed back, so that the caller's loop
    // over the sub-chunks still meets it.
    if (reader->readChunkHeader() != CHUNK_SCENE_HEADER) {
        reader->unreadChunkHeader();
        return;
    }
    const s32 end = reader->currentChunkEnd();
    // Reads are limited to this chunk while its fields are taken; the outer limit returns before
    // the skip to the chunk's end.
    const s32 outerLimit = reader->limitReads(end);
    core::stringc name;
    reader->readString(name);
    const video::SColor background(static_cast<u32>(reader->readInt()));
    reader->restoreReadLimit(outerLimit);
    if (!reload) {
        Name = name;
        if (SceneManager)
            SceneManager->setBackgroundColour(background);
    }
    // Moves past whatever content follows the two known fields.
    reader->skipTo(end);
}

void CKestoScene::write(CKestoSerializer* writer)
{
    writeHeader(writer);
}

void CKestoScene::read(CKestoDeserializer* reader, bool reload)
{
    readHeader(reader, reload);
}

// Works in two passes over the scene manager's nodes: mesh nodes give a selector over their
// triangles, static skinned nodes give one over a stored box. The result may be an empty world
// when no node qualifies.
scene::IMetaTriangleSelector* CKestoScene::buildCollisionWorld(bool assignToNodes)
{
    if (!SceneManager)
        return nullptr;
    scene::IMetaTriangleSelector* world = SceneManager->createMetaTriangleSelector();
    if (!world)
        return nullptr;

    core::array<scene::ISceneNode*> nodes;
    SceneManager->nodesOfType(makeNodeTypeId('k', 'm', 's', 'h'), nodes);
    scene::IMeshManipulator* manipulator = SceneManager->meshManipulator();
    for (scene::ISceneNode* node : nodes) {
        auto* meshNode = dynamic_cast<CKestoMeshSceneNode*>(node);
        scene::IMesh* mesh = meshNode ? meshNode->getMesh() : nullptr;
        if (!mesh || !meshNode->isCollisionEnabled())
            continue;
        // Without a mesh manipulator the count is 0, which picks the plain selector. Otherwise 64
        // triangles still get the plain one and 65 the octree.
        const s32 triangles = manipulator ? manipulator->meshTriangleCount(mesh) : 0;
        const bool terrainTile = scene::isTerrainTileMeshNode(node);
        scene::ITriangleSelector* selector =
            triangles > plainSelectorTriangles
                ? SceneManager->createOctTreeTriangleSelector(mesh, node, octreeTrianglesPerNode, terrainTile)
                : SceneManager->createTriangleSelector(mesh, node, terrainTile);
        addToWorld(world, selector, node, assignToNodes);
    }

    // The same array serves the second pass, so the mesh nodes are dropped from it first.
    nodes.clearAll();
    SceneManager->nodesOfType(makeNodeTypeId('k', 'a', 'n', 'm'), nodes);
    for (scene::ISceneNode* node : nodes) {
        auto* animated = dynamic_cast<scene::CKestoAnimatedMeshSceneNode*>(node);
        if (!animated || !animated->hasStaticSkinnedMesh())
            continue;
        auto* skinned = dynamic_cast<scene::ISkinnedMesh*>(animated->getMesh());
        if (!skinned)
            continue;
        // The box stored with the record; a point box holds no triangles.
        const core::aabbox3df& box = skinned->auxiliaryBoundingBox();
        // Both corners must agree within 1e-6 on all axes to be skipped; a box that is flat along
        // one axis still gets a selector.
        if (box.Minimum.equals(box.Maximum, 1e-6f))
            continue;
        addToWorld(world, SceneManager->createTriangleBBSelector(node, box), node, assignToNodes);
    }
    return world;
}

CKestoCameraSceneNode* CKestoScene::findStartCamera() const
{
    if (!SceneManager)
        return nullptr;
    core::array<scene::ISceneNode*> cameras;
    SceneManager->nodesOfType(makeNodeTypeId('k', 'c', 'a', 'm'), cameras);
    // Inactive cameras are passed over, so a scene with cameras can still yield null.
    for (scene::ISceneNode* node : cameras)
        if (auto* camera = dynamic_cast<CKestoCameraSceneNode*>(node))
            if (camera->isActive())
                return camera;
    return nullptr;
}

// ---- 3D scene -----------------------------------------------------------------

void CKesto3DScene::write(CKestoSerializer* writer)
{
    writeHeader(writer);

    writer->beginChunk(CHUNK_DEFAULT_CAMERA);
    writer->writeVector3(DefaultCameraPosition);
    writer->writeVector3(DefaultCameraTarget);
    writer->endChunk(CHUNK_DEFAULT_CAMERA);

    writer->beginChunk(CHUNK_SCENE_VALUES);
    writer->writeInt(Values.first);
    writer->writeInt(Values.second);
    writer->writeInt(Values.third);
    writer->writeFloat(Values.fourth);
    writer->writeInt(Values.fifth);
    writer->writeBool(Values.firstFlag);
    writer->writeBool(Values.secondFlag);
    writer->endChunk(CHUNK_SCENE_VALUES);

    // These values go out when there is no scene manager: fog off, colour 0, density 0. The
    // gravity and fog chunks are thus written in either case.
    bool fogEnabled = false;
    video::SColor fogColour(0);
    f32 fogDensity = 0;
    if (SceneManager)
        SceneManager->fog(fogEnabled, fogColour, fogDensity);

    writer->beginChunk(CHUNK_SCENE_GRAVITY);
    writer->writeFloat(SceneManager ? SceneManager->gravity() : 0.0f);
    writer->endChunk(CHUNK_SCENE_GRAVITY);

    writer->beginChunk(CHUNK_SCENE_FOG);
    // The stream order is flag, density, colour, which differs from the argument order of fog()
    // and setFog(); the reader takes them in this same order.
    writer->writeBool(fogEnabled);
    writer->writeFloat(fogDensity);
    writer->writeInt(static_cast<s32>(fogColour.color));
    writer->endChunk(CHUNK_SCENE_FOG);

    // The chunk is opened even without a scene manager and then has no content.
    writer->beginChunk(CHUNK_NODE_TREE);
    if (SceneManager)
        writer->writeSceneNode(SceneManager->rootNode(), SceneManager);
    writer->endChunk(CHUNK_NODE_TREE);
}

void CKesto3DScene::read(CKestoDeserializer* reader, bool reload)
{
    // The end of the scene chunk has to be taken before readHeader, which reads another chunk
    // header and so changes the current chunk.
    const s32 end = reader->currentChunkEnd();
    readHeader(reader, reload);
    u16 tag;
    // Chunks are dispatched by tag, so their order after the header is free. Those that touch the
    // scene manager take effect in stream order.
    while (reader->nextSubChunk(end, tag)) {
        const s32 chunkEnd = reader->currentChunkEnd();
        const s32 outerLimit = reader->limitReads(chunkEnd);
        switch (tag) {
        case CHUNK_SCENE_VALUES:
            // On a reload the content is left unread; the skip after the switch passes over it.
            if (reload)
                break;
            Values.first = reader->readInt();
            Values.second = reader->readInt();
            Values.third = reader->readInt();
            Values.fourth = reader->readFloat();
            Values.fifth = reader->readInt();
            Values.firstFlag = reader->readBool();
            Values.secondFlag = reader->readBool();
            break;
        case CHUNK_DEFAULT_CAMERA:
            if (reload)
                break;
            DefaultCameraPosition = reader->readVector3();
            DefaultCameraTarget = reader->readVector3();
            break;
        case CHUNK_SCENE_GRAVITY: {
            // The value is read even without a scene manager and is then dropped.
            const f32 gravity = reader->readFloat();
            if (SceneManager)
                SceneManager->setGravity(gravity);
            break;
        }
        case CHUNK_SCENE_FOG: {
            const bool enabled = reader->readBool();
            const f32 density = reader->readFloat();
            const video::SColor colour(static_cast<u32>(reader->readInt()));
            if (SceneManager)
                SceneManager->setFog(enabled, colour, density);
            break;
        }
        case CHUNK_NODE_TREE:
            if (SceneManager)
                reader->readNodeTree(SceneManager->rootNode(), SceneManager);
            break;
        default:
            break;
        }
        // Runs for all tags, so an unknown chunk, or one read in part, leaves the reader at the
        // start of the next one. The outer limit is restored first because it belongs to the
        // enclosing chunk.
        reader->restoreReadLimit(outerLimit);
        reader->skipTo(chunkEnd);
    }
}
