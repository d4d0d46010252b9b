#pragma once
// The actions that reach beyond one node's transformation: run JavaScript
// text (7), carry a web address (8), choose the animation of an animated
// mesh node (9), switch to a scene (10) or reload one (20), make a camera
// active (11) or aim it (12), and restart the behaviours of a node (18).
// Scene and script work goes through the services object's control
// interface; without one these actions do nothing. Main thread only.

#include "foundation/core/ulxString.h"
#include "foundation/core/vector3d.h"
#include "player/IQBAction.h"
#include "player/behaviours/QBActionTypes.h"
#include "player/behaviours/QBNodeReference.h"

namespace ulx {

// Common to the kinds whose attribute and block work is simple enough to
// leave the copying to the compiler.
template <s32 Type>
class CQBSimpleAction : public IQBAction
{
public:
    s32 typeId() const override { return Type; }
};

class CQBActionExecuteJavaScript : public CQBSimpleAction<EQBAT_EXECUTE_JAVASCRIPT>
{
public:
    IQBAction* clone() const override;
    // The text runs as it is, through the player's script engine, under the
    // script name "script". An empty text touches nothing.
    void execute(scene::ISceneNode* node, scene::ISceneManager* sceneManager) override;
    void writeAttributes(io::IAttributes* out, scene::ISceneManager* sceneManager,
                         io::SAttributeReadWriteOptions* options) const override;
    void readAttributes(io::IAttributes* in, scene::ISceneManager* sceneManager,
                        io::SAttributeReadWriteOptions* options) override;
    void replaceNodeId(s32, s32) override {}
    void writeBlock(CKestoSerializer* writer) override;
    void readBlock(CKestoDeserializer* reader) override;

    core::stringc Script;
};

// Only carries its address and target: running it opens nothing.
class CQBActionOpenWebpage : public CQBSimpleAction<EQBAT_OPEN_WEBPAGE>
{
public:
    IQBAction* clone() const override;
    void execute(scene::ISceneNode*, scene::ISceneManager*) override {}
    void writeAttributes(io::IAttributes* out, scene::ISceneManager* sceneManager,
                         io::SAttributeReadWriteOptions* options) const override;
    void readAttributes(io::IAttributes* in, scene::ISceneManager* sceneManager,
                        io::SAttributeReadWriteOptions* options) override;
    void replaceNodeId(s32, s32) override {}
    void writeBlock(CKestoSerializer* writer) override;
    void readBlock(CKestoDeserializer* reader) override;

    core::stringc Url = "http://";
    core::stringc Target = "_blank";
};

class CQBActionSetSceneNodeAnimation : public CQBSimpleAction<EQBAT_SET_SCENE_NODE_ANIMATION>
{
public:
    IQBAction* clone() const override;
    // On an "amsh" or "kanm" node with a skinned mesh: a named range (A to
    // Z folded), "All" or "None"; anything else does nothing.
    void execute(scene::ISceneNode* node, scene::ISceneManager* sceneManager) override;
    void writeAttributes(io::IAttributes* out, scene::ISceneManager* sceneManager,
                         io::SAttributeReadWriteOptions* options) const override;
    void readAttributes(io::IAttributes* in, scene::ISceneManager* sceneManager,
                        io::SAttributeReadWriteOptions* options) override;
    void replaceNodeId(s32 oldId, s32 newId) override { Node.replaceNodeId(oldId, newId); }
    void writeBlock(CKestoSerializer* writer) override;
    void readBlock(CKestoDeserializer* reader) override;

    SQBNodeReference Node;
    core::stringc AnimationName = "All";
    bool Loop = false;
};

// Switch (10) and reload (20) share everything but the call and the place
// of the name in the block.
class CQBActionSceneByName : public IQBAction
{
public:
    void writeAttributes(io::IAttributes* out, scene::ISceneManager* sceneManager,
                         io::SAttributeReadWriteOptions* options) const override;
    void readAttributes(io::IAttributes* in, scene::ISceneManager* sceneManager,
                        io::SAttributeReadWriteOptions* options) override;
    void replaceNodeId(s32, s32) override {}

    core::stringc SceneName;
};

class CQBActionSwitchToScene : public CQBActionSceneByName
{
public:
    s32 typeId() const override { return EQBAT_SWITCH_TO_SCENE; }
    IQBAction* clone() const override;
    void execute(scene::ISceneNode* node, scene::ISceneManager* sceneManager) override;
    void writeBlock(CKestoSerializer* writer) override;
    void readBlock(CKestoDeserializer* reader) override;
};

class CQBActionReloadScene : public CQBActionSceneByName
{
public:
    s32 typeId() const override { return EQBAT_RELOAD_SCENE; }
    IQBAction* clone() const override;
    void execute(scene::ISceneNode* node, scene::ISceneManager* sceneManager) override;
    void writeBlock(CKestoSerializer* writer) override;
    void readBlock(CKestoDeserializer* reader) override;
};

// The camera becomes active after the frame in which the action ran.
class CQBActionSetActiveCamera : public CQBSimpleAction<EQBAT_SET_ACTIVE_CAMERA>
{
public:
    IQBAction* clone() const override;
    void execute(scene::ISceneNode* node, scene::ISceneManager* sceneManager) override;
    void writeAttributes(io::IAttributes* out, scene::ISceneManager* sceneManager,
                         io::SAttributeReadWriteOptions* options) const override;
    void readAttributes(io::IAttributes* in, scene::ISceneManager* sceneManager,
                        io::SAttributeReadWriteOptions* options) override;
    void replaceNodeId(s32 oldId, s32 newId) override
    {
        if (CameraId == oldId)
            CameraId = newId;
    }
    void writeBlock(CKestoSerializer* writer) override;
    void readBlock(CKestoDeserializer* reader) override;

    s32 CameraId = -1;
};

class CQBActionSetCameraTarget : public CQBSimpleAction<EQBAT_SET_CAMERA_TARGET>
{
public:
    enum EPositionType : s32 {
        SET_FIXED = 0,
        MOVE_BY_VECTOR = 1,
        RELATIVE_TO_NODE = 2
    };

    IQBAction* clone() const override;
    // Animated, a straight flight moves the camera's target, not the camera.
    void execute(scene::ISceneNode* node, scene::ISceneManager* sceneManager) override;
    void writeAttributes(io::IAttributes* out, scene::ISceneManager* sceneManager,
                         io::SAttributeReadWriteOptions* options) const override;
    void readAttributes(io::IAttributes* in, scene::ISceneManager* sceneManager,
                        io::SAttributeReadWriteOptions* options) override;
    void replaceNodeId(s32 oldId, s32 newId) override
    {
        Camera.replaceNodeId(oldId, newId);
        Relative.replaceNodeId(oldId, newId);
    }
    void writeBlock(CKestoSerializer* writer) override;
    void readBlock(CKestoDeserializer* reader) override;

    s32 PositionType = SET_FIXED;
    SQBNodeReference Camera;
    SQBNodeReference Relative;
    core::vector3df Vector{0, 0, 0};
    bool MoveAnimated = false;
    s32 TimeToMoveMs = 1000;
};

class CQBActionRestartBehaviors : public CQBSimpleAction<EQBAT_RESTART_BEHAVIORS>
{
public:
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
};

// True for the engine's camera and the player's.
bool isCameraNodeType(u32 typeId);

} // namespace ulx
