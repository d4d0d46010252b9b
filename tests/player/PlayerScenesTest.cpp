// Entering, switching and reloading scenes: the default camera, the start
// camera and the cursor, the world selector and who gets it, the physics
// world and its geometry, re-entry, reloads and scene names.

#include "tests/player/PlayerTestSupport.h"

#include "player/CKestoDocument.h"
#include "player/CKestoScene.h"
#include "scene/IMetaTriangleSelector.h"
#include "scene/ITriangleSelector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace ulx;
using namespace ulx::test;
using namespace ulx::test::playerkit;

namespace {

// Each test shapes the document, calls start() to write it and build a player from it, then
// switches or reloads scenes and compares the player's state with what the doubles in PlayerWorld
// recorded.
class PlayerScenes : public ::testing::Test
{
protected:
    // The executable is named after the running test, so tests of this fixture do not write to the
    // same name.
    PlayerScenes() : executable(::testing::UnitTest::GetInstance()->current_test_info()->name())
    {
        TestScene second{"second"};
        second.cameraPosition = core::vector3df(10, 20, 30);
        second.cameraTarget = core::vector3df(40, 50, 60);
        second.gravity = 3.5f;
        // The order matters, since the tests reach scenes by index: 0 is "first", entered at
        // start, 1 is "second", with its own camera place and gravity, and 2 is "panorama".
        document.scenes = {{"first"}, second, {"panorama", 0xff000000u, 1}};
    }

    // The document is written before the player is constructed, so a test must make its changes to
    // it before calling start(). The constructor already enters scene 0, which is why cameras and
    // worlds have been recorded by the time this returns.
    std::unique_ptr<CPlayer> start(bool debug = false)
    {
        executable.write(&document);
        auto player = std::make_unique<CPlayer>(debug, false, false, nullptr);
        world.trace.clear();
        return player;
    }

    // The manager is looked up through the document on every call, so it can be had before a scene
    // is first entered, and after a reload the same index gives the new manager.
    scene::ISceneManager* sceneManager(CPlayer& player, s32 index)
    {
        return player.document->getScene(index)->getSceneManager();
    }
    scene::ISceneNode* root(CPlayer& player, s32 index) { return sceneManager(player, index)->rootNode(); }
    // The cast relies on the console being the recording double, so call this for a player started
    // with debug on.
    std::vector<std::string> consoleLines(CPlayer& player)
    {
        return static_cast<RecordingListBox*>(player.debugConsole)->lines();
    }

    // Members are destroyed in reverse order, so the world outlives the executable and the
    // document; a player held in a test body is gone before any of them.
    PlayerWorld world;
    PlayerExecutable executable;
    TestDocument document;
};

TEST_F(PlayerScenes, ASceneWithoutACameraGetsTheDefaultOneAtItsStoredPlace)
{
    std::unique_ptr<CPlayer> player = start();
    ASSERT_EQ(world.defaultCameras.size(), 1u);
    scene::ICameraSceneNode* camera = world.defaultCameras[0];
    EXPECT_EQ(world.defaultCameraArguments[0].first, player->currentSceneManager);
    EXPECT_EQ(world.defaultCameraArguments[0].second, world.device->Cursor);
    EXPECT_EQ(player->currentSceneManager->activeCamera(), camera);
    EXPECT_TRUE(camera->targetAndRotationBound());
    EXPECT_EQ(camera->position(), core::vector3df(1, 2, 3));
    EXPECT_EQ(camera->target(), core::vector3df(4, 5, 6));
    EXPECT_EQ(camera->getReferenceCount(), 2) << "the tree and the active camera hold it, the player does not";
    // The whole list is compared, so entering the scene must have set the cursor exactly once, to
    // hidden.
    EXPECT_EQ(world.device->Cursor->Visible, std::vector<bool>{false});

    // A panorama scene stores no camera place.
    player->switchToScene("panorama");
    ASSERT_EQ(world.defaultCameras.size(), 2u);
    EXPECT_EQ(world.defaultCameras[1]->position(), core::vector3df(0, 0, 0));
    EXPECT_EQ(world.defaultCameras[1]->target(), core::vector3df(0, 0, 100));

    // Until the camera lands, the scene runs without one.
    world.withDefaultCamera = false;
    // The earlier entries hid the cursor; clearing the record makes the emptiness check below
    // speak for this switch alone. Without a camera the cursor is left as it was.
    world.device->Cursor->Visible.clear();
    player->switchToScene("second");
    EXPECT_EQ(player->currentSceneManager->activeCamera(), nullptr);
    EXPECT_TRUE(world.device->Cursor->Visible.empty());
}

// The cursor by the start camera's behaviours, on the scene's first entry
// and when it is entered again.
TEST_F(PlayerScenes, TheCursorFollowsTheStartCamerasBehaviours)
{
    // Each row gives the behaviours on the start camera and the cursor expected on first entry and
    // on re-entry. The two differ just for type 7, which leaves the cursor shown at first and
    // hides it the second time. In the last row 104 is found although another behaviour stands
    // before it.
    struct Case
    {
        const char* name;
        std::vector<std::pair<s32, bool>> behaviours; // type, look only when the mouse is down
        bool firstShown, againShown;
    } cases[] = {
        {"no behaviours", {}, true, true},
        {"first-person camera", {{104, false}}, false, false},
        {"first-person camera looking only with the mouse down", {{104, true}}, true, true},
        {"model viewer", {{105, false}}, false, false},
        {"model viewer looking only with the mouse down", {{105, true}}, true, true},
        {"the engine's first-person animator", {{7, false}}, true, false},
        {"another behaviour", {{115, false}}, true, true},
        {"one of several", {{100, false}, {104, false}}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh world for each row keeps the cursor calls and cameras of one row out of the
        // next. It is declared before the player so that it outlives it, and the checks read this
        // one, not the fixture's.
        PlayerWorld local;
        std::unique_ptr<CPlayer> player = start();
        // The camera goes into scene 1 while scene 0 is current, so the coming switch is the first
        // entry that can find it.
        auto* camera = addNode<FakeKestoCamera>(root(*player, 1), true);
        for (const auto& [type, look] : c.behaviours)
            attach(camera, new TypedBehaviour(type, look));
        // An inactive camera node is no start camera.
        addNode<FakeKestoCamera>(root(*player, 1), false);
        // Entering "first" at start has already set the cursor; those calls must not count towards
        // the single one expected below.
        local.device->Cursor->Visible.clear();
        // An unchanged count after the switch means the player took the scene's own camera and
        // made no default one.
        const size_t defaults = local.defaultCameras.size();

        player->switchToScene("second");
        EXPECT_EQ(local.defaultCameras.size(), defaults);
        EXPECT_EQ(player->currentSceneManager->activeCamera(), camera);
        EXPECT_TRUE(camera->targetAndRotationBound());
        ASSERT_EQ(local.device->Cursor->Visible.size(), 1u);
        EXPECT_EQ(local.device->Cursor->Visible.back(), c.firstShown);

        player->switchToScene("first");
        player->switchToScene("second");
        // Passing through "first" may set the cursor as well, so the last call is the one that
        // belongs to the re-entry.
        EXPECT_EQ(local.device->Cursor->Visible.back(), c.againShown);
    }
}

TEST_F(PlayerScenes, ReEnteringKeepsCameraSelectorAndWorld)
{
    document.physics = true;
    std::unique_ptr<CPlayer> player = start();
    // One colliding node gives the world selector exactly one entry, so a second gathering on
    // re-entry would show up as more.
    addNode<CollidingMeshNode>(root(*player, 1));
    player->switchToScene("second");
    scene::ICameraSceneNode* camera = player->currentSceneManager->activeCamera();
    scene::IMetaTriangleSelector* selector = player->currentWorldSelector;
    physics::IPhysicsSimulation* physicsWorld = player->activePhysicsWorld;
    ASSERT_NE(selector, nullptr);
    ASSERT_NE(physicsWorld, nullptr);
    EXPECT_EQ(sceneManager(*player, 1)->worldSelector(), selector);
    EXPECT_EQ(selector->selectorCount(), 1);
    // These counts are taken after both scenes have had their first entry, so any growth in the
    // loop would mean that a re-entry built something anew.
    const size_t cameras = world.defaultCameras.size();
    const size_t worlds = world.physicsWorlds.size();

    // Entering the current scene again is a re-entry too.
    for (const char* name : {"first", "second", "second"}) {
        player->switchToScene(name);
        EXPECT_EQ(world.defaultCameras.size(), cameras) << name;
        EXPECT_EQ(world.physicsWorlds.size(), worlds) << name;
    }
    EXPECT_EQ(player->currentSceneManager, sceneManager(*player, 1));
    EXPECT_EQ(player->currentSceneManager->activeCamera(), camera);
    EXPECT_EQ(player->currentWorldSelector, selector);
    EXPECT_EQ(player->activePhysicsWorld, physicsWorld);
    EXPECT_EQ(player->getPhysicsWorld(), physicsWorld);
    // There is one record per scene entered, not per entry: five entries in this test leave two
    // records.
    EXPECT_EQ(player->initializedScenes.size(), 2u);
    // Unlike cameras, selectors and worlds, the script engine is told of the current scene manager
    // on re-entry too.
    EXPECT_EQ(world.script->SceneManagersGiven.back(), player->currentSceneManager);
}

TEST_F(PlayerScenes, TheWorldSelectorGoesToTheBehavioursThatCollideOrPick)
{
    std::unique_ptr<CPlayer> player = start();
    // The nodes form a chain below the root, and the behaviours sit on all four levels, so the
    // search for them has to go down the whole tree. The grandchild is a plain node and adds
    // nothing to the selector count.
    scene::ISceneNode* top = addNode<CollidingMeshNode>(root(*player, 1));
    scene::ISceneNode* child = addNode<CollidingMeshNode>(top);
    scene::ISceneNode* grandchild = addNode<scene::FakeSceneNode>(child);
    using Click = SelectorTakingBehaviour<scene::CKestoAnimatorOnClick>;
    using Character = SelectorTakingBehaviour<scene::CKestoAnimatorGameAI>;
    using Follower = SelectorTakingBehaviour<scene::CKestoAnimator3rdPersonCamera>;
    using Response = SelectorTakingBehaviour<scene::CKestoAnimatorCollisionResponse>;
    // Here the type id given to the constructor matches the class; the two cases after these four
    // break that pairing in different ways. For example, a click behaviour with 107 is served and
    // one with 110 is not.
    auto* click = attach(top, new Click(107));
    auto* character = attach(child, new Character(113));
    auto* follower = attach(grandchild, new Follower(114));
    auto* response = attach(root(*player, 1), new Response(103));
    // A mouse-move trigger, though of the click trigger's kind, gets none.
    auto* mouseMove = attach(top, new Click(110));
    // A kind answering another type id is not asked.
    auto* mislabelled = attach(child, new Character(112));

    player->switchToScene("second");
    scene::IMetaTriangleSelector* selector = player->currentWorldSelector;
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(selector->selectorCount(), 2) << "one for each colliding mesh node";
    // A behaviour passes if it was handed a selector once and that selector is the player's
    // current one, so a second hand-out of the same selector would fail too.
    auto given = [selector](s32 calls, scene::ITriangleSelector* held) { return calls == 1 && held == selector; };
    EXPECT_TRUE(given(click->Calls, click->Selector));
    EXPECT_TRUE(given(character->Calls, character->Selector));
    EXPECT_TRUE(given(follower->Calls, follower->Selector));
    EXPECT_TRUE(given(response->Calls, response->Selector));
    EXPECT_EQ(mouseMove->Calls, 0);
    EXPECT_EQ(mislabelled->Calls, 0);

    // Re-entry hands out nothing again.
    player->switchToScene("first");
    player->switchToScene("second");
    // Still one call after two more switches: the hand-out belongs to the first entry.
    EXPECT_EQ(click->Calls, 1);
}

TEST_F(PlayerScenes, ThePhysicsGeometryLeavesOutBodiesAndCollidingNodes)
{
    document.physics = true;
    std::unique_ptr<CPlayer> player = start();
    // Four nodes collide, and the world selector takes them all. The physics geometry drops the
    // ones with behaviour 118 or 103 and keeps the one with 107, which leaves two. The fourth node
    // hangs below the first to show that children are gathered as well.
    scene::ISceneNode* plain = addNode<CollidingMeshNode>(root(*player, 1));
    scene::ISceneNode* body = addNode<CollidingMeshNode>(root(*player, 1));
    scene::ISceneNode* colliding = addNode<CollidingMeshNode>(root(*player, 1));
    scene::ISceneNode* alsoPlain = addNode<CollidingMeshNode>(plain);
    attach(body, new TypedBehaviour(118));
    attach(colliding, new TypedBehaviour(103));
    attach(alsoPlain, new TypedBehaviour(107));

    player->switchToScene("second");
    ASSERT_EQ(player->currentWorldSelector->selectorCount(), 4);
    ASSERT_FALSE(world.physicsWorlds.empty());
    // Scene 0 got a world of its own at start, so the last one recorded belongs to "second".
    RecordingPhysicsWorld* physicsWorld = world.physicsWorlds.back();
    EXPECT_EQ(player->activePhysicsWorld, physicsWorld);
    EXPECT_FLOAT_EQ(physicsWorld->Gravity, 3.5f) << "the scene's stored gravity";
    auto* geometry = dynamic_cast<scene::IMetaTriangleSelector*>(physicsWorld->Geometry);
    ASSERT_NE(geometry, nullptr);
    std::vector<scene::ISceneNode*> nodes;
    for (s32 i = 0; i < geometry->selectorCount(); ++i)
        nodes.push_back(geometry->selector(i)->sceneNode());
    // The order is that of the tree walk: the child of the first node comes right after its
    // parent, ahead of the parent's siblings.
    EXPECT_EQ(nodes, (std::vector<scene::ISceneNode*>{plain, alsoPlain}));
    EXPECT_EQ(geometry->getReferenceCount(), 1) << "only the world holds its geometry";
}

TEST_F(PlayerScenes, PhysicsOnlyWhenTheDocumentAsksAndAWorldCanBeMade)
{
    struct Case
    {
        const char* name;
        bool asked, made;
    } cases[] = {{"not asked", false, true}, {"asked", true, true}, {"no world to be had", true, false}};
    // Both switches are set before start(), because the constructor enters the first scene and
    // asks for its world there.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerWorld local;
        local.withPhysics = c.made;
        document.physics = c.asked;
        std::unique_ptr<CPlayer> player = start();
        EXPECT_EQ(player->physicsEnabled, c.asked);
        // A gravity is recorded for each request, even one that yields no world. In the last row
        // the player therefore asks once and ends with a null world.
        EXPECT_EQ(local.physicsGravities.size(), c.asked ? 1u : 0u);
        EXPECT_EQ(player->activePhysicsWorld != nullptr, c.asked && c.made);
        ASSERT_EQ(player->initializedScenes.size(), 1u);
        // The scene gets its record even without a world; the record then holds null, as the
        // active pointer does.
        EXPECT_EQ(player->initializedScenes[0].physicsWorld, player->activePhysicsWorld);
    }
}

TEST_F(PlayerScenes, ReloadingASceneThatIsNotCurrentLeavesItForItsNextEntry)
{
    document.physics = true;
    std::unique_ptr<CPlayer> player = start();
    player->switchToScene("second");
    scene::ISceneManager* before = player->currentSceneManager;
    RecordingPhysicsWorld* oldWorld = world.physicsWorlds.back();
    bool oldWorldReleased = false;
    oldWorld->Released = &oldWorldReleased;
    player->switchToScene("first");
    scene::ISceneManager* first = player->currentSceneManager;
    // Taken after the return to "first", these counts show whether the reload alone enters
    // anything or tells the scripts.
    const size_t cameras = world.defaultCameras.size();
    const size_t givenToScripts = world.script->SceneManagersGiven.size();

    player->reloadScene("second");
    EXPECT_EQ(player->currentSceneManager, first) << "not entered";
    EXPECT_EQ(world.script->SceneManagersGiven.size(), givenToScripts);
    scene::ISceneManager* reloaded = sceneManager(*player, 1);
    EXPECT_NE(reloaded, before);
    EXPECT_TRUE(reloaded->parameters()->fetchBool("ULX_Reloaded"));
    // Two records become one: the reloaded scene loses its record, and its world moves to the
    // retired list instead of being released at once. Losing the record is what makes the next
    // entry a first one.
    EXPECT_EQ(player->initializedScenes.size(), 1u);
    EXPECT_FALSE(oldWorldReleased) << "the old world waits for the end";
    EXPECT_EQ(player->retiredPhysicsWorlds.size(), 1u);

    // Its next entry is a first one.
    player->switchToScene("second");
    EXPECT_EQ(player->currentSceneManager, reloaded);
    // The new scene manager has no camera, so entry makes one more default camera, and the record
    // count goes back to two.
    EXPECT_EQ(world.defaultCameras.size(), cameras + 1);
    EXPECT_NE(player->activePhysicsWorld, oldWorld);
    EXPECT_EQ(player->initializedScenes.size(), 2u);
    EXPECT_EQ(reloaded->activeCamera(), world.defaultCameras.back());
    // The mark is set on the reloaded scene's manager alone, not on the other scenes of the
    // document.
    EXPECT_FALSE(sceneManager(*player, 0)->parameters()->fetchBool("ULX_Reloaded"));
}

TEST_F(PlayerScenes, ReloadingTheCurrentSceneEntersItAnew)
{
    std::unique_ptr<CPlayer> player = start();
    scene::ISceneManager* before = player->currentSceneManager;
    player->reloadScene("first");
    EXPECT_NE(player->currentSceneManager, before);
    EXPECT_EQ(player->currentSceneManager, sceneManager(*player, 0));
    EXPECT_TRUE(player->currentSceneManager->parameters()->fetchBool("ULX_Reloaded"));
    // The old record goes and the new entry adds another, so the count stays at one, while the
    // default cameras go from one to two.
    EXPECT_EQ(player->initializedScenes.size(), 1u);
    EXPECT_EQ(world.defaultCameras.size(), 2u);
    EXPECT_EQ(world.script->SceneManagersGiven.back(), player->currentSceneManager);
}

TEST_F(PlayerScenes, AReloadThatFailsChangesNothing)
{
    std::unique_ptr<CPlayer> player = start();
    player->switchToScene("panorama");
    scene::ISceneManager* before = player->currentSceneManager;
    // Only 3D scenes reload.
    player->reloadScene("panorama");
    // The refusal comes before anything is taken apart: the manager is the same object, both
    // records remain and the reload mark is not set.
    EXPECT_EQ(player->currentSceneManager, before);
    EXPECT_EQ(sceneManager(*player, 2), before);
    EXPECT_EQ(player->initializedScenes.size(), 2u);
    EXPECT_FALSE(before->parameters()->fetchBool("ULX_Reloaded"));
}

TEST_F(PlayerScenes, NamesFindTheFirstSceneOfThatNameOrSayThereIsNone)
{
    // The document is replaced before start(), and debug is on so that the console exists to be
    // read. The two scenes named "twin" sit at index 1 and 2.
    document.scenes = {{"lobby"}, {"twin", 0xff0000ffu}, {"twin", 0xffff0000u}};
    std::unique_ptr<CPlayer> player = start(true);
    player->switchToScene("twin");
    EXPECT_EQ(player->currentSceneManager, sceneManager(*player, 1));
    player->switchToScene("Twin");
    EXPECT_EQ(player->currentSceneManager, sceneManager(*player, 1)) << "names compare exactly";
    EXPECT_EQ(consoleLines(*player).back(), "The scene does not exist: Twin");
    // Index 1 is current here, so reloading "twin" must replace that manager and enter the new
    // one. The manager at index 2 is kept to show that it is neither replaced nor entered.
    scene::ISceneManager* second = sceneManager(*player, 2);
    player->reloadScene("twin");
    EXPECT_EQ(sceneManager(*player, 2), second) << "the reload finds the first one too";
    EXPECT_NE(player->currentSceneManager, second);
    player->reloadScene("nowhere");
    EXPECT_EQ(consoleLines(*player).back(), "The scene does not exist: nowhere");
    // A null name is dropped without a message, so the last console line is still the one about
    // "nowhere".
    player->switchToScene(nullptr);
    player->reloadScene(nullptr);
    EXPECT_EQ(consoleLines(*player).back(), "The scene does not exist: nowhere");
}

} // namespace
