#include "player/CKestoPanoramaScene.h"

#include "player/CKestoDeserializer.h"
#include "player/CKestoSerializer.h"
#include "player/KestoChunks.h"
#include "player/nodes/CKestoMeshSceneNode.h"
#include "scene/ISceneManager.h"
#include "video/ITexture.h"

using namespace ulx;

CKestoPanoramaScene::CKestoPanoramaScene(scene::ISceneManager* sceneManager) : CKestoScene(sceneManager)
{
    setDebugName("CKestoPanoramaScene");
}

CKestoPanoramaScene::~CKestoPanoramaScene()
{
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
}

void CKestoPanoramaScene::read(CKestoDeserializer* reader, bool)
{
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
        default:
            break;
        }
        reader->restoreReadLimit(outerLimit);
        reader->skipTo(chunkEnd);
    }
}
