// The scene, camera, animation, script and web actions (7-12, 18, 20) and the
// quit, overlay-text and movie actions (14, 15, 25), over the fake control
// interface, the fake script engine and the fake video stream.

#include "foundation/io/CAttributes.h"
#include "player/behaviours/CKestoAnimatorFlyStraight.h"
#include "player/behaviours/CQBActionHandler.h"
#include "player/behaviours/CQBProgramActions.h"
#include "player/behaviours/CQBSceneActions.h"
#include "player/nodes/CKesto2DMobileInputNode.h"
#include "player/nodes/CKesto2DOverlayNode.h"
#include "player/nodes/CKestoAnimatedMeshSceneNode.h"
#include "player/nodes/CKestoCameraSceneNode.h"
#include "player/nodes/KestoNodeTypes.h"
#include "scene/CEmptySceneNode.h"
#include "tests/support/BehaviourTestKit.h"
#include "tests/support/FakeControlInterface.h"
#include "tests/support/FakeScriptEngine.h"
#include "tests/support/FakeSceneNode.h"
#include "tests/support/FakeVideoDriver.h"
#include "tests/support/FakeVideoStream.h"
#include "tests/support/KestoNodeTestKit.h"
#include "tests/support/KestoSkinnedFixture.h"
#include "tests/support/QBActionDoubles.h"
#include "tests/support/sound/FakeSoundEngine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ulx;
using namespace ulx::test;

namespace {

// Notes each run on a shared log.
class LoggingAction : public IQBAction
{
public:
    // The log is borrowed, not owned: it must outlive the action and any list still holding the
    // action. In these tests it is a local vector declared ahead of the list.
    LoggingAction(std::vector<std::string>* log, std::string name) : Log(log), Name(std::move(name)) {}
    // Borrows the id of a real action kind. The block and attribute methods below keep nothing of
    // Log or Name, so the class fits tests that run a list, not ones that write it and read it
    // back.
    s32 typeId() const override { return EQBAT_MAKE_SCENE_NODE_INVISIBLE; }
    // The copy appends to the same log under the same name, so runs of a clone and of its source
    // can't be told apart.
    IQBAction* clone() const override { return new LoggingAction(Log, Name); }
    void execute(scene::ISceneNode*, scene::ISceneManager*) override { Log->push_back(Name); }
    void writeAttributes(io::IAttributes*, scene::ISceneManager*, io::SAttributeReadWriteOptions*) const override {}
    void readAttributes(io::IAttributes*, scene::ISceneManager*, io::SAttributeReadWriteOptions*) override {}
    void replaceNodeId(s32, s32) override {}
    void writeBlock(CKestoSerializer*) override {}
    void readBlock(CKestoDeserializer*) override {}
    std::vector<std::string>* Log;
    std::string Name;
};

// The mobile input pad is an overlay of another kind.
class PadLikeOverlay : public CKesto2DOverlayNode
{
public:
    using CKesto2DOverlayNode::CKesto2DOverlayNode;
    // The C++ type is still an overlay, so a dynamic_cast would accept this node. Only a check of
    // the type id can turn it away, which is what the overlay text test relies on.
    u32 typeId() const override { return scene::EKNT_2D_MOBILE_INPUT; }
};

class TwoMaterialNode : public scene::FakeSceneNode
{
public:
    using scene::FakeSceneNode::FakeSceneNode;
    // The index is unsigned, so a -1 passed on as it is arrives as 4294967295 and gets null, just
    // as 2 does. Only 0 and 1 give a material.
    video::SMaterial* material(u32 i) override { return i < 2 ? &Materials[i] : nullptr; }
    u32 materialCount() const override { return 2; }
    video::SMaterial Materials[2];
};

// Hands out one fake stream per file once created, as the player keeps them.
class StreamingControl : public FakeControlInterface
{
public:
    // The base call comes first so that the request lands in Calls even when the answer is null;
    // its own result is dropped. A request with create false makes no stream, but does find one
    // made earlier, which is how pause and stop reach it.
    video::IVideoStreamControl* getVideoStream(const char* fileName, bool create, IQBActionHandler* end) override
    {
        FakeControlInterface::getVideoStream(fileName, create, end);
        if (!Created && create && Creatable) {
            Created = true;
            EndList = end;
        }
        return Created ? &Stream : nullptr;
    }
    // The same stream answers whatever the file name, so a test that needs two films at once can't
    // use this class.
    FakeVideoStream Stream;
    bool Created = false;
    // Set to false, this stands for a file that yields no stream: Created stays false and even a
    // creating request gets null.
    bool Creatable = true;
    // Noted only by the request that creates the stream; a later request with another list leaves
    // it as it was. The pointer takes no reference here and serves for comparison.
    IQBActionHandler* EndList = nullptr;
};

class SceneActions : public ::testing::Test
{
protected:
    SceneActions()
    {
        root = world.manager->rootNode();
        // The script engine is declared before the control, so it is destroyed after it and this
        // pointer stays good for the control's whole life.
        control.fake().ScriptEngine = &script;
    }
    // Runs after the test body, so actions declared as locals in a test, which were given this
    // engine, are already gone when the fixture gives up its reference.
    ~SceneActions() override { sound->drop(); }

    // The parent takes its own reference, so the one from new is released at once. The returned
    // pointer is borrowed and holds only while the camera hangs under the root; addOverlay works
    // the same way.
    CKestoCameraSceneNode* addCamera(s32 id, const core::vector3df& at, const core::vector3df& lookAt)
    {
        auto* camera = new CKestoCameraSceneNode(nullptr, root, world.manager, id, at, lookAt);
        camera->releaseReference();
        return camera;
    }
    CKesto2DOverlayNode* addOverlay(s32 id)
    {
        auto* overlay = new CKesto2DOverlayNode(nullptr, root, world.manager, id, nullptr, nullptr, {});
        overlay->releaseReference();
        return overlay;
    }

    KestoNodeWorld world;
    FakeScriptEngine script;
    ControlInterfaceInstalled control;
    sonavert::test::FakeSoundEngine* sound = new sonavert::test::FakeSoundEngine();
    scene::ISceneNode* root;
};

// ---- 9: animation ------------------------------------------------------------------

TEST_F(SceneActions, AnimationNamesFoldCaseAndMeshesThatAreNotSkinnedAreLeftAlone)
{
    scene::CSkinnedMesh* mesh = makeJointChainMesh(2, 50);
    // Stored with a capital W while the row below asks for "walk", so the lookup must ignore case
    // to find frames 11 to 30.
    mesh->addAnimationRange("Walk", 11, 30)->Speed = 12;
    auto* node = new scene::CKestoAnimatedMeshSceneNode(nullptr, mesh, root, world.manager, 30);
    node->releaseReference();
    const s32 frames = static_cast<s32>(mesh->frameCount());
    // The walk range ends at 30 and the node keeps its loop inside the mesh's frames, so a shorter
    // mesh would clip the expected values. The test stops here rather than fail confusingly later.
    ASSERT_GE(frames, 50);

    struct Row
    {
        const char* name;
        s32 start, end;
        bool loop;
    };
    // The node holds its loop inside the mesh's frames.
    node->setFrameLoop(0, frames);
    // Read back from the node instead of using the frame count, because the node may have pulled
    // the end inward. The "all" row must give this same held value.
    const s32 allEnd = node->endFrame();
    // "all" spans the whole mesh, "NONE" rests on frame 0 and a range name gives that range's own
    // bounds. The mixed case shows that the fixed words fold case too.
    const Row rows[] = {{"all", 0, allEnd, true}, {"NONE", 0, 0, false}, {"walk", 11, 30, true}};
    for (const Row& row : rows) {
        // Each row starts from 3 to 4, a loop no row expects, so an action that did nothing would
        // fail on its start frame.
        node->setFrameLoop(3, 4);
        node->setLoopMode(!row.loop);
        CQBActionSetSceneNodeAnimation action;
        action.Node.id = 30;
        action.AnimationName = row.name;
        action.Loop = row.loop;
        action.execute(root, world.manager);
        EXPECT_EQ(node->startFrame(), row.start) << row.name;
        EXPECT_EQ(node->endFrame(), row.end) << row.name;
    }
    EXPECT_NE(node->animationSpeed(), 0.0f);

    // Another name changes nothing.
    node->setFrameLoop(3, 4);
    CQBActionSetSceneNodeAnimation other;
    other.Node.id = 30;
    other.AnimationName = "run";
    other.execute(root, world.manager);
    // "run" is neither a fixed word nor a range of this mesh, so the loop set just before must
    // survive.
    EXPECT_EQ(node->startFrame(), 3);

    // A node of another kind with the same id is not taken.
    mesh->releaseReference();
    scene::FakeSceneNode* plain = new scene::FakeSceneNode(root, world.manager, 31, scene::EKNT_MESH);
    plain->releaseReference();
    CQBActionSetSceneNodeAnimation onPlain;
    onPlain.Node.id = 31;
    // No expectation follows: the point is that the call returns although the id leads to a node
    // that is not an animated mesh.
    onPlain.execute(root, world.manager);
}

// ---- 11 and 12: cameras ------------------------------------------------------------------

TEST_F(SceneActions, CameraTargetsByTypeAndAnimatedWithNoTimeAtOnce)
{
    CKestoCameraSceneNode* camera = addCamera(40, {5, 0, 0}, {0, 0, 100});
    auto* anchor = new scene::CEmptySceneNode(root, world.manager, 41);
    anchor->setPosition({1, 2, 3});
    anchor->releaseReference();

    struct Row
    {
        s32 type;
        core::vector3df vector;
        s32 relative;
        core::vector3df expected;
    };
    // Type 0 takes the vector as it is. Type 1 adds it to the camera's position: (5,0,0) +
    // (0,0,10) = (5,0,10). Type 2 adds it to the related node's position: (1,2,3) + (0,1,0) =
    // (1,3,3). Id 99 matches no node and type 5 is no known kind, so both leave the target at
    // (0,0,100).
    const Row rows[] = {
        {0, {7, 8, 9}, -1, {7, 8, 9}},
        {1, {0, 0, 10}, -1, {5, 0, 10}},
        {2, {0, 1, 0}, 41, {1, 3, 3}},
        {2, {0, 1, 0}, 99, {0, 0, 100}},
        {5, {9, 9, 9}, -1, {0, 0, 100}},
    };
    for (const Row& row : rows) {
        // Puts the target back so that rows don't build on each other and the two rows that change
        // nothing have a known value to keep.
        camera->setTarget({0, 0, 100});
        CQBActionSetCameraTarget action;
        action.Camera.id = 40;
        action.PositionType = row.type;
        action.Vector = row.vector;
        action.Relative.id = row.relative;
        action.MoveAnimated = true;
        // Animation is asked for, but with zero time there is nothing to fly through: the target
        // must jump at once and no animator may be left on the camera.
        action.TimeToMoveMs = 0;
        action.execute(root, world.manager);
        EXPECT_EQ(camera->target(), row.expected) << "type " << row.type;
        EXPECT_TRUE(camera->animators().empty());
    }

    // With a time a flight moves the target.
    CQBActionSetCameraTarget animated;
    // With the current-node flag set, the camera is the node passed to execute, so the call below
    // hands over the camera rather than the root.
    animated.Camera.currentNode = true;
    animated.Vector = {1, 1, 1};
    animated.MoveAnimated = true;
    animated.TimeToMoveMs = 500;
    animated.execute(camera, world.manager);
    ASSERT_EQ(camera->animators().getSize(), 1u);
    EXPECT_NE(dynamic_cast<scene::CKestoAnimatorFlyStraight*>(*camera->animators().begin()), nullptr);
    // No frame has run yet, so the target is still the old one. The action only attaches the
    // flight, and the animator does the moving later.
    EXPECT_EQ(camera->target(), core::vector3df(0, 0, 100));
}

TEST_F(SceneActions, ActiveCameraIsHandedOverOnlyForCameras)
{
    CKestoCameraSceneNode* camera = addCamera(50, {0, 0, 0}, {0, 0, 1});
    auto* light = new scene::FakeSceneNode(root, world.manager, 51, scene::EKNT_LIGHT);
    light->releaseReference();

    CQBActionSetActiveCamera action;
    action.CameraId = 51;
    action.execute(root, world.manager);
    // The light exists and its id is found, yet nothing is handed over: the kind of the node
    // decides, not just a match on the id.
    EXPECT_EQ(control.fake().PendingCamera, nullptr);
    action.CameraId = 50;
    action.execute(root, world.manager);
    EXPECT_EQ(control.fake().PendingCamera, camera);
    EXPECT_NE(world.manager->activeCamera(), camera) << "active only after the frame";

    // Attributes: no current-node choice; a number of 10 or more is an id.
    io::CAttributes bag;
    action.writeAttributes(&bag, world.manager, nullptr);
    core::array<core::stringc> literals;
    bag.fetchEnumLiterals("New active Camera", literals);
    ASSERT_EQ(literals.size(), 3u);
    EXPECT_STREQ(literals[1].c_str(), "<select>");
    // The action holds the number 50, but the attribute shows the camera's name, so writing has to
    // look the node up through the scene manager.
    EXPECT_STREQ(bag.fetchEnum("New active Camera"), camera->name());
    bag.storeEnum("New active Camera", "51", nullptr);
}

// ---- 7, 8, 10, 18, 20 ----------------------------------------------------------------------

TEST_F(SceneActions, ScriptTextRunsAsItIsAndAnEmptyOneTouchesNothing)
{
    CQBActionExecuteJavaScript action;
    action.execute(root, world.manager);
    EXPECT_TRUE(script.Scripts.empty());
    EXPECT_TRUE(control.fake().Calls.empty());
    action.Script = "x=1";
    // Null for both arguments is fine here, since running a script needs neither a node nor a
    // scene.
    action.execute(nullptr, nullptr);
    ASSERT_EQ(script.Scripts.size(), 1u);
    EXPECT_EQ(script.Scripts[0], (std::pair<std::string, std::string>("x=1", "script")));
}

TEST_F(SceneActions, BlocksAndAttributesKeepTheirFieldsInTheirOrder)
{
    auto* list = new CQBActionHandler(nullptr, nullptr);
    auto* web = new CQBActionOpenWebpage();
    // The space and the quotation marks would show up any escaping or trimming on the way through
    // the block or the attributes.
    web->Url = "http://example.invalid/a b?c=\"d\"";
    web->Target = "_self";
    auto* sw = new CQBActionSwitchToScene();
    sw->SceneName = "Level2";
    auto* reload = new CQBActionReloadScene();
    reload->SceneName = "Start";
    auto* js = new CQBActionExecuteJavaScript();
    js->Script = "a\nb";
    auto* target = new CQBActionSetCameraTarget();
    target->PositionType = 2;
    target->Camera.id = 12;
    target->Relative.id = 13;
    // Id and current-node flag are set together so that both are seen to survive; the flag must
    // not wipe out the id.
    target->Relative.currentNode = true;
    target->Vector = {1, 2, 3};
    target->MoveAnimated = true;
    target->TimeToMoveMs = 250;
    auto* restart = new CQBActionRestartBehaviors();
    restart->Node.id = 14;
    auto* anim = new CQBActionSetSceneNodeAnimation();
    anim->AnimationName = "walk";
    anim->Loop = true;
    anim->Node.currentNode = true;
    // This order fixes the indices used below: web is 0 and target is 4. The list takes its own
    // references, so the local pointers stay usable until the list is released at the end of the
    // test.
    for (IQBAction* a : std::vector<IQBAction*>{web, sw, reload, js, target, restart, anim}) {
        list->add(a);
        a->releaseReference();
    }
    const std::vector<u8> bytes = actionListBytes(list);
    CQBActionHandler* back = readActionList(bytes);
    ASSERT_EQ(back->count(), 7);
    // Writing the list that was read must give the same bytes again. This covers the actions and
    // fields that aren't compared one by one below.
    EXPECT_EQ(actionListBytes(back), bytes);
    auto* web2 = dynamic_cast<CQBActionOpenWebpage*>(back->action(0));
    ASSERT_NE(web2, nullptr);
    EXPECT_STREQ(web2->Url.c_str(), web->Url.c_str());
    EXPECT_STREQ(web2->Target.c_str(), "_self");
    auto* target2 = dynamic_cast<CQBActionSetCameraTarget*>(back->action(4));
    ASSERT_NE(target2, nullptr);
    EXPECT_EQ(target2->TimeToMoveMs, 250);
    EXPECT_TRUE(target2->Relative.currentNode);
    EXPECT_EQ(target2->Relative.id, 13);

    // The switch writes its name before the 0, the reload after it.
    const auto blockOf = [](IQBAction* a) { return writtenBytes([a](CKestoSerializer& w) { a->writeBlock(&w); }); };
    const std::vector<u8> switchBlock = blockOf(sw), reloadBlock = blockOf(reload);
    // A string is its length in four bytes, lowest first, then its characters with no terminator:
    // 6,0,0,0 and "Level2". The last four bytes are the separate 0.
    EXPECT_EQ(switchBlock, (std::vector<u8>{6, 0, 0, 0, 'L', 'e', 'v', 'e', 'l', '2', 0, 0, 0, 0}));
    EXPECT_EQ(reloadBlock, (std::vector<u8>{0, 0, 0, 0, 5, 0, 0, 0, 'S', 't', 'a', 'r', 't'}));

    // The web action's attributes keep address and target exactly.
    io::CAttributes bag;
    web->writeAttributes(&bag, nullptr, nullptr);
    CQBActionOpenWebpage fresh;
    fresh.readAttributes(&bag, nullptr, nullptr);
    EXPECT_STREQ(fresh.Url.c_str(), web->Url.c_str());
    EXPECT_STREQ(fresh.Target.c_str(), "_self");
    CQBActionOpenWebpage defaults;
    EXPECT_STREQ(defaults.Url.c_str(), "http://");
    EXPECT_STREQ(defaults.Target.c_str(), "_blank");

    // Running the web action reaches nothing.
    web->execute(root, world.manager);
    EXPECT_TRUE(control.fake().Calls.empty());
    EXPECT_TRUE(script.Scripts.empty());
    back->releaseReference();
    list->releaseReference();
}

TEST_F(SceneActions, SwitchAndReloadGoToTheControlInterface)
{
    CQBActionSwitchToScene sw;
    sw.SceneName = "Nowhere";
    sw.execute(nullptr, world.manager);
    EXPECT_TRUE(control.fake().Calls.empty()) << "the switch needs a node";
    sw.execute(root, world.manager);
    CQBActionReloadScene reload;
    // The scene name is still empty, so this run must make no call; the exact list of calls below
    // would show one. Unlike the switch, the reload works without a node.
    reload.execute(nullptr, nullptr);
    reload.SceneName = "Start";
    reload.execute(nullptr, nullptr);
    EXPECT_EQ(control.fake().Calls, (std::vector<std::string>{"switch Nowhere", "reload Start"}));
}

// Stands in for a behaviour and notes only restarts. Animating it leaves no trace, so a log entry
// can't come from an ordinary frame. The log is borrowed and must outlive the node's animators'
// use of it.
class RestartCounter : public scene::ISceneNodeAnimator
{
public:
    explicit RestartCounter(std::vector<std::string>* log, std::string name) : Log(log), Name(std::move(name)) {}
    void animateNode(scene::ISceneNode*, u32) override {}
    scene::ISceneNodeAnimator* clone(scene::ISceneNode*, scene::ISceneManager*, void*) override { return nullptr; }
    void restart() override { Log->push_back(Name); }
    std::vector<std::string>* Log;
    std::string Name;
};

TEST_F(SceneActions, RestartReachesEveryBehaviourInOrder)
{
    auto* node = new scene::CEmptySceneNode(root, world.manager, 60);
    node->releaseReference();
    std::vector<std::string> log;
    for (const char* name : {"a", "b"}) {
        auto* b = new RestartCounter(&log, name);
        node->addAnimator(b);
        b->releaseReference();
    }
    CQBActionRestartBehaviors action;
    action.Node.id = 60;
    action.execute(root, world.manager);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
}

// ---- 14: quit ----------------------------------------------------------------------------------

TEST_F(SceneActions, QuitClosesTheListsDeviceAndTheListGoesOn)
{
    std::vector<std::string> log;
    // The device is given to the list, not to the action: createActionByType passes it on, which
    // is why the quit action below closes this device.
    auto* list = new CQBActionHandler(nullptr, world.device);
    IQBAction* quit = list->createActionByType(EQBAT_QUIT_APPLICATION);
    ASSERT_NE(quit, nullptr);
    list->add(quit);
    quit->releaseReference();
    auto* after = new LoggingAction(&log, "after");
    list->add(after);
    after->releaseReference();
    list->runAll(root, world.manager);
    EXPECT_TRUE(world.device->Closed);
    // Closing the device doesn't break off the run: the action placed after the quit still has its
    // turn.
    EXPECT_EQ(log, (std::vector<std::string>{"after"}));
    list->releaseReference();

    // Built directly, not by a list, so no device was given to it. Running it must simply return.
    CQBActionQuitApplication alone;
    alone.execute(root, world.manager);
}

// ---- 15: overlay text -------------------------------------------------------------------------

TEST_F(SceneActions, PlaceholdersTakeTheVariablesThatExist)
{
    CKesto2DOverlayNode* overlay = addOverlay(70);
    // Passing true creates the variable. The caller gets a reference of its own to release, while
    // the control interface keeps the variable for the lookups below.
    IQBVariable* score = control.fake().getVariable("score", true);
    score->setString("12");
    score->releaseReference();
    IQBVariable* lives = control.fake().getVariable("lives", true);
    lives->setString("3");
    lives->releaseReference();

    struct Row
    {
        const char* text;
        const char* shown;
    };
    // A name between two signs is replaced only if the variable exists. In "$x$score$" the name x
    // is unknown, so "$x" stays as text and the second sign opens "$score$", giving "$x12". A sign
    // without a partner stays, as in the last "$" of "$lives$$", and names ignore case.
    const Row rows[] = {
        {"Score: $score$", "Score: 12"},
        {"Score: $points$", "Score: $points$"},
        {"$score$$lives$", "123"},
        {"a $ b", "a $ b"},
        {"$x$score$", "$x12"},
        {"$SCORE$ and $lives$$", "12 and 3$"},
        {"", ""},
    };
    for (const Row& row : rows) {
        CQBActionSetOverlayText action;
        action.Node.id = 70;
        action.Text = row.text;
        action.execute(root, world.manager);
        EXPECT_STREQ(overlay->text().c_str(), row.shown) << row.text;
    }
}

TEST_F(SceneActions, OverlayTextTakesOnlyTheOverlayKind)
{
    auto* pad = new PadLikeOverlay(nullptr, root, world.manager, 71, nullptr, nullptr, core::vector3df());
    pad->setText("pad");
    pad->releaseReference();
    CQBActionSetOverlayText action;
    action.Node.id = 71;
    action.Text = "changed";
    action.execute(root, world.manager);
    EXPECT_STREQ(pad->text().c_str(), "pad");

    // The player's own pad.
    auto* real = new CKesto2DMobileInputNode(nullptr, root, world.manager, 72, nullptr, nullptr, nullptr, {});
    real->setText("pad");
    real->releaseReference();
    // Only the id changes, so the same action and text are tried on the real pad.
    action.Node.id = 72;
    action.execute(root, world.manager);
    EXPECT_STREQ(real->text().c_str(), "pad");
}

// ---- 25: movie ---------------------------------------------------------------------------------

class MovieAction : public SceneActions
{
protected:
    // The base has already installed its own control interface; this one goes on top, so movie
    // tests read fakeControl and not control.fake(). The script engine is set again because the
    // base set it only on its own fake.
    MovieAction() : streams(&fakeControl) { fakeControl.ScriptEngine = &script; }
    // Nodes may still hold the frame texture.
    ~MovieAction() override { frameTexture->releaseReference(); }
    // Declared before the installer so that it is destroyed after it: the interface is uninstalled
    // while the object still exists.
    StreamingControl fakeControl;
    ControlInterfaceInstalled streams;
    video::FakeTexture* frameTexture = new video::FakeTexture("clip frame");
    video::FakeTexture& frame = *frameTexture;
};

TEST_F(MovieAction, PauseCreatesNoStreamAndPlayCreatesAndShowsIt)
{
    CKesto2DOverlayNode* overlay = addOverlay(80);
    fakeControl.Stream.Texture = &frame;
    CQBActionPlayMovie pause(sound);
    pause.FileName = "clip.avi";
    pause.Command = CQBActionPlayMovie::PAUSE;
    // Pause looks for a stream without creating one. The request is logged, but it gets null and
    // the action ends there.
    pause.execute(root, world.manager);
    EXPECT_FALSE(fakeControl.Created);
    EXPECT_EQ(fakeControl.Calls, (std::vector<std::string>{"video clip.avi"}));

    CQBActionPlayMovie play(sound);
    play.FileName = "clip.avi";
    play.Node.id = 80;
    play.Looped = true;
    auto* end = new CQBActionHandler(nullptr, nullptr);
    // The action takes its own hold on the list, so the local reference can be released before the
    // run and the pointer still be compared afterwards.
    holdActionList(play.EndList, end);
    end->releaseReference();
    play.execute(root, world.manager);
    EXPECT_TRUE(fakeControl.Created);
    EXPECT_EQ(fakeControl.EndList, end);
    EXPECT_EQ(overlay->image(), &frame);

    pause.execute(root, world.manager);
    CQBActionPlayMovie stop(sound);
    stop.FileName = "clip.avi";
    stop.Command = CQBActionPlayMovie::STOP;
    stop.execute(root, world.manager);
    // The first pause is absent because it found no stream; the one listed is the second, run
    // after play. "looped" comes from the flag on the play action.
    EXPECT_EQ(fakeControl.Stream.Calls, (std::vector<std::string>{"play looped", "pause", "stop"}));
}

TEST_F(MovieAction, MaterialsInRangeTakeTheTextureAndAFailedStartRunsTheErrorList)
{
    fakeControl.Stream.Texture = &frame;
    auto* node = new TwoMaterialNode(root, world.manager, 81);
    node->releaseReference();
    std::vector<std::string> log;
    auto* errors = new CQBActionHandler(nullptr, nullptr);
    auto* noted = new LoggingAction(&log, "error");
    errors->add(noted);
    noted->releaseReference();

    struct Row
    {
        s32 materialIndex;
        bool starts;
        const char* errorLog;
    };
    // Indices 2 and -1 lie outside the two materials: the film starts and neither material
    // changes. Index 1 changes only the second. In the last row the start fails, so the error list
    // runs, yet material 0 still has the texture, so it is set whether or not the start succeeds.
    const Row rows[] = {{2, true, ""}, {-1, true, ""}, {1, true, ""}, {0, false, "error"}};
    for (const Row& row : rows) {
        log.clear();
        // Both materials and the log are cleared for each row, so a texture or entry left by the
        // row before can't pass for this one's result.
        node->Materials[0].setLayerTexture(0, nullptr);
        node->Materials[1].setLayerTexture(0, nullptr);
        fakeControl.Stream.PlayResult = row.starts;
        CQBActionPlayMovie play(sound);
        play.FileName = "clip.avi";
        play.Node.id = 81;
        play.MaterialIndex = row.materialIndex;
        holdActionList(play.ErrorList, errors);
        play.execute(root, world.manager);
        for (s32 m = 0; m < 2; ++m)
            EXPECT_EQ(node->Materials[m].layerTexture(0), m == row.materialIndex ? &frame : nullptr)
                << row.materialIndex;
        EXPECT_EQ(log, row.errorLog[0] ? std::vector<std::string>{row.errorLog} : std::vector<std::string>{});
    }
    node->Materials[0].setLayerTexture(0, nullptr);
    errors->releaseReference();
}

TEST_F(MovieAction, NothingHappensWithoutASoundEngineOrAStream)
{
    CQBActionPlayMovie silent(nullptr);
    silent.FileName = "clip.avi";
    silent.execute(root, world.manager);
    // With no sound engine the action stops before it even asks for a stream, so not a single call
    // is logged.
    EXPECT_TRUE(fakeControl.Calls.empty());

    fakeControl.Creatable = false;
    std::vector<std::string> log;
    CQBActionPlayMovie missing(sound);
    missing.FileName = "missing.avi";
    auto* errors = new CQBActionHandler(nullptr, nullptr);
    auto* noted = new LoggingAction(&log, "error");
    errors->add(noted);
    noted->releaseReference();
    holdActionList(missing.ErrorList, errors);
    errors->releaseReference();
    missing.execute(root, world.manager);
    // The error list is for a stream that exists but fails to start, as in the test above. When
    // there is no stream at all, the action ends earlier.
    EXPECT_TRUE(log.empty()) << "no stream, so nothing runs";
}

TEST_F(MovieAction, TheBlockKeepsBothListsAndTheFactoryGivesTheListsEngine)
{
    auto* list = new CQBActionHandler(sound, nullptr);
    auto* play = dynamic_cast<CQBActionPlayMovie*>(list->createActionByType(EQBAT_PLAY_MOVIE));
    ASSERT_NE(play, nullptr);
    // The list was built with this engine and its factory passes it to the movie action, which
    // does nothing when it has none.
    EXPECT_EQ(play->soundEngine(), sound);
    play->FileName = "clip.avi";
    play->Looped = true;
    play->MaterialIndex = 3;
    play->Node.id = 82;
    auto* errors = new CQBActionHandler(nullptr, nullptr);
    auto* js = new CQBActionExecuteJavaScript();
    js->Script = "failed()";
    errors->add(js);
    js->releaseReference();
    holdActionList(play->ErrorList, errors);
    errors->releaseReference();
    list->add(play);
    play->releaseReference();

    const std::vector<u8> bytes = actionListBytes(list);
    CQBActionHandler* back = readActionList(bytes);
    EXPECT_EQ(actionListBytes(back), bytes);
    auto* play2 = dynamic_cast<CQBActionPlayMovie*>(back->action(0));
    ASSERT_NE(play2, nullptr);
    // An end list that was not set must come back as null, not as an empty list, while the error
    // list returns with its one action.
    EXPECT_EQ(play2->EndList, nullptr);
    ASSERT_NE(play2->ErrorList, nullptr);
    EXPECT_EQ(play2->ErrorList->count(), 1);
    EXPECT_TRUE(play2->Looped);
    EXPECT_EQ(play2->MaterialIndex, 3);

    // Only "Play" writes the rest; reading a non-play command stops there.
    io::CAttributes bag;
    play->writeAttributes(&bag, world.manager, nullptr);
    EXPECT_TRUE(bag.contains("ActionOnError"));
    CQBActionPlayMovie fresh(nullptr);
    fresh.readAttributes(&bag, world.manager, nullptr);
    // The same pointer, not an equal copy: the attributes carry the list itself, so both actions
    // now refer to one error list and a change to it shows in both.
    EXPECT_EQ(fresh.ErrorList, play->ErrorList);
    EXPECT_EQ(fresh.MaterialIndex, 3);
    back->releaseReference();
    list->releaseReference();
}

} // namespace
