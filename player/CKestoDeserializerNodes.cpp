// The node tree of the scene stream: node records (chunk 9) with their kind
// blocks, materials, metadata, behaviours and child records.

#include "player/CKestoDeserializer.h"

#include "foundation/device/OstriluxDevice.h"
#include "player/IKestoSerializationSupport.h"
#include "player/KestoChunks.h"
#include "player/KestoCreatorHooks.h"
#include "player/nodes/CKestoMeshSceneNode.h"
#include "player/nodes/IKestoMetaDataContainer.h"
#include "scene/ISceneManager.h"
#include "scene/ISceneNode.h"
#include "scene/ISceneNodeAnimator.h"
#include "video/SMaterial.h"

using namespace ulx;

namespace {

constexpr u32 meshNodeType = scene::makeNodeTypeId('k', 'm', 's', 'h');

} // namespace

void CKestoDeserializer::readNodeTree(scene::ISceneNode* root, scene::ISceneManager* sceneManager)
{
    if (!root)
        return;
    const s32 end = CurrentChunkEnd;
    u16 tag;
    while (nextSubChunk(end, tag)) {
        const s32 chunkEnd = CurrentChunkEnd;
        if (tag == CHUNK_NODE)
            readSceneNode(root, sceneManager, 0);
        skipTo(chunkEnd);
    }
}

void CKestoDeserializer::readSceneNode(scene::ISceneNode* parent, scene::ISceneManager* sceneManager, s32 depth)
{
    if (!parent)
        return;
    const s32 end = CurrentChunkEnd;
    if (!enterNesting()) {
        skipTo(end);
        return;
    }
    // Nothing of the record is read beyond its chunk.
    const s32 outerLimit = limitReads(end);

    SKestoNodeRecord record;
    record.typeId = static_cast<u32>(readInt());
    record.id = readInt();
    readString(record.name);
    record.position = readVector3();
    record.rotation = readVector3();
    record.scale = readVector3();
    record.visible = readByte() != 0;
    record.automaticCulling = readInt();
    if (depth == 0) {
        // The root's own record; its id and transformation stay.
        parent->setVisible(record.visible);
        parent->setName(record.name);
        parent->setAutomaticCulling(record.automaticCulling);
    }

    const SKestoNodeKind* kind = kestoNodeKind(record.typeId);
    // Held until the record is complete; the parent holds one of its own.
    scene::ISceneNode* created = nullptr;
    bool kindDataRead = false;
    u32 materialIndex = 0;
    IKestoMetaDataContainer* metaData = nullptr;

    u16 tag;
    while (nextSubChunk(end, tag)) {
        const s32 chunkEnd = CurrentChunkEnd;
        const s32 recordLimit = limitReads(chunkEnd);
        switch (tag) {
        case CHUNK_NODE:
            // Children of a record that made no node go to its parent.
            readSceneNode(created ? created : parent, sceneManager, depth + 1);
            break;
        case CHUNK_NODE_DATA:
            // One kind block per record: a second one would make a second
            // node out of the same record.
            if (kindDataRead)
                break;
            kindDataRead = true;
            if (kind) {
                created = kind->create(kestoNodeArguments(record, this, parent, sceneManager));
                if (!created)
                    break;
                if (kestoNodePositionRule(record.typeId) == KESTO_POSITION_SET_AFTER)
                    created->setPositionRaw(record.position);
                created->setRotationRaw(record.rotation);
                created->setScaleRaw(record.scale);
                created->setVisible(record.visible);
                created->setName(record.name);
                created->setAutomaticCulling(record.automaticCulling);
                created->updateAbsoluteTransformation();
                if (IKestoSerializationSupport* block = kind->serialization ? kind->serialization(created) : nullptr)
                    block->readBlock(this);
                // Made under the parent, the node is its last child already;
                // adding it again would search the whole child list.
                if (created->parent() != parent || parent->children().getLast()->element != created)
                    parent->addChild(created);
                if (record.typeId == meshNodeType)
                    if (auto* mesh = dynamic_cast<CKestoMeshSceneNode*>(created))
                        metaData = mesh->metaDataContainer();
            } else if (depth == 0 && sceneManager) {
                // The root's chunk 10 holds the scene's ambient light.
                sceneManager->setAmbientLight(readColorf());
            }
            break;
        case CHUNK_MATERIAL: {
            video::SMaterial material;
            readMaterial(material);
            // Every material counts, applied or not.
            if (created && materialIndex < created->materialCount())
                if (video::SMaterial* target = created->material(materialIndex))
                    *target = material;
            ++materialIndex;
            break;
        }
        case CHUNK_BEHAVIOUR: {
            scene::ISceneNode* target = created;
            if (!target && depth == 0 && sceneManager)
                target = sceneManager->rootNode();
            readAnimator(target, sceneManager);
            break;
        }
        case CHUNK_METADATA:
            if (metaData) {
                metaData->readBlock(this);
                metaData = nullptr;
            }
            break;
        default:
            break;
        }
        restoreReadLimit(recordLimit);
        skipTo(chunkEnd);
    }

    restoreReadLimit(outerLimit);
    if (created) {
        created->reservedHook();
        created->releaseReference();
    }
    leaveNesting();
}

void CKestoDeserializer::readAnimator(scene::ISceneNode* target, scene::ISceneManager* sceneManager)
{
    const s32 end = CurrentChunkEnd;
    if (!target) {
        skipTo(end);
        return;
    }
    const s32 typeId = readInt();
    IKestoSerializationSupport* block = nullptr;
    const scene::KestoAnimatorCreator create = scene::kestoAnimatorCreator();
    scene::ISceneNodeAnimator* animator =
        create ? create(typeId, sceneManager, Device ? Device->cursorControl() : nullptr, &block) : nullptr;
    if (!animator) {
        skipTo(end);
        return;
    }
    if (block) {
        const s32 outerLimit = limitReads(end);
        block->readBlock(this);
        restoreReadLimit(outerLimit);
    }
    target->addAnimator(animator);
    animator->releaseReference();
}
