#include "player/CKestoScene.h"

#include "player/CKestoDeserializer.h"
#include "player/CKestoSerializer.h"
#include "player/KestoChunks.h"
#include "scene/ISceneManager.h"

using namespace ulx;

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
    writer->beginChunk(CHUNK_SCENE_HEADER);
    writer->writeString(Name);
    writer->writeInt(static_cast<s32>(background.color));
    writer->endChunk(CHUNK_SCENE_HEADER);
}

void CKestoScene::readHeader(CKestoDeserializer* reader, bool reload)
{
    if (reader->readChunkHeader() != CHUNK_SCENE_HEADER) {
        reader->unreadChunkHeader();
        return;
    }
    const s32 end = reader->currentChunkEnd();
    core::stringc name;
    reader->readString(name);
    const video::SColor background(static_cast<u32>(reader->readInt()));
    if (!reload) {
        Name = name;
        if (SceneManager)
            SceneManager->setBackgroundColour(background);
    }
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

    bool fogEnabled = false;
    video::SColor fogColour(0);
    f32 fogDensity = 0;
    if (SceneManager)
        SceneManager->fog(fogEnabled, fogColour, fogDensity);

    writer->beginChunk(CHUNK_SCENE_GRAVITY);
    writer->writeFloat(SceneManager ? SceneManager->gravity() : 0.0f);
    writer->endChunk(CHUNK_SCENE_GRAVITY);

    writer->beginChunk(CHUNK_SCENE_FOG);
    writer->writeBool(fogEnabled);
    writer->writeFloat(fogDensity);
    writer->writeInt(static_cast<s32>(fogColour.color));
    writer->endChunk(CHUNK_SCENE_FOG);
}

void CKesto3DScene::read(CKestoDeserializer* reader, bool reload)
{
    const s32 end = reader->currentChunkEnd();
    readHeader(reader, reload);
    u16 tag;
    while (reader->nextSubChunk(end, tag)) {
        const s32 chunkEnd = reader->currentChunkEnd();
        switch (tag) {
        case CHUNK_SCENE_VALUES:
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
        default:
            break;
        }
        reader->skipTo(chunkEnd);
    }
}
