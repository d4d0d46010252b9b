#pragma once
// The actions that talk to the program around the scene: close it (14),
// set a 2D overlay's text with variable values filled in (15), and play,
// pause or stop a video into a texture of an overlay or a node's material
// (25). Main thread only.

#include "foundation/core/ulxString.h"
#include "player/IQBAction.h"
#include "player/behaviours/QBActionTypes.h"
#include "player/behaviours/QBNodeReference.h"

namespace sonavert {
class ISoundEngine;
}

namespace ulx {

class IQBActionHandler;
class OstriluxDevice;

// Asks its device to close; the main loop ends at the next turn of the
// message pump, and the rest of the list still runs. The device is not
// counted: it outlives the scenes.
class CQBActionQuitApplication : public IQBAction
{
public:
    explicit CQBActionQuitApplication(OstriluxDevice* device = nullptr) : Device(device) {}

    s32 typeId() const override { return EQBAT_QUIT_APPLICATION; }
    IQBAction* clone() const override { return new CQBActionQuitApplication(Device); }
    void execute(scene::ISceneNode* node, scene::ISceneManager* sceneManager) override;
    void writeAttributes(io::IAttributes*, scene::ISceneManager*, io::SAttributeReadWriteOptions*) const override {}
    void readAttributes(io::IAttributes*, scene::ISceneManager*, io::SAttributeReadWriteOptions*) override {}
    void replaceNodeId(s32, s32) override {}
    void writeBlock(CKestoSerializer* writer) override;
    void readBlock(CKestoDeserializer* reader) override;

    OstriluxDevice* device() const { return Device; }

private:
    OstriluxDevice* Device;
};

// Only a "k2do" overlay takes the text. "$name$" is replaced by the value
// of the variable of that name when it exists; a placeholder naming none
// stays as written.
class CQBActionSetOverlayText : public IQBAction
{
public:
    s32 typeId() const override { return EQBAT_SET_OVERLAY_TEXT; }
    IQBAction* clone() const override;
    void execute(scene::ISceneNode* node, scene::ISceneManager* sceneManager) override;
    void writeAttributes(io::IAttributes* out, scene::ISceneManager* sceneManager,
                         io::SAttributeReadWriteOptions* options) const override;
    void readAttributes(io::IAttributes* in, scene::ISceneManager* sceneManager,
                        io::SAttributeReadWriteOptions* options) override;
    void replaceNodeId(s32 oldId, s32 newId) override { Node.replaceNodeId(oldId, newId); }
    void writeBlock(CKestoSerializer* writer) override;
    void readBlock(CKestoDeserializer* reader) override;

    SQBNodeReference Node;
    core::stringc Text;
};

// Holds a reference on the sound engine and on both lists. The stream is
// the player's: a later pause or stop of the same file finds it.
class CQBActionPlayMovie : public IQBAction
{
public:
    enum ECommand : s32 {
        PLAY = 0,
        PAUSE = 1,
        STOP = 2
    };

    explicit CQBActionPlayMovie(sonavert::ISoundEngine* soundEngine = nullptr);
    ~CQBActionPlayMovie() override;
    CQBActionPlayMovie(const CQBActionPlayMovie&) = delete;
    CQBActionPlayMovie& operator=(const CQBActionPlayMovie&) = delete;

    s32 typeId() const override { return EQBAT_PLAY_MOVIE; }
    IQBAction* clone() const override;
    // Nothing without a sound engine. Only "Play" may create the stream; the
    // error list runs when starting fails.
    void execute(scene::ISceneNode* node, scene::ISceneManager* sceneManager) override;
    void writeAttributes(io::IAttributes* out, scene::ISceneManager* sceneManager,
                         io::SAttributeReadWriteOptions* options) const override;
    void readAttributes(io::IAttributes* in, scene::ISceneManager* sceneManager,
                        io::SAttributeReadWriteOptions* options) override;
    void replaceNodeId(s32 oldId, s32 newId) override;
    void writeBlock(CKestoSerializer* writer) override;
    void readBlock(CKestoDeserializer* reader) override;

    sonavert::ISoundEngine* soundEngine() const { return SoundEngine; }

    s32 Command = PLAY;
    SQBNodeReference Node;
    s32 MaterialIndex = 0;
    bool Looped = false;
    core::stringc FileName;
    // Counted while held; may be null.
    IQBActionHandler* EndList = nullptr;
    IQBActionHandler* ErrorList = nullptr;

private:
    sonavert::ISoundEngine* SoundEngine;
};

} // namespace ulx
