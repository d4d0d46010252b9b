// The player with its own physics world and HTTP support (no hooks): a world
// per entered scene with the scene's gravity, stepped by active frames; the
// static geometry without bodies and colliding nodes; worlds of reloaded
// scenes kept until shutdown; the deletion-queue callback; and finished
// requests handed to the HTTP glue with exactly their bytes.

#include "tests/player/PlayerTestSupport.h"

#include "foundation/io/IAttributes.h"
#include "foundation/os/ITimer.h"
#include "player/CBulletBody.h"
#include "player/CBulletPhysicsSimulation.h"
#include "player/CKestoDocument.h"
#include "player/CKestoScene.h"
#include "player/CNetworkSupport.h"
#include "scene/GeometryCreator.h"
#include "tests/support/FakeClock.h"
#include "tests/support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace ulx;
using namespace ulx::test;
using namespace ulx::test::playerkit;
using physics::CBulletBody;
using physics::CBulletPhysicsSimulation;

namespace {

// Used by the HTTP tests both as the result and as the signal that a callback has run;
// runUntilReported() stops on the first line in it.
std::vector<std::string> reports;

// "report"(...): its arguments as texts, one line per call.
s32 report(IScriptEngine* engine)
{
    io::IAttributes* arguments = engine->argumentsAsAttributes();
    std::string line;
    for (u32 i = 0; i < arguments->count(); ++i)
        line += (i ? " " : "") + std::string(arguments->fetchStringAt(static_cast<s32>(i)).c_str());
    arguments->releaseReference();
    reports.push_back(line);
    return 0;
}

// A colliding mesh node over a floor of two triangles, 200 units wide at
// height 0.
scene::ISceneNode* addFloor(scene::ISceneNode* parent)
{
    auto* node = addNode<CollidingMeshNode>(parent);
    // A single tile makes one square and therefore two triangles. The tests count static geometry
    // in these pairs.
    scene::SMesh* plane = scene::createHillPlaneMesh(core::vector2df(200, 200), core::size2du(1, 1), nullptr, 0,
                                                     core::vector2df(0, 0), core::vector2df(1, 1));
    // The node's mesh holds the buffer from here on, so releasing the plane does not free it.
    node->Mesh->addMeshBuffer(plane->meshBuffer(0));
    plane->releaseReference();
    return node;
}

class PlayerPhysicsAndHttp : public ::testing::Test
{
protected:
    PlayerPhysicsAndHttp() : executable(::testing::UnitTest::GetInstance()->current_test_info()->name())
    {
        // The player's own world and HTTP support, not the doubles.
        ulxedit::setPhysicsSimulationCreator(nullptr);
        ulxedit::setNetworkSupportCreator(nullptr);
        TestScene second{"second"};
        // The first scene keeps its default gravity and the second gets another value, so a test
        // can tell whose gravity a world was given.
        second.gravity = 3.5f;
        document.scenes = {{"first"}, second};
        document.physics = true;
        // Requests to the loopback server must go there directly, even where the environment names
        // a proxy. The 1 replaces a value that is already set.
        setenv("no_proxy", "127.0.0.1", 1);
    }

    // Not part of the constructor, so a test or a derived fixture can still change the document or
    // the world first. The document has to be written before the player is created from it.
    std::unique_ptr<CPlayer> start()
    {
        executable.write(&document);
        auto player = std::make_unique<CPlayer>(false, false, false, nullptr);
        world.trace.clear();
        return player;
    }
    scene::FakeSceneManager* sceneManager(CPlayer& player, s32 index)
    {
        // Null if the scene's manager is not the fake, so a wrong setup fails at once and not with
        // a bad pointer. The same holds for the cast in bullet().
        return dynamic_cast<scene::FakeSceneManager*>(player.document->getScene(index)->getSceneManager());
    }
    static CBulletPhysicsSimulation* bullet(physics::IPhysicsSimulation* world)
    {
        return dynamic_cast<CBulletPhysicsSimulation*>(world);
    }
    ITimer* timer() { return world.device->timer(); }

    FakeClock clock;
    PlayerWorld world;
    PlayerExecutable executable;
    TestDocument document;
};

TEST_F(PlayerPhysicsAndHttp, EachEnteredSceneGetsAWorldWithItsGravity)
{
    std::unique_ptr<CPlayer> player = start();
    CBulletPhysicsSimulation* first = bullet(player->activePhysicsWorld);
    ASSERT_NE(first, nullptr);
    EXPECT_FLOAT_EQ(first->gravity(), -9.5f);
    EXPECT_EQ(player->getPhysicsWorld(), first);
    player->switchToScene("second");
    CBulletPhysicsSimulation* second = bullet(player->activePhysicsWorld);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_FLOAT_EQ(second->gravity(), -3.5f);
    player->switchToScene("first");
    EXPECT_EQ(player->activePhysicsWorld, first);
    EXPECT_NE(dynamic_cast<net::CNetworkSupport*>(player->networkSupport), nullptr);
}

TEST_F(PlayerPhysicsAndHttp, TheWorldStepsOncePerActiveFrame)
{
    std::unique_ptr<CPlayer> player = start();
    CBulletPhysicsSimulation* physicsWorld = bullet(player->activePhysicsWorld);
    ASSERT_NE(physicsWorld, nullptr);
    physicsWorld->createBody(0, 0, 100, 0, 0, 0, 0, 1, 1, 1, 1, true);
    // Each turn moves the clock on by 20 ms and sets the virtual time; the
    // third and fourth turns have an inactive window.
    std::vector<u32> seen;
    s32 turn = 0;
    // The time of the last step is noted before the clock moves, so an entry shows what the frame
    // before it did. Turns 3 and 4 are inactive, so the step of turn 2 at 1200 is seen three
    // times. Turn 5 then steps straight to 1500, and the value pushed after the run is the 1600 of
    // turn 6.
    world.device->OnTurn = [&] {
        seen.push_back(physicsWorld->lastStepTime());
        ++turn;
        clock.advanceMs(20);
        timer()->setVirtualTime(1000 + 100 * static_cast<u32>(turn));
        world.device->Active = turn != 3 && turn != 4;
    };
    world.device->TurnsLeft = 6;
    player->run();
    seen.push_back(physicsWorld->lastStepTime());
    EXPECT_EQ(seen, (std::vector<u32>{0, 1100, 1200, 1200, 1200, 1500, 1600}));
}

TEST_F(PlayerPhysicsAndHttp, TheStaticGeometryLeavesOutBodiesAndCollidingNodes)
{
    std::unique_ptr<CPlayer> player = start();
    scene::ISceneNode* root = sceneManager(*player, 1)->rootNode();
    // The floors are added before the switch, because the static geometry is gathered when the
    // scene is entered. Only this first one has no behaviour.
    addFloor(root);
    attach(addFloor(root), new TypedBehaviour(118));
    attach(addFloor(root), new TypedBehaviour(103));
    player->switchToScene("second");
    // All three floors count for the scene's own collision. The physics world takes only the plain
    // one, two triangles, and leaves out those with the behaviour types 118 and 103.
    EXPECT_EQ(player->currentWorldSelector->selectorCount(), 3);
    EXPECT_EQ(bullet(player->activePhysicsWorld)->staticTriangleCount(), 2);
}

TEST_F(PlayerPhysicsAndHttp, ANodeDeletedThroughTheQueueLeavesTheStaticWorld)
{
    std::unique_ptr<CPlayer> player = start();
    scene::FakeSceneManager* manager = sceneManager(*player, 1);
    EXPECT_EQ(manager->DeletionCallback, nullptr) << "not entered yet";
    scene::ISceneNode* floor = addFloor(manager->rootNode());
    scene::ISceneNode* farFloor = addFloor(manager->rootNode());
    // Moved far to the side so that the ball cannot land on it, while its two triangles still show
    // that only the deleted floor is taken out. The absolute transformation is brought up to date
    // before the scene is entered and the geometry read.
    farFloor->setPosition(core::vector3df(1000, 0, 0));
    farFloor->updateAbsoluteTransformation();
    player->switchToScene("second");
    EXPECT_EQ(manager->DeletionCallback, player.get());
    // Leaving a scene does not take the callback away; the first scene's manager still has it.
    EXPECT_EQ(sceneManager(*player, 0)->DeletionCallback, player.get());

    CBulletPhysicsSimulation* physicsWorld = bullet(player->activePhysicsWorld);
    ASSERT_EQ(physicsWorld->staticTriangleCount(), 4);
    // The ball is 2 across and starts at height 3, so at rest on the floor its centre is at height
    // 1.
    CBulletBody* ball = physicsWorld->createBody(0, 0, 3, 0, 0, 0, 0, 2, 2, 2, 1, true);
    auto frames = [&](s32 n) {
        for (s32 i = 0; i < n; ++i) {
            // The step takes its time from the virtual clock, so without this line the world would
            // see no time pass.
            timer()->setVirtualTime(timer()->virtualTime() + 16);
            physicsWorld->step();
        }
    };
    frames(300);
    EXPECT_NEAR(ball->position().Y, 1, 0.05f) << "at rest, long enough to sleep";

    // What the scene manager's queue does with a deleted node's selector.
    player->nodeDeleted(floor->triangleSelector(), floor);
    EXPECT_EQ(physicsWorld->staticTriangleCount(), 2);
    frames(30);
    EXPECT_LT(ball->position().Y, 0) << "the floor has gone";

    // Nodes without a selector, and a scene without physics, change nothing.
    player->nodeDeleted(nullptr, floor);
    EXPECT_EQ(physicsWorld->staticTriangleCount(), 2);
    // Taken away only to show that the callback copes without a world, and put back so that the
    // player is shut down in its usual state.
    player->activePhysicsWorld = nullptr;
    player->nodeDeleted(floor->triangleSelector(), floor);
    player->activePhysicsWorld = physicsWorld;
}

TEST_F(PlayerPhysicsAndHttp, DeletionCallbacksAreClearedBeforeTheirSceneManagersGo)
{
    std::unique_ptr<CPlayer> player = start();
    player->switchToScene("second");
    // A reloaded scene's old scene manager forgets the player at once.
    scene::FakeSceneManager* old = sceneManager(*player, 1);
    // The extra reference keeps the manager alive after the reload has let it go, so its callback
    // can still be read. The same is done below for the shutdown.
    old->addReference();
    player->reloadScene("second");
    EXPECT_EQ(old->DeletionCallback, nullptr);
    scene::FakeSceneManager* reloaded = sceneManager(*player, 1);
    EXPECT_EQ(reloaded->DeletionCallback, player.get()) << "entered again: it was current";
    old->releaseReference();

    // At shutdown every scene manager forgets it before it goes.
    scene::FakeSceneManager* first = sceneManager(*player, 0);
    first->addReference();
    reloaded->addReference();
    // Destroys the player. A manager that outlives it, as these two do, would otherwise call into
    // a deleted object.
    player.reset();
    EXPECT_EQ(first->DeletionCallback, nullptr);
    EXPECT_EQ(reloaded->DeletionCallback, nullptr);
    first->releaseReference();
    reloaded->releaseReference();
}

TEST_F(PlayerPhysicsAndHttp, AReloadedScenesWorldIsKeptUntilShutdown)
{
    std::unique_ptr<CPlayer> player = start();
    player->switchToScene("second");
    CBulletPhysicsSimulation* oldWorld = bullet(player->activePhysicsWorld);
    // Held as the rigid-body behaviour holds its body.
    CBulletBody* body = oldWorld->createBody(1, 0, 10, 0, 0, 0, 0, 1, 1, 1, 1, true);
    // The body now outlives its world, which is the case the retired worlds are kept for: a
    // behaviour of the old scene may still hold one.
    body->addReference();
    player->reloadScene("second");
    // The reloaded scene was current, so it is entered again and gets a fresh world, while the old
    // one moves to the retired list.
    EXPECT_NE(player->activePhysicsWorld, oldWorld);
    ASSERT_EQ(player->retiredPhysicsWorlds.size(), 1u);
    EXPECT_EQ(player->retiredPhysicsWorlds[0], oldWorld);
    EXPECT_EQ(body->world(), oldWorld) << "the old world still lives";
    player.reset();
    EXPECT_EQ(body->world(), nullptr) << "it went at shutdown and let the body go";
    body->releaseReference();
}

class PlayerHttp : public PlayerPhysicsAndHttp
{
protected:
    PlayerHttp()
    {
        // The base constructor has only prepared the document, so the real engine can still be
        // chosen and physics turned off before start() reads them.
        world.realScriptEngine = true;
        document.physics = false;
        player = start();
        reports.clear();
        player->scriptEngine->registerNativeFunction(&report, "report");
    }
    // Runs frames until a report came, for at most 5 s.
    bool runUntilReported()
    {
        // Measured in real time, because the fake clock moves on 20 ms a turn however long the
        // network takes. The short sleep in each turn gives the request time to finish.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        world.device->OnTurn = [&] {
            clock.advanceMs(20);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // Closing the device is what ends run(), either on a report or at the time limit; the
            // return value tells which.
            if (!reports.empty() || std::chrono::steady_clock::now() > end)
                world.device->closeDevice();
        };
        world.device->Closed = false;
        player->run();
        return !reports.empty();
    }

    // A member of the derived class, so it is destroyed before the world, the executable and the
    // document in the base.
    std::unique_ptr<CPlayer> player;
};

TEST_F(PlayerHttp, AFinishedRequestReachesItsScriptCallbackWithExactlyItsBytes)
{
    LoopbackHttpServer server;
    // The length is given because the text holds zero bytes: a, b, 0, c, 0 makes five, and without
    // it the string would end after "ab".
    server.setBody("/data", std::string("ab\0c\0", 5));
    const s32 id = player->networkSupport->request(server.url("/data").c_str(), player.get());
    // The request went straight to the network support and not through the script function, so its
    // callback entry is added by hand under the id it returned. No frame has run yet, so the entry
    // is there in time.
    ASSERT_TRUE(player->scriptEngine->executeScript(
        ("qbxRegisteredHTTPCallbackArray.push({id: " + std::to_string(id) +
         ", func: function(d) { var c = []; for (var i = 0; i < d.length; ++i) c.push(d.charCodeAt(i));"
         " report(d.length, c.join(',')); }});")
            .c_str()));
    ASSERT_TRUE(runUntilReported());
    EXPECT_EQ(reports, std::vector<std::string>{"5 97,98,0,99,0"});
}

TEST_F(PlayerHttp, RequestsWithoutBytesGiveTheEmptyString)
{
    const char* callback = ", func: function(d) { report(typeof d, d.length); }});";
    ASSERT_TRUE(player->scriptEngine->executeScript(
        (std::string("qbxRegisteredHTTPCallbackArray.push({id: 4") + callback).c_str()));
    // No request has this id; the call goes directly to the player, and a null pointer with length
    // 0 must reach the script as a string, not as undefined.
    player->onRequestFinished(4, nullptr, 0);
    EXPECT_EQ(reports, std::vector<std::string>{"string 0"});

    // A refused connection ends without bytes.
    reports.clear();
    const std::string refused = "http://127.0.0.1:" + std::to_string(LoopbackHttpServer::closedPort()) + "/";
    const s32 id = player->networkSupport->request(refused.c_str(), player.get());
    ASSERT_TRUE(player->scriptEngine->executeScript(
        ("qbxRegisteredHTTPCallbackArray.push({id: " + std::to_string(id) + callback).c_str()));
    ASSERT_TRUE(runUntilReported());
    EXPECT_EQ(reports, std::vector<std::string>{"string 0"});
}

} // namespace
