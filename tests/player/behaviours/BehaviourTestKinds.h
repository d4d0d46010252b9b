#pragma once
// Small kinds over the behaviour base and small actions, for the tests of
// the base, the action list and event dispatch.

#include "player/CKestoDeserializer.h"
#include "player/CKestoSerializer.h"
#include "player/IQBAction.h"
#include "player/behaviours/CKestoAnimatorBase.h"
#include "player/behaviours/CQBActionHandler.h"
#include "scene/ISceneManager.h"
#include "tests/support/QBActionDoubles.h"

#include <functional>
#include <string>
#include <vector>

namespace ulx::test {

// A trigger with two action lists that registers for input as the click
// trigger does: in its constructor when it has a node and a scene manager
// (a clone), else at its first frame. A left-button release runs list 0.
// Its setting (Value) is copied by clone; its count of events is not.
class TestTrigger : public scene::CKestoAnimatorBase
{
public:
    static constexpr s32 TYPE = 107;

    TestTrigger(scene::ISceneManager* sceneManager, scene::ISceneNode* node = nullptr,
                gui::ICursorControl* cursor = nullptr)
        : CKestoAnimatorBase(sceneManager, 2, KESTO_INPUT_REGISTERS, node, cursor)
    {
    }

    void animateNode(scene::ISceneNode* node, u32) override
    {
        if (node != targetNode())
            setTargetNode(node);
    }
    scene::ISceneNodeAnimator* clone(scene::ISceneNode* node, scene::ISceneManager* sceneManager, void*) override
    {
        auto* copy = new TestTrigger(sceneManager, node, cursorControl());
        copy->Value = Value;
        copy->OnEvent = OnEvent;
        cloneActionListsInto(*copy);
        return copy;
    }
    s32 typeId() const override { return TYPE; }
    bool handleEvent(const SEngineEvent& event) override
    {
        ++Events;
        if (OnEvent)
            OnEvent(this, event);
        if (event.kind == EEK_MOUSE && event.mouse.mouseKind == EMK_LEFT_RELEASED && targetNodeInScene())
            runActionList(0, targetNode());
        return false;
    }
    void writeBlock(CKestoSerializer* writer) override
    {
        writer->writeInt(Value);
        writeActionListBlock(writer, 0);
        writeActionListBlock(writer, 1);
    }
    void readBlock(CKestoDeserializer* reader) override
    {
        Value = reader->readInt();
        readActionListBlock(reader, 0);
        readActionListBlock(reader, 1);
    }

    // Open to the tests.
    using CKestoAnimatorBase::registerForInput;
    using CKestoAnimatorBase::runActionList;
    using CKestoAnimatorBase::setTargetNode;
    using CKestoAnimatorBase::unregisterFromInput;

    s32 Value = 0;
    s32 Events = 0;
    std::function<void(TestTrigger*, const SEngineEvent&)> OnEvent;
};

// Notes what is done to it into a shared list of lines, with its name.
class NotingAction : public StubAction
{
public:
    NotingAction(std::vector<std::string>* notes, std::string name, s32 type = 3)
        : Notes(notes), Name(std::move(name)), Type(type)
    {
    }
    s32 typeId() const override { return Type; }
    IQBAction* clone() const override
    {
        auto* copy = new NotingAction(Notes, Name + "'", Type);
        copy->NodeId = NodeId;
        copy->Step = Step;
        return copy;
    }
    void execute(scene::ISceneNode* node, scene::ISceneManager* sceneManager) override
    {
        if (Step)
            Step(node, sceneManager);
        Nodes.push_back(node);
        if (Notes)
            Notes->push_back("run " + Name);
    }
    void replaceNodeId(s32 oldId, s32 newId) override
    {
        if (NodeId == oldId)
            NodeId = newId;
    }

    std::vector<std::string>* Notes;
    std::string Name;
    s32 Type;
    s32 NodeId = -1;
    std::vector<scene::ISceneNode*> Nodes;
    std::function<void(scene::ISceneNode*, scene::ISceneManager*)> Step;
};

// A list of the given actions (each released into the list), one reference
// for the caller.
inline CQBActionHandler* listOf(std::initializer_list<IQBAction*> actions)
{
    auto* list = new CQBActionHandler(nullptr, nullptr);
    for (IQBAction* a : actions) {
        list->add(a);
        a->releaseReference();
    }
    return list;
}

} // namespace ulx::test
