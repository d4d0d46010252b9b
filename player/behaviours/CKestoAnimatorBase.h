#pragma once
// What every behaviour of the player shares, over the engine's animator:
// the block part for the scene stream and the editor drawing part; the
// scene manager it works in (not counted: the scene manager outlives its
// behaviours); the node it works on; the rule that nothing acts while the
// scene is being edited; the once-only registration for input; an optional
// cursor control; and the behaviour's action lists, held in fixed slots.
//
// The slots fix each kind's order: findActionOfType asks them in slot
// order, replaceNodeId reaches each of them, and a clone copies each with
// the list's own clone. Run-time state stays with the kind, which leaves it
// out of its clone. Main thread only.

#include "foundation/core/ulxArray.h"
#include "player/IKestoSerializationSupport.h"
#include "player/behaviours/IKestoAnimationDrawerSupport.h"
#include "scene/ISceneNodeAnimator.h"
#include "scene/SceneNodeLink.h"

namespace ulx {
class IQBActionHandler;
namespace gui {
class ICursorControl;
}
namespace io {
class IAttributes;
}
} // namespace ulx

namespace ulx::scene {

class CKestoAnimatorBase : public ISceneNodeAnimator,
                           public IKestoSerializationSupport,
                           public IKestoAnimationDrawerSupport
{
public:
    ~CKestoAnimatorBase() override;
    CKestoAnimatorBase(const CKestoAnimatorBase&) = delete;
    CKestoAnimatorBase& operator=(const CKestoAnimatorBase&) = delete;

    // The first non-null answer of the lists' findByType, in slot order.
    IQBAction* findActionOfType(s32 type) override;
    // Passed to every list; kinds that store node ids themselves extend it.
    void replaceNodeId(s32 oldId, s32 newId) override;

    ISceneManager* sceneManager() const { return SceneManager; }
    // Not counted; null until known and again once the node is destroyed.
    ISceneNode* targetNode() const { return TargetNode.get(); }
    // Counted while held; may be null.
    gui::ICursorControl* cursorControl() const { return CursorControl; }

    u32 actionListSlots() const { return ActionLists.size(); }
    // Null for an empty slot or one out of range; no reference.
    IQBActionHandler* actionList(u32 slot) const;
    // Takes a reference on the list and releases the one held; nothing for a
    // slot out of range.
    void setActionList(u32 slot, IQBActionHandler* list);

    // True while the scene manager's "ULX_Editor" parameter is set.
    bool isEditorMode() const;
    // True while the scene manager holds this behaviour as a receiver.
    bool isRegisteredForInput() const { return Registered; }

protected:
    // A kind that takes input directly registers with its scene manager as
    // soon as it knows both the scene manager and its node.
    enum EInputRegistration {
        KESTO_INPUT_NOT_TAKEN,
        KESTO_INPUT_REGISTERS
    };

    // `slots` action lists, all empty. A reference is taken on the cursor
    // control when one is given. With both a node and a scene manager, a
    // kind that takes input registers at once (as a clone does).
    CKestoAnimatorBase(ISceneManager* sceneManager, u32 slots, EInputRegistration input = KESTO_INPUT_NOT_TAKEN,
                       ISceneNode* node = nullptr, gui::ICursorControl* cursorControl = nullptr);

    // Stores the node. A kind that takes input registers the first time the
    // node and the scene manager are both known and unregisters when given
    // null; the scene manager holds a reference while it is registered.
    void setTargetNode(ISceneNode* node);
    // For kinds that register at moments of their own. Once only: a second
    // call while registered does nothing. Nothing without a scene manager.
    void registerForInput();
    void unregisterFromInput();
    // The target node is set and still lies in the scene manager's tree (the
    // scene manager's reference keeps a registered behaviour alive after its
    // node was deleted).
    bool targetNodeInScene() const;

    // Runs the slot's list on the node: nothing without a scene manager, a
    // node or a list, or in editor mode. True when the list ran.
    bool runActionList(u32 slot, ISceneNode* node);

    // Every slot of `copy` (a new behaviour of the same kind) gets a clone
    // of this behaviour's list.
    void cloneActionListsInto(CKestoAnimatorBase& copy) const;

    // The slot's list in a block: an i32 presence flag, then its chunk 29.
    void writeActionListBlock(CKestoSerializer* writer, u32 slot) const;
    // A list read from the block replaces the slot's; a flag of 0 leaves it.
    void readActionListBlock(CKestoDeserializer* reader, u32 slot);
    // The slot's list as a counted pointer attribute under the name.
    void writeActionListAttribute(io::IAttributes* out, const char* name, u32 slot) const;
    // Taken only from a counted pointer attribute of that name.
    void readActionListAttribute(io::IAttributes* in, const char* name, u32 slot);

private:
    ISceneManager* SceneManager;
    // A link rather than a bare pointer: the scene manager keeps a
    // registered behaviour after its node is deleted, and a node made later
    // at the same address must not be taken for it.
    SceneNodeLink TargetNode;
    gui::ICursorControl* CursorControl;
    core::array<IQBActionHandler*> ActionLists;
    EInputRegistration Input;
    bool Registered = false;
};

} // namespace ulx::scene
