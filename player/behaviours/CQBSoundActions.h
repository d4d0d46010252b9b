#pragma once
// The sound actions: play a file as a 2D sound or as a 3D sound at a
// position, optionally relative to a node (5); stop every sound (6); stop
// the sounds of one file (26). Each holds the sound engine of the list that
// made it and does nothing without one. A sound is named by its file name,
// which is also the name of the engine's source for it.

#include "foundation/core/ulxString.h"
#include "foundation/core/vector3d.h"
#include "player/IQBAction.h"
#include "player/behaviours/QBActionTypes.h"
#include "player/behaviours/QBNodeReference.h"

namespace sonavert {
class ISoundEngine;
}

namespace ulx {

// Holds a reference on the engine (may be null) for its life.
class CQBSoundActionBase : public IQBAction
{
public:
    explicit CQBSoundActionBase(sonavert::ISoundEngine* soundEngine);
    ~CQBSoundActionBase() override;
    CQBSoundActionBase(const CQBSoundActionBase&) = delete;
    CQBSoundActionBase& operator=(const CQBSoundActionBase&) = delete;

    sonavert::ISoundEngine* soundEngine() const { return SoundEngine; }

protected:
    sonavert::ISoundEngine* SoundEngine;
};

class CQBActionPlaySound : public CQBSoundActionBase
{
public:
    using CQBSoundActionBase::CQBSoundActionBase;

    s32 typeId() const override { return EQBAT_PLAY_SOUND; }
    IQBAction* clone() const override;
    // Starts the sound paused, sets volume (and a 3D sound's distances above
    // 0), unpauses it and lets the engine keep it.
    void execute(scene::ISceneNode* node, scene::ISceneManager* sceneManager) override;
    void writeAttributes(io::IAttributes* out, scene::ISceneManager* sceneManager,
                         io::SAttributeReadWriteOptions* options) const override;
    void readAttributes(io::IAttributes* in, scene::ISceneManager* sceneManager,
                        io::SAttributeReadWriteOptions* options) override;
    void replaceNodeId(s32 oldId, s32 newId) override { Node.replaceNodeId(oldId, newId); }
    void writeBlock(CKestoSerializer* writer) override;
    void readBlock(CKestoDeserializer* reader) override;

    SQBNodeReference Node;
    // An offset from the node's world position when the node resolves.
    core::vector3df Position{0, 0, 0};
    f32 MinDistance = 100;
    f32 MaxDistance = -1;
    bool Looped = false;
    f32 Volume = 1.0f;
    bool PlayAs2D = true;
    core::stringc FileName;
};

class CQBActionStopSound : public CQBSoundActionBase
{
public:
    using CQBSoundActionBase::CQBSoundActionBase;

    s32 typeId() const override { return EQBAT_STOP_SOUND; }
    IQBAction* clone() const override;
    // Only mode 0 stops anything: then every sound.
    void execute(scene::ISceneNode* node, scene::ISceneManager* sceneManager) override;
    void writeAttributes(io::IAttributes*, scene::ISceneManager*, io::SAttributeReadWriteOptions*) const override {}
    void readAttributes(io::IAttributes*, scene::ISceneManager*, io::SAttributeReadWriteOptions*) override {}
    void replaceNodeId(s32, s32) override {}
    void writeBlock(CKestoSerializer* writer) override;
    void readBlock(CKestoDeserializer* reader) override;

    s32 Mode = 0;
};

class CQBActionStopSpecificSound : public CQBSoundActionBase
{
public:
    using CQBSoundActionBase::CQBSoundActionBase;

    s32 typeId() const override { return EQBAT_STOP_SPECIFIC_SOUND; }
    IQBAction* clone() const override;
    // Looks the source up without adding one.
    void execute(scene::ISceneNode* node, scene::ISceneManager* sceneManager) override;
    void writeAttributes(io::IAttributes* out, scene::ISceneManager* sceneManager,
                         io::SAttributeReadWriteOptions* options) const override;
    void readAttributes(io::IAttributes* in, scene::ISceneManager* sceneManager,
                        io::SAttributeReadWriteOptions* options) override;
    void replaceNodeId(s32, s32) override {}
    void writeBlock(CKestoSerializer* writer) override;
    void readBlock(CKestoDeserializer* reader) override;

    core::stringc FileName;
};

} // namespace ulx
