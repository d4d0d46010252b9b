// Writing the node tree: node records (chunk 9) with their kind blocks,
// materials, metadata, behaviours and child records.

#include "player/CKestoSerializer.h"

#include "player/CKestoWarningAndErrorReceiver.h"
#include "player/IKestoSerializationSupport.h"
#include "player/KestoChunks.h"
#include "player/KestoCreatorHooks.h"
#include "player/nodes/CKestoMeshSceneNode.h"
#include "player/nodes/IKestoMetaDataContainer.h"
#include "scene/ISceneManager.h"
#include "scene/ISceneNode.h"
#include "scene/ISceneNodeAnimator.h"
#include "video/SMaterial.h"

#include <cstring>

using namespace ulx;
using scene::makeNodeTypeId;

namespace {

// The range check in writeBehaviours includes both ends, and 118 is its last id as well as the
// rigid physics body's, so a physics body gets a block like the other ids from 100 up.
constexpr s32 firstKestoAnimator = 100;
constexpr s32 lastKestoAnimator = 118;
constexpr s32 rigidPhysicsBody = 118;

// Copies the bytes instead of converting the number, so the value survives exactly: 1.0f becomes
// 0x3F800000, not 1. memcpy avoids the undefined behaviour of reading a float through an integer
// pointer.
u32 bitsOf(f32 value)
{
    u32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// What a program node kind's record holds besides its block.
enum class EStoredParts {
    AllMaterials,
    NoMaterials,
    // Materials when the mesh node says so, and its metadata.
    MeshNodeParts
};

// Asked only for ids that isKestoNodeKindId accepts. A kind not listed here falls to the default
// and stores all its materials, so a new kind without materials needs a case of its own.
EStoredParts storedParts(u32 typeId)
{
    switch (typeId) {
    case makeNodeTypeId('k', 'l', 'g', 'h'):
    case makeNodeTypeId('h', 's', 'p', 't'):
    case makeNodeTypeId('k', 'c', 'a', 'm'):
        return EStoredParts::NoMaterials;
    case makeNodeTypeId('k', 'm', 's', 'h'):
    case makeNodeTypeId('k', 'w', 't', 'r'):
    case makeNodeTypeId('k', 's', 'k', 'y'):
        return EStoredParts::MeshNodeParts;
    default:
        return EStoredParts::AllMaterials;
    }
}

} // namespace

void CKestoSerializer::writeMaterials(scene::ISceneNode* node)
{
    for (u32 i = 0; i < node->materialCount(); ++i) {
        // A copy, so that the record is written from a stable value.
        const video::SMaterial* material = node->material(i);
        // A null material still produces a record with default values. Skipping it would shift the
        // later records against their material indices.
        const video::SMaterial copy = material ? *material : video::SMaterial();
        beginChunk(CHUNK_MATERIAL);
        writeMaterial(copy);
        endChunk(CHUNK_MATERIAL);
    }
}

// Writes the node and, by recursion, its whole subtree. Child records lie inside the parent's
// still open chunk, so the nesting of chunks is the only record of who belongs to whom.
void CKestoSerializer::writeSceneNode(scene::ISceneNode* node, scene::ISceneManager* sceneManager)
{
    // Returning before any chunk is opened keeps begin and end paired. The children of a debug
    // object are left out along with it.
    if (!node || node->isDebugObject())
        return;
    const u32 typeId = node->typeId();
    beginChunk(CHUNK_NODE);
    writeInt(static_cast<s32>(typeId));
    writeInt(node->id());
    writeCString(node->name());
    writeVector3(node->position());
    writeVector3(node->rotation());
    writeVector3(node->scale());
    writeByte(node->isVisible() ? 1 : 0);
    writeInt(node->automaticCulling());

    // A node without a parent also carries the ambient light. The manager passed in wins over the
    // node's own, and with neither the colour is black with alpha 1.
    if (!node->parent()) {
        scene::ISceneManager* manager = sceneManager ? sceneManager : node->sceneManager();
        const video::SColorf ambient = manager ? manager->ambientLight() : video::SColorf(0, 0, 0, 1);
        beginChunk(CHUNK_NODE_DATA);
        writeInt4(bitsOf(ambient.r), bitsOf(ambient.g), bitsOf(ambient.b), bitsOf(ambient.a));
        endChunk(CHUNK_NODE_DATA);
    }

    // A parentless node of these kinds gets two CHUNK_NODE_DATA chunks, the ambient light first
    // and its block second, so their order matters. The second is written, empty, even when the
    // node offers no serialization.
    if (isKestoNodeKindId(typeId)) {
        beginChunk(CHUNK_NODE_DATA);
        if (IKestoSerializationSupport* block = kestoNodeSerialization(node))
            block->writeBlock(this);
        endChunk(CHUNK_NODE_DATA);
        switch (storedParts(typeId)) {
        case EStoredParts::AllMaterials:
            writeMaterials(node);
            break;
        case EStoredParts::NoMaterials:
            break;
        case EStoredParts::MeshNodeParts:
            // If the cast fails, neither materials nor metadata are written, though the id named a
            // mesh kind.
            if (auto* mesh = dynamic_cast<CKestoMeshSceneNode*>(node)) {
                if (mesh->shouldWriteMaterials())
                    writeMaterials(node);
                IKestoMetaDataContainer* metaData = mesh->metaDataContainer();
                if (WriteMetaData && metaData && metaData->count() > 0)
                    metaData->writeBlock(this);
            }
            break;
        }
    } else {
        writeMaterials(node);
    }

    writeBehaviours(node);
    for (scene::ISceneNode* child : node->children())
        writeSceneNode(child, sceneManager);
    endChunk(CHUNK_NODE);
}

void CKestoSerializer::writeBehaviours(scene::ISceneNode* node)
{
    if (!node)
        return;
    for (scene::ISceneNodeAnimator* animator : node->animators()) {
        const s32 typeId = animator->typeId();
        beginChunk(CHUNK_BEHAVIOUR);
        writeInt(typeId);
        // A behaviour outside the range, or one without serialization support, leaves a record
        // holding just its type id.
        if (typeId >= firstKestoAnimator && typeId <= lastKestoAnimator)
            if (auto* block = dynamic_cast<IKestoSerializationSupport*>(animator))
                block->writeBlock(this);
        endChunk(CHUNK_BEHAVIOUR);
        if (typeId == rigidPhysicsBody && ReportPhysics && WarningReceiver)
            WarningReceiver->add(0, CKestoWarningData::TYPE_PHYSICS_BODY_WRITTEN, nullptr, nullptr);
    }
}
