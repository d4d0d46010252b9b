// The two physics natives against the real physics world: the static world
// rebuilt from the scene's geometry, and a velocity handed through a rigid
// body behaviour to its body.

#include "ScriptSceneTestSupport.h"

#include "player/CBulletBody.h"
#include "player/CBulletPhysicsSimulation.h"
#include "player/CPlayer.h"
#include "player/behaviours/CKestoAnimatorRigidPhysicsBody.h"
#include "player/behaviours/KestoAnimatorTypes.h"
#include "scene/IMetaTriangleSelector.h"
#include "support/FakeSceneNode.h"

namespace ulx::test::script {
namespace {

// A rigid body behaviour over a body of the world, as behaviour 118 holds it.
class HeldBody : public scene::CKestoAnimatorRigidPhysicsBody
{
public:
    // The behaviour takes its own reference on the body and gives it back in its destructor, so
    // the pointer stays usable for as long as the behaviour lives, whoever else lets go of the
    // body.
    explicit HeldBody(physics::CBulletBody* body) : Body(body) { Body->addReference(); }
    ~HeldBody() override { Body->releaseReference(); }
    void animateNode(scene::ISceneNode*, u32) override {}
    scene::ISceneNodeAnimator* clone(scene::ISceneNode*, scene::ISceneManager*, void*) override { return nullptr; }
    s32 typeId() const override { return scene::EKAT_RIGID_PHYSICS_BODY; }
    // The velocity native is expected to arrive here through the virtual call; forwarding it
    // unchanged lets the test read the result back from the body itself.
    void setLinearVelocity(f32 x, f32 y, f32 z) override { Body->setLinearVelocity(x, y, z); }
    physics::CBulletBody* Body;
};

class PlayerPhysicsNatives : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Device = new SceneDevice();
        scene::ISceneManager* sm = Device->SceneManager;
        Player = new CPlayer();
        thePlayer = Player;
        Player->device = Device;
        // The player gets a reference of its own beside the one from creation, which the fixture
        // keeps until TearDown. The scene manager below is counted for the player in the same way.
        Device->addReference();
        Player->currentSceneManager = sm;
        sm->addReference();
        auto* engine = new CSpidermonkeyScriptEngine(Device, nullptr, 1, true, false);
        Player->scriptEngine = engine;
        engine->setSceneManager(sm);
        Player->registerScriptFunctions();
        World = new physics::CBulletPhysicsSimulation(Device, 9.81f);
        // TearDown never releases the world, so the scene record is what hands it to the player
        // for cleanup. The active pointer set next is just a second way to the same object.
        Player->initializedScenes.append({nullptr, nullptr, World});
        Player->activePhysicsWorld = World;
        Floor = new scene::FakeSceneNode(sm->rootNode(), sm, 3);
        Floor->setName("floor");
        // The root node holds its new child, so the creation reference can go and Floor stays
        // valid while the scene does.
        Floor->releaseReference();
        Floor->updateAbsoluteTransformation();
    }
    void TearDown() override
    {
        // The player goes first because it still uses the device and the scene manager; the
        // fixture's own device reference is dropped afterwards.
        delete Player;
        Device->releaseReference();
    }

    SceneDevice* Device = nullptr;
    CPlayer* Player = nullptr;
    physics::CBulletPhysicsSimulation* World = nullptr;
    scene::FakeSceneNode* Floor = nullptr;
};

TEST_F(PlayerPhysicsNatives, UpdatePhysicsGeometryRebuildsTheStaticWorld)
{
    scene::ISceneManager* sm = Device->SceneManager;
    scene::IMetaTriangleSelector* geometry = sm->createMetaTriangleSelector();
    World->setWorldGeometry(geometry);
    // With no selector added yet the rebuild yields zero triangles, a known start for the counts
    // below.
    World->rebuildStaticWorld(0, 0, 0, 1000000);
    EXPECT_EQ(World->staticTriangleCount(), 0);
    scene::ITriangleSelector* box = sm->createTriangleBBSelector(Floor);
    geometry->addSelector(box);
    box->releaseReference();
    EXPECT_EQ(World->staticTriangleCount(), 0) << "until the script asks";
    // A box has six faces of two triangles, hence 12. The second call brings arguments the native
    // does not need, and the count staying at 12 instead of 24 shows that a rebuild replaces the
    // old triangles.
    ASSERT_TRUE(Player->scriptEngine->executeScript("qbxUpdatePhysicsGeometry(); qbxUpdatePhysicsGeometry(1, 2);"));
    EXPECT_EQ(World->staticTriangleCount(), 12);
    geometry->releaseReference();

    // This clears just the active pointer; the scene record still holds the world for teardown.
    Player->activePhysicsWorld = nullptr;
    EXPECT_TRUE(Player->scriptEngine->executeScript("qbxUpdatePhysicsGeometry();")) << "no world, nothing";
}

TEST_F(PlayerPhysicsNatives, SetPhysicsVelocityReachesTheBodyOfTheRigidBodyBehaviour)
{
    physics::CBulletBody* body = World->createBody(1, 0, 10, 0, 0, 0, 0, 1, 1, 1, 1, true);
    ASSERT_NE(body, nullptr);
    auto* held = new HeldBody(body);
    Floor->addAnimator(held);
    held->releaseReference();
    // The first call sets (1, 2.5, -3). The second lacks a component and the third passes a number
    // where a node belongs; both must leave the body alone without failing the script. Had the
    // missing component been read as zero, the body would end at (9, 9, 0).
    ASSERT_TRUE(Player->scriptEngine->executeScript(
        "var f = qbxGetSceneNodeFromName('floor');"
        "qbxSetPhysicsVelocity(f, 1, 2.5, -3); qbxSetPhysicsVelocity(f, 9, 9); qbxSetPhysicsVelocity(7, 9, 9, 9);"));
    EXPECT_EQ(body->linearVelocity(), core::vector3df(1, 2.5f, -3));
}

} // namespace
} // namespace ulx::test::script
