#include "player/behaviours/CKestoAnimatorBase.h"

#include "foundation/io/IAttributes.h"
#include "player/IQBActionHandler.h"
#include "player/behaviours/CQBActionHandler.h"
#include "scene/ISceneManager.h"
#include "scene/device/ICursorControl.h"
#include "scene/ulxSceneNodeUtils.h"

namespace ulx::scene {

CKestoAnimatorBase::CKestoAnimatorBase(ISceneManager* sceneManager, u32 slots, EInputRegistration input,
                                       ISceneNode* node, gui::ICursorControl* cursorControl)
    : SceneManager(sceneManager), CursorControl(cursorControl), Input(input)
{
    if (CursorControl)
        CursorControl->addReference();
    for (u32 i = 0; i < slots; ++i)
        ActionLists.append(nullptr);
    if (node)
        setTargetNode(node);
}

CKestoAnimatorBase::~CKestoAnimatorBase()
{
    // A registered behaviour is not destroyed: the scene manager's reference
    // keeps it, so nothing is unregistered here.
    for (IQBActionHandler* list : ActionLists)
        if (list)
            list->releaseReference();
    if (CursorControl)
        CursorControl->releaseReference();
}

IQBAction* CKestoAnimatorBase::findActionOfType(s32 type)
{
    for (IQBActionHandler* list : ActionLists)
        if (list)
            if (IQBAction* found = list->findByType(type))
                return found;
    return nullptr;
}

void CKestoAnimatorBase::replaceNodeId(s32 oldId, s32 newId)
{
    for (IQBActionHandler* list : ActionLists)
        if (list)
            list->replaceNodeId(oldId, newId);
}

IQBActionHandler* CKestoAnimatorBase::actionList(u32 slot) const
{
    return slot < ActionLists.size() ? ActionLists[slot] : nullptr;
}

void CKestoAnimatorBase::setActionList(u32 slot, IQBActionHandler* list)
{
    if (slot < ActionLists.size())
        holdActionList(ActionLists[slot], list);
}

bool CKestoAnimatorBase::isEditorMode() const
{
    if (!SceneManager)
        return false;
    io::IAttributes* parameters = SceneManager->parameters();
    return parameters && parameters->fetchBool("ULX_Editor");
}

void CKestoAnimatorBase::setTargetNode(ISceneNode* node)
{
    TargetNode.set(node);
    if (Input != KESTO_INPUT_REGISTERS)
        return;
    if (node)
        registerForInput();
    else
        unregisterFromInput();
}

void CKestoAnimatorBase::registerForInput()
{
    if (Registered || !SceneManager)
        return;
    SceneManager->registerEventReceiver(this);
    Registered = true;
}

void CKestoAnimatorBase::unregisterFromInput()
{
    if (!Registered || !SceneManager)
        return;
    Registered = false;
    // The scene manager's reference may be the last one.
    SceneManager->unregisterEventReceiver(this);
}

bool CKestoAnimatorBase::targetNodeInScene() const
{
    // The link reads null once the node is destroyed, so a node it gives is
    // alive and its parent chain can be walked: it lies in the tree exactly
    // when the chain reaches the root. A search from the root would cost
    // each registered trigger the whole tree on every event.
    const ISceneNode* node = TargetNode.get();
    if (!node || !SceneManager)
        return false;
    const ISceneNode* root = SceneManager->rootNode();
    for (; node; node = node->parent())
        if (node == root)
            return true;
    return false;
}

bool CKestoAnimatorBase::runActionList(u32 slot, ISceneNode* node)
{
    IQBActionHandler* list = actionList(slot);
    if (!list || !node || !SceneManager || isEditorMode())
        return false;
    // An action may replace this slot's list (a script, an attribute read).
    list->addReference();
    list->runAll(node, SceneManager);
    list->releaseReference();
    return true;
}

void CKestoAnimatorBase::cloneActionListsInto(CKestoAnimatorBase& copy) const
{
    for (u32 i = 0; i < ActionLists.size() && i < copy.ActionLists.size(); ++i) {
        IQBActionHandler* list = cloneActionList(ActionLists[i]);
        holdActionList(copy.ActionLists[i], list);
        if (list)
            list->releaseReference();
    }
}

void CKestoAnimatorBase::writeActionListBlock(CKestoSerializer* writer, u32 slot) const
{
    writeNestedActionList(writer, actionList(slot));
}

void CKestoAnimatorBase::readActionListBlock(CKestoDeserializer* reader, u32 slot)
{
    if (slot < ActionLists.size()) {
        readNestedActionList(reader, ActionLists[slot]);
        return;
    }
    // Keeps the stream in step even for a slot the kind does not have.
    IQBActionHandler* discarded = nullptr;
    readNestedActionList(reader, discarded);
    holdActionList(discarded, nullptr);
}

void CKestoAnimatorBase::writeActionListAttribute(io::IAttributes* out, const char* name, u32 slot) const
{
    ulx::writeActionListAttribute(out, name, actionList(slot));
}

void CKestoAnimatorBase::readActionListAttribute(io::IAttributes* in, const char* name, u32 slot)
{
    if (slot < ActionLists.size())
        ulx::readActionListAttribute(in, name, ActionLists[slot]);
}

} // namespace ulx::scene
