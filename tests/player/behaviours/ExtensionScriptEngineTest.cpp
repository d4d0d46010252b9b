// The extension-script behaviour on the real script engine: a class that the
// document's global script would define is instantiated once, gets its
// property values with their script types and has onAnimate called once per
// frame; an undefined class is reported every frame. Two stand-in natives
// take the place of the player's node lookup and event registration.

#include "player/behaviours/CKestoAnimatorExtensionScript.h"
#include "scene/CEmptySceneNode.h"
#include "tests/player/ScriptEngineTestSupport.h"
#include "tests/support/FakeControlInterface.h"
#include "tests/support/KestoNodeTestKit.h"

#include "foundation/io/IAttributes.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ulx;
using namespace ulx::test;
using namespace ulx::test::script;

namespace {

// The natives are plain functions without a context argument, so the fixture publishes its fake
// here; it is null outside a running test.
FakeControlInterface* theControl = nullptr;

// The node's id stands for the node.
s32 standInNodeFromId(IScriptEngine* engine)
{
    // The argument list comes with a reference that has to be released, and it may be null.
    io::IAttributes* args = engine->argumentsAsAttributes();
    // Handing back the id itself lets the script compare plain numbers: node 7 arrives as 7.
    // Without an argument the answer is -1.
    engine->returnInt(args && args->count() > 0 ? args->fetchIntAt(0) : -1);
    if (args)
        args->releaseReference();
    return 0;
}

// Passes the two wishes on to the behaviour that is current in the control interface. The
// behaviour makes itself current while its step runs; at other times the cast yields null and the
// call does nothing.
s32 standInRegister(IScriptEngine* engine)
{
    io::IAttributes* args = engine->argumentsAsAttributes();
    if (args && args->count() == 2 && theControl)
        if (auto* b = dynamic_cast<scene::CKestoAnimatorExtensionScript*>(theControl->ExtensionBehaviour))
            b->registerEventReceiver(args->fetchBoolAt(0), args->fetchBoolAt(1));
    if (args)
        args->releaseReference();
    return 0;
}

class ExtensionScriptOnEngine : public ScriptEngineTest
{
protected:
    void SetUp() override
    {
        ScriptEngineTest::SetUp();
        // The names have to match those in the script texts that the behaviour generates.
        ASSERT_TRUE(Engine->registerNativeFunction(&standInNodeFromId, "qbxGetSceneNodeFromId"));
        ASSERT_TRUE(Engine->registerNativeFunction(&standInRegister, "qbxRegisterBehaviorEventReceiver"));
        installed.fake().ScriptEngine = Engine;
        theControl = &installed.fake();
        node = new scene::CEmptySceneNode(world.manager->rootNode(), world.manager, 7);
        node->releaseReference();
    }
    void TearDown() override
    {
        // Cleared before the engine is torn down, so a late native call finds null and not a fake
        // that is about to go.
        theControl = nullptr;
        ScriptEngineTest::TearDown();
    }

    // The node holds the behaviour after the release, so the returned pointer is borrowed and good
    // as long as the node keeps it.
    scene::CKestoAnimatorExtensionScript* behaviour(const char* className)
    {
        auto* b = new scene::CKestoAnimatorExtensionScript(world.manager);
        b->setClassName(className);
        node->addAnimator(b);
        b->releaseReference();
        return b;
    }
    // Appends with no value; the tests fill it in through properties() by position, in the order
    // of adding.
    void addProperty(scene::CKestoAnimatorExtensionScript* b, s32 kind, const char* name)
    {
        auto* p = new scene::SExtensionScriptProperty();
        p->Kind = kind;
        p->Name = name;
        b->properties().append(p);
    }

    KestoNodeWorld world;
    ControlInterfaceInstalled installed;
    scene::ISceneNode* node = nullptr;
};

TEST_F(ExtensionScriptOnEngine, OnAnimateRunsOncePerFrameWithTheValuesTyped)
{
    expectScript("function Door() { this.frames = 0; this.node = -2; }"
                 "Door.prototype.onAnimate = function(node, time) { this.frames++; this.node = node; };");
    scene::CKestoAnimatorExtensionScript* door = behaviour("Door");
    addProperty(door, scene::EESPK_FLOAT, "Speed");
    door->properties()[0]->Float = 2.5f;
    addProperty(door, scene::EESPK_TEXT, "Say");
    // The line break and the quotes must survive the trip through the generated script text; the
    // length is 3 + 1 + 3 + 1 + 7 = 15.
    door->properties()[1]->Text = "one\ntwo \"three\"";
    addProperty(door, scene::EESPK_BOOL, "Open");
    door->properties()[2]->Int = 1;
    addProperty(door, scene::EESPK_VECTOR, "At");
    door->properties()[3]->Vector = {1, 2, 3};
    addProperty(door, scene::EESPK_NODE, "Target");
    door->properties()[4]->Int = 12;
    addProperty(door, scene::EESPK_INT, "Count");
    door->properties()[5]->Int = -4;

    // Five steps must give frames = 5. Had the object been made anew in a later step, its
    // constructor would have set the count back to 0.
    for (u32 frame = 0; frame < 5; ++frame)
        door->animateNode(node, 1000 + frame * 16);
    // The message is evaluated on failure alone, when there is a first line to show.
    EXPECT_TRUE(lines().empty()) << lines().front();
    EXPECT_EQ(door->scriptObjectId(), 0);

    std::vector<std::string> seen;
    Natives::Handlers[0] = [&seen](IScriptEngine* engine) {
        io::IAttributes* args = engine->argumentsAsAttributes();
        // The values are fetched as strings, which hides their type, so the script passes the
        // typeof results along as well.
        for (s32 i = 0; i < static_cast<s32>(args->count()); ++i)
            seen.push_back(args->fetchStringAt(i).c_str());
        args->releaseReference();
    };
    expectScript("var d = _qbxScriptCache[0];"
                 "probe0(d.frames, d.node, typeof d.Speed, d.Speed, d.Say, d.Say.length, typeof d.Open, d.Open,"
                 "       d.At.x + d.At.y + d.At.z, d.Target, d.Count, typeof d.Count);");
    EXPECT_EQ(seen, (std::vector<std::string>{"5", "7", "number", "2.500000", "one\ntwo \"three\"", "15", "boolean",
                                              "true", "6", "12", "-4", "number"}));
    // Door defines neither onMouseEvent nor onKeyEvent, so both wishes are false although the
    // behaviour is registered.
    EXPECT_FALSE(door->isRegisteredForInput() && door->wantsCameraEvents());
    EXPECT_TRUE(door->isRegisteredForInput()) << "registered without wishes";
    // The behaviour was registered with the manager in its first step, so the test takes it out
    // again before the world goes.
    world.manager->unregisterEventReceiver(door);
}

TEST_F(ExtensionScriptOnEngine, AnUndefinedClassIsReportedEveryFrame)
{
    scene::CKestoAnimatorExtensionScript* ghost = behaviour("NoSuchClass");
    std::vector<size_t> afterEach;
    for (u32 frame = 0; frame < 3; ++frame) {
        ghost->animateNode(node, frame);
        // Notes the running total after each step; the totals must keep growing, while the number
        // of lines per step is left open.
        afterEach.push_back(lines().size());
    }
    ASSERT_GE(afterEach[0], 1u);
    EXPECT_GT(afterEach[1], afterEach[0]);
    EXPECT_GT(afterEach[2], afterEach[1]);
    // The behaviour must stop being current even when its script calls fail.
    EXPECT_EQ(installed.fake().ExtensionBehaviour, nullptr);
}

} // namespace
