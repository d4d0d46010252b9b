/*
 * Declares action classes that share one life cycle. Settings come in through readAttributes() or
 * readBlock(), execute() applies them to the node that the reference resolves to, and the matching
 * write methods store them again. Because execute() may run many times, it leaves the settings as
 * they are, and clone() gives an independent action of the same kind. Most fields are plain public
 * values whose defaults describe a newly made action. The texture and the clone list are private
 * instead, since they are counted references that must change through their setters.
 */
#pragma once
// The actions that change one scene node: visibility (0, and 21, which
// keeps its node id when ids are replaced), position (1), rotation (2),
// scale (3), textures (4), cloning (22) and deletion (23). Each names its
// node by a node reference and does nothing when it does not resolve. The
// animated position and rotation hand the change to a behaviour that
// removes itself when its time is over.

#include "foundation/core/vector3d.h"
#include "player/IQBAction.h"
#include "player/behaviours/QBActionTypes.h"
#include "player/behaviours/QBNodeReference.h"

namespace ulx {

// Forward declarations are enough here, as only pointers are kept. Code that counts references on
// them needs the full types.
class IQBActionHandler;

namespace video {
class ITexture;
}

// Hides, shows or toggles its target. Type 21 derives from it and reuses everything except the id,
// the making of an empty copy and the replacing of node ids.
class CQBActionMakeSceneNodeInvisible : public IQBAction
{
public:
    // "Make Invisible", "Make Visible", "Toggle Visibility", then null; one
    // list for the whole program.
    static const char* const changeLiterals[];

    s32 typeId() const override { return EQBAT_MAKE_SCENE_NODE_INVISIBLE; }
    IQBAction* clone() const override;
    void execute(scene::ISceneNode* node, scene::ISceneManager* sceneManager) override;
    void writeAttributes(io::IAttributes* out, scene::ISceneManager* sceneManager,
                         io::SAttributeReadWriteOptions* options) const override;
    void readAttributes(io::IAttributes* in, scene::ISceneManager* sceneManager,
                        io::SAttributeReadWriteOptions* options) override;
    void replaceNodeId(s32 oldId, s32 newId) override { Node.replaceNodeId(oldId, newId); }
    void writeBlock(CKestoSerializer* writer) override;
    void readBlock(CKestoDeserializer* reader) override;

    // Index into changeLiterals: 0 hides, 1 shows and 2 toggles, which is what a new action does.
    // Other values have no effect when run.
    s32 ChangeType = 2;
    SQBNodeReference Node;

protected:
    // For type 21, which copies itself as its own kind.
    virtual CQBActionMakeSceneNodeInvisible* makeEmpty() const { return new CQBActionMakeSceneNodeInvisible(); }
};

// The same as type 0, under its own id; a replaced node id leaves it alone.
class CQBActionDoInTheFuture : public CQBActionMakeSceneNodeInvisible
{
public:
    s32 typeId() const override { return EQBAT_DO_IN_THE_FUTURE; }
    // Empty on purpose, where the base class would pass the new id to Node: the reference keeps
    // the id it was given.
    void replaceNodeId(s32, s32) override {}

protected:
    CQBActionMakeSceneNodeInvisible* makeEmpty() const override { return new CQBActionDoInTheFuture(); }
};

// Moves its target to a point worked out from PositionType, either at once or as a flight over
// TimeToMoveMs.
class CQBActionChangeSceneNodePosition : public IQBAction
{
public:
    // The values are stored in blocks and are also the indexes of positionLiterals, so both must
    // keep the same order. A new type belongs at the end, with a literal of its own.
    enum EPositionType : s32 {
        SET_FIXED = 0,
        MOVE_BY_VECTOR = 1,
        RELATIVE_TO_NODE = 2,
        MOVE_INTO_FACING_DIRECTION = 3,
        RANDOM_IN_AREA = 4,
        RELATIVE_TO_BULLET_IMPACT = 5
    };
    static const char* const positionLiterals[];

    s32 typeId() const override { return EQBAT_CHANGE_SCENE_NODE_POSITION; }
    IQBAction* clone() const override;
    void execute(scene::ISceneNode* node, scene::ISceneManager* sceneManager) override;
    void writeAttributes(io::IAttributes* out, scene::ISceneManager* sceneManager,
                         io::SAttributeReadWriteOptions* options) const override;
    void readAttributes(io::IAttributes* in, scene::ISceneManager* sceneManager,
                        io::SAttributeReadWriteOptions* options) override;
    // Both references have to follow a replaced id, or the action would move the right node
    // relative to the wrong one.
    void replaceNodeId(s32 oldId, s32 newId) override
    {
        Node.replaceNodeId(oldId, newId);
        Relative.replaceNodeId(oldId, newId);
    }
    void writeBlock(CKestoSerializer* writer) override;
    void readBlock(CKestoDeserializer* reader) override;

    s32 PositionType = SET_FIXED;
    SQBNodeReference Node;
    // Only RELATIVE_TO_NODE uses it when run. The attributes leave it out for the other types,
    // while the block always has it.
    SQBNodeReference Relative;
    // Its meaning depends on the type: a fixed point, an offset, one corner of the area, or, for
    // the facing direction, just a length.
    core::vector3df Vector;
    // The corner opposite Vector for RANDOM_IN_AREA. Neither corner has to be the smaller one, as
    // execute() sorts them.
    core::vector3df SecondCorner;
    bool MoveAnimated = false;
    // Counts only while MoveAnimated is set, and only when above zero; otherwise the move happens
    // at once.
    s32 TimeToMoveMs = 1000;
};

// Sets or adds to its target's rotation, at once or as a timed turn that an animator carries out
// after execute() has returned.
class CQBActionChangeSceneNodeRotation : public IQBAction
{
public:
    static const char* const rotationLiterals[];

    s32 typeId() const override { return EQBAT_CHANGE_SCENE_NODE_ROTATION; }
    IQBAction* clone() const override;
    void execute(scene::ISceneNode* node, scene::ISceneManager* sceneManager) override;
    void writeAttributes(io::IAttributes* out, scene::ISceneManager* sceneManager,
                         io::SAttributeReadWriteOptions* options) const override;
    void readAttributes(io::IAttributes* in, scene::ISceneManager* sceneManager,
                        io::SAttributeReadWriteOptions* options) override;
    void replaceNodeId(s32 oldId, s32 newId) override { Node.replaceNodeId(oldId, newId); }
    void writeBlock(CKestoSerializer* writer) override;
    void readBlock(CKestoDeserializer* reader) override;

    // Index into rotationLiterals: 0 makes Vector the new rotation, and 1 adds Vector to the
    // present one.
    s32 RotationType = 0;
    SQBNodeReference Node;
    core::vector3df Vector;
    bool RotateAnimated = false;
    s32 TimeToRotateMs = 1000;
};

// Replaces its target's scale or multiplies it axis by axis. The change is immediate, so there is
// no time setting.
class CQBActionChangeSceneNodeScale : public IQBAction
{
public:
    static const char* const scaleLiterals[];

    s32 typeId() const override { return EQBAT_CHANGE_SCENE_NODE_SCALE; }
    IQBAction* clone() const override;
    void execute(scene::ISceneNode* node, scene::ISceneManager* sceneManager) override;
    void writeAttributes(io::IAttributes* out, scene::ISceneManager* sceneManager,
                         io::SAttributeReadWriteOptions* options) const override;
    void readAttributes(io::IAttributes* in, scene::ISceneManager* sceneManager,
                        io::SAttributeReadWriteOptions* options) override;
    void replaceNodeId(s32 oldId, s32 newId) override { Node.replaceNodeId(oldId, newId); }
    void writeBlock(CKestoSerializer* writer) override;
    void readBlock(CKestoDeserializer* reader) override;

    s32 ScaleType = 0;
    SQBNodeReference Node;
    // The new scale for type 0 and the factors for type 1, where a 1 leaves an axis unchanged.
    core::vector3df Vector;
};

// Puts a texture on all materials of its target or on a single one. An overlay takes it as its
// image, and then ChangeType and MaterialIndex play no part.
class CQBActionChangeSceneNodeTexture : public IQBAction
{
public:
    static const char* const textureLiterals[];

    ~CQBActionChangeSceneNodeTexture() override;
    s32 typeId() const override { return EQBAT_CHANGE_SCENE_NODE_TEXTURE; }
    IQBAction* clone() const override;
    void execute(scene::ISceneNode* node, scene::ISceneManager* sceneManager) override;
    void writeAttributes(io::IAttributes* out, scene::ISceneManager* sceneManager,
                         io::SAttributeReadWriteOptions* options) const override;
    void readAttributes(io::IAttributes* in, scene::ISceneManager* sceneManager,
                        io::SAttributeReadWriteOptions* options) override;
    void replaceNodeId(s32 oldId, s32 newId) override { Node.replaceNodeId(oldId, newId); }
    void writeBlock(CKestoSerializer* writer) override;
    void readBlock(CKestoDeserializer* reader) override;

    // Held with a reference; null clears.
    void setTexture(video::ITexture* texture);
    video::ITexture* texture() const { return Texture; }

    s32 ChangeType = 0;
    SQBNodeReference Node;
    // Used and stored only while ChangeType is 1. It is checked against the target's material
    // count when run, as the target may differ from one run to the next.
    s32 MaterialIndex = 0;

private:
    // A counted reference, or null. Change it only through setTexture(), or the count no longer
    // matches what the destructor releases.
    video::ITexture* Texture = nullptr;
};

// Clones its target and then runs an optional action list with the clone as the current node, so
// actions in the list can refer to the new node without knowing its id.
class CQBActionCloneSceneNode : public IQBAction
{
public:
    ~CQBActionCloneSceneNode() override;
    s32 typeId() const override { return EQBAT_CLONE_SCENE_NODE; }
    IQBAction* clone() const override;
    void execute(scene::ISceneNode* node, scene::ISceneManager* sceneManager) override;
    void writeAttributes(io::IAttributes* out, scene::ISceneManager* sceneManager,
                         io::SAttributeReadWriteOptions* options) const override;
    void readAttributes(io::IAttributes* in, scene::ISceneManager* sceneManager,
                        io::SAttributeReadWriteOptions* options) override;
    // Changes only this action's own reference and does not reach into the nested list.
    void replaceNodeId(s32 oldId, s32 newId) override { Node.replaceNodeId(oldId, newId); }
    void writeBlock(CKestoSerializer* writer) override;
    void readBlock(CKestoDeserializer* reader) override;

    // Held with a reference; run on each clone.
    void setCloneList(IQBActionHandler* list);
    IQBActionHandler* cloneList() const { return CloneList; }

    SQBNodeReference Node;

private:
    // Null means that the clone is made and nothing more is done with it.
    IQBActionHandler* CloneList = nullptr;
};

// Queues its target for deletion, so the node can still exist when execute() returns.
class CQBActionDeleteSceneNode : public IQBAction
{
public:
    s32 typeId() const override { return EQBAT_DELETE_SCENE_NODE; }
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
    // Milliseconds handed to the scene manager's deletion queue along with the node. A new action
    // asks for no delay.
    s32 DelayMs = 0;
};

} // namespace ulx
