/*
 * Starts and stops sounds through a sound engine, and moves each action's settings between the
 * object, named attributes and a block. An action takes a reference on the engine when it is
 * built, and a clone goes through the same constructor, so it takes its own. The block carries no
 * names, so each writeBlock and its readBlock must handle the same values in the same order.
 * Attributes are looked up by name and leave some settings out, MaxDistance and Mode among them,
 * so the two forms do not hold the same data.
 */
#include "player/behaviours/CQBSoundActions.h"

#include "foundation/io/IAttributes.h"
#include "player/CKestoDeserializer.h"
#include "player/CKestoSerializer.h"
#include "player/KestoFileNames.h"
#include "player/KestoSoundAttributes.h"
#include "scene/ISceneNode.h"
#include "sound/ISound.h"
#include "sound/ISoundEngine.h"

namespace ulx {

// This grab pairs with the drop in the destructor. The class deletes copying because a plain
// pointer copy would lead to two drops for one grab.
CQBSoundActionBase::CQBSoundActionBase(sonavert::ISoundEngine* soundEngine) : SoundEngine(soundEngine)
{
    if (SoundEngine)
        SoundEngine->grab();
}

CQBSoundActionBase::~CQBSoundActionBase()
{
    if (SoundEngine)
        SoundEngine->drop();
}

// ---- 5: play sound -----------------------------------------------------

IQBAction* CQBActionPlaySound::clone() const
{
    // The base class cannot be copied, so the fields are carried over by hand. A new field must be
    // added here too, or clones fall back to its default.
    auto* copy = new CQBActionPlaySound(SoundEngine);
    copy->Node = Node;
    copy->Position = Position;
    copy->MinDistance = MinDistance;
    copy->MaxDistance = MaxDistance;
    copy->Looped = Looped;
    copy->Volume = Volume;
    copy->PlayAs2D = PlayAs2D;
    copy->FileName = FileName;
    return copy;
}

void CQBActionPlaySound::execute(scene::ISceneNode* node, scene::ISceneManager* sceneManager)
{
    if (!node || !sceneManager || !SoundEngine || FileName.empty())
        return;
    sonavert::ISound* sound = nullptr;
    if (PlayAs2D) {
        sound = SoundEngine->playFile2D(FileName.c_str(), Looped, true, true, sonavert::ESM_AUTO, false);
    } else {
        // Without a resolved node, Position is itself the world position. With one it is added
        // without the node's rotation: a node at (10, 0, 5) and a Position of (0, 2, 0) give (10,
        // 2, 5).
        core::vector3df at = Position;
        if (scene::ISceneNode* relative = Node.resolve(node, sceneManager))
            at = relative->worldPosition() + Position;
        sound = SoundEngine->playFile3D(FileName.c_str(), at, Looped, true, true, sonavert::ESM_AUTO, false);
    }
    if (!sound)
        return;
    sound->setVolume(Volume);
    if (!PlayAs2D) {
        // The default MinDistance of 100 is passed on, while the default MaxDistance of -1 fails
        // its test and leaves the engine's own maximum in force.
        if (MinDistance > 0)
            sound->setMinDistance(MinDistance);
        if (MaxDistance > 0)
            sound->setMaxDistance(MaxDistance);
    }
    // Comes after the settings above, so the sound is not heard with the wrong volume or
    // distances.
    sound->setPaused(false);
    // Gives up the reference returned by the play call; the sound plays on without it.
    sound->drop();
}

void CQBActionPlaySound::writeAttributes(io::IAttributes* out, scene::ISceneManager* sceneManager,
                                         io::SAttributeReadWriteOptions*) const
{
    if (!out)
        return;
    appendSoundNameAttribute(out, "SoundFileName", FileName.c_str(), SoundEngine);
    // The attribute holds the volume as an integer percentage, whereas the block stores the float
    // itself.
    out->appendInt("Volume", volumeAsPercent(Volume));
    out->appendBool("Looped", Looped);
    out->appendBool("PlayAs2D", PlayAs2D);
    // A 2D sound writes none of the spatial settings, and reading it back leaves those fields as
    // they were.
    if (PlayAs2D)
        return;
    out->appendFloat("3DRadius", MinDistance);
    out->appendVector3d("3DPosition", Position);
    // An id of -1 with currentNode false stands for no node. Either half alone makes the sound
    // relative.
    const bool relative = Node.id != -1 || Node.currentNode;
    out->appendBool("Relative to Scene Node", relative);
    if (relative)
        writeNodeReferenceAttribute(out, "Relative to which SceneNode", Node, sceneManager,
                                    actionNodeReferenceForm());
}

void CQBActionPlaySound::readAttributes(io::IAttributes* in, scene::ISceneManager* sceneManager,
                                        io::SAttributeReadWriteOptions*)
{
    if (!in)
        return;
    FileName = in->fetchString("SoundFileName");
    const bool as2D = in->fetchBool("PlayAs2D");
    Looped = in->fetchBool("Looped");
    // A missing volume, radius or position keeps the value the action already has.
    if (in->contains("Volume"))
        Volume = volumeFromPercent(in->fetchInt("Volume"));
    if (!as2D) {
        if (in->contains("3DRadius"))
            MinDistance = in->fetchFloat("3DRadius");
        if (in->contains("3DPosition"))
            Position = in->fetchVector3d("3DPosition");
        if (in->contains("Relative to Scene Node")) {
            if (in->fetchBool("Relative to Scene Node")) {
                if (in->contains("Relative to which SceneNode")) {
                    readNodeReferenceAttribute(in, "Relative to which SceneNode", Node, sceneManager,
                                               actionNodeReferenceForm());
                } else {
                    // The flag is set but no node is given, so the reference falls back to the
                    // current node.
                    Node.id = -1;
                    Node.currentNode = true;
                }
            } else {
                // A false flag clears both halves of the reference; an absent flag leaves Node
                // untouched.
                Node.id = -1;
                Node.currentNode = false;
            }
        }
    }
    PlayAs2D = as2D;
}

void CQBActionPlaySound::writeBlock(CKestoSerializer* writer)
{
    writer->writeInt(Looped ? 1 : 0);
    writer->writeFileName(kestoAbsoluteFileName(FileName.c_str()).c_str(), CKestoSerializer::FILE_SOUND);
    writer->writeFloat(MinDistance);
    writer->writeFloat(MaxDistance);
    writer->writeFloat(Volume);
    writer->writeBool(PlayAs2D);
    writer->writeInt(Node.id);
    writer->writeBool(Node.currentNode);
    writer->writeVector3(Position);
}

void CQBActionPlaySound::readBlock(CKestoDeserializer* reader)
{
    // Tests the lowest bit alone, so 1 and 3 read as looped and 0 and 2 do not.
    Looped = (reader->readInt() & 1) != 0;
    FileName = reader->readFilePath();
    MinDistance = reader->readFloat();
    MaxDistance = reader->readFloat();
    Volume = reader->readFloat();
    PlayAs2D = reader->readBool();
    Node.id = reader->readInt();
    Node.currentNode = reader->readBool();
    Position = reader->readVector3();
}

// ---- 6: stop sound -------------------------------------------------------

IQBAction* CQBActionStopSound::clone() const
{
    auto* copy = new CQBActionStopSound(SoundEngine);
    copy->Mode = Mode;
    return copy;
}

void CQBActionStopSound::execute(scene::ISceneNode* node, scene::ISceneManager* sceneManager)
{
    // Other modes survive cloning and the block but have no effect here.
    if (node && sceneManager && SoundEngine && Mode == 0)
        SoundEngine->stopAll();
}

void CQBActionStopSound::writeBlock(CKestoSerializer* writer)
{
    writer->writeInt(Mode);
}

void CQBActionStopSound::readBlock(CKestoDeserializer* reader)
{
    Mode = reader->readInt();
}

// ---- 26: stop specific sound ----------------------------------------------

IQBAction* CQBActionStopSpecificSound::clone() const
{
    auto* copy = new CQBActionStopSpecificSound(SoundEngine);
    copy->FileName = FileName;
    return copy;
}

void CQBActionStopSpecificSound::execute(scene::ISceneNode* node, scene::ISceneManager* sceneManager)
{
    if (!node || !sceneManager || !SoundEngine || FileName.empty())
        return;
    // A null source means the engine knows no sound under this name, so there is nothing to stop.
    if (sonavert::ISoundSource* source = SoundEngine->findSource(FileName.c_str(), false))
        SoundEngine->stopSource(source);
}

void CQBActionStopSpecificSound::writeAttributes(io::IAttributes* out, scene::ISceneManager*,
                                                 io::SAttributeReadWriteOptions*) const
{
    appendSoundNameAttribute(out, "SoundFileName", FileName.c_str(), SoundEngine);
}

void CQBActionStopSpecificSound::readAttributes(io::IAttributes* in, scene::ISceneManager*,
                                                io::SAttributeReadWriteOptions*)
{
    if (in)
        FileName = in->fetchString("SoundFileName");
}

void CQBActionStopSpecificSound::writeBlock(CKestoSerializer* writer)
{
    // Holds the place of an integer ahead of the name; readBlock must consume it to reach the
    // path.
    writer->writeInt(0);
    writer->writeFileName(kestoAbsoluteFileName(FileName.c_str()).c_str(), CKestoSerializer::FILE_SOUND);
}

void CQBActionStopSpecificSound::readBlock(CKestoDeserializer* reader)
{
    reader->readInt();
    FileName = reader->readFilePath();
}

} // namespace ulx
