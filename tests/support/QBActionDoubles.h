#pragma once
// Bases for test doubles of actions and action lists: every operation of
// the interfaces answers nothing (no clone, no actions, empty blocks), so a
// double overrides only what its test looks at.

#include "player/IQBAction.h"
#include "player/IQBActionHandler.h"

namespace ulx::test {

// Over IQBAction or an action class that extends it.
template <class Base = IQBAction>
class StubActionOf : public Base
{
public:
    s32 typeId() const override { return -1; }
    IQBAction* clone() const override { return nullptr; }
    void execute(scene::ISceneNode*, scene::ISceneManager*) override {}
    void writeAttributes(io::IAttributes*, scene::ISceneManager*, io::SAttributeReadWriteOptions*) const override {}
    void readAttributes(io::IAttributes*, scene::ISceneManager*, io::SAttributeReadWriteOptions*) override {}
    void replaceNodeId(s32, s32) override {}
    void writeBlock(CKestoSerializer*) override {}
    void readBlock(CKestoDeserializer*) override {}
};

using StubAction = StubActionOf<>;

class StubActionList : public IQBActionHandler
{
public:
    IQBActionHandler* clone() const override { return nullptr; }
    void runAll(scene::ISceneNode*, scene::ISceneManager*) override {}
    s32 count() const override { return 0; }
    IQBAction* action(s32) const override { return nullptr; }
    void add(IQBAction*) override {}
    void remove(IQBAction*) override {}
    void removeAt(s32) override {}
    IQBAction* findByType(s32) const override { return nullptr; }
    IQBAction* createActionByType(s32) override { return nullptr; }
    void replaceNodeId(s32, s32) override {}
    void writeBlock(CKestoSerializer*) override {}
    void readBlock(CKestoDeserializer*) override {}
};

} // namespace ulx::test
