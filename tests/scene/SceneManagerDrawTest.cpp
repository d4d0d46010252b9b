/*
 * Checks a frame of the scene manager call by call, the rules by which nodes are listed or culled,
 * and the delayed deletion of nodes. In the frame tests the driver, the test nodes, the stock
 * nodes and the draw hooks write to one log, so a single list of strings also fixes how their
 * calls interleave. The culling tests draw a frame first, because that gives the camera the
 * frustum they test against. The deletion tests build their own driver and manager and use a fake
 * clock.
 */
#include "scene/CSceneManager.h"

#include "foundation/os/ulxOs.h"
#include "scene/ICameraSceneNode.h"
#include "scene/IMeshCache.h"
#include "scene/IMetaTriangleSelector.h"
#include "scene/SCameraFrustum.h"
#include "video/IMaterialRenderer.h"

#include "SceneManagerTestSupport.h"
#include "support/FakeClock.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ulx::scene::test {
namespace {

// Reports itself as transparent. A node that leaves its pass to the manager and has a material of
// this type is therefore sorted into the transparent pass.
class TransparentRenderer : public video::IMaterialRenderer
{
public:
    bool isTransparent() const override { return true; }
};

// Holds a reference to the log it is given. The frame test passes the driver's own list, which
// places the hook calls among the driver calls.
class RecordingHooks : public ISceneDrawHooks
{
public:
    explicit RecordingHooks(CallLog& log) : Log(log) {}
    void beforeTransparent(video::IVideoDriver*) override { Log.push_back("beforeTransparent"); }
    void beforeSolid(video::IVideoDriver*) override { Log.push_back("beforeSolid"); }
    CallLog& Log;
};

// A camera at the origin looking along +Z, a driver allowing two lights, and
// one node of every pass.
class SceneManagerFrame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        driver = new CallLogDriver();
        // One fewer than the lights in the scene, so the manager has to choose.
        driver->lightLimit = 2;
        TransparentRenderer* renderer = new TransparentRenderer();
        // The driver assigns the material type number, so it is kept for buildScene to use. The
        // driver also holds the renderer once the local reference is released.
        transparentType = driver->registerMaterialRenderer(renderer, "test transparent");
        renderer->releaseReference();
        // Sends the entries of the stock nodes to the driver's list as well; it has to be set
        // before they are created and drawn.
        stock.Log = &driver->calls;
        manager = new CSceneManager(driver, nullptr, nullptr);
    }
    void TearDown() override
    {
        manager->releaseReference();
        driver->releaseReference();
    }

    PassNode* add(const char* label, s32 pass, f32 z)
    {
        // Nodes sit on the Z axis with the camera at the origin, so the absolute value of z is the
        // distance to the camera.
        auto* node = new PassNode(manager->rootNode(), manager, label, pass, &driver->calls, core::vector3df(0, 0, z));
        node->releaseReference();
        return node;
    }

    void buildScene()
    {
        manager->addCameraNode(nullptr, core::vector3df(0, 0, 0), core::vector3df(0, 0, 100), -1);
        // The lights are added at distances 200, 10 and 50, neither rising nor falling, so the
        // order of adding can't pass for sorting by distance.
        manager->addLightNode(nullptr, core::vector3df(0, 0, 200), video::SColorf(1, 1, 1), 100, -1);
        manager->addLightNode(nullptr, core::vector3df(0, 0, 10), video::SColorf(1, 1, 1), 100, -1);
        manager->addLightNode(nullptr, core::vector3df(0, 0, 50), video::SColorf(1, 1, 1), 100, -1);
        manager->addSkyBoxNode(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, -1);

        video::ITexture* a = driver->addBlankTexture(core::size2du(2, 2), "a", video::ECF_A8R8G8B8);
        video::ITexture* b = driver->addBlankTexture(core::size2du(2, 2), "b", video::ECF_A8R8G8B8);
        PassNode* solid1 = add("solid1", ESNRP_AUTOMATIC, 30);
        solid1->Materials.resize(1);
        solid1->Materials[0].setLayerTexture(0, a);
        PassNode* solid2 = add("solid2", ESNRP_SOLID, 60);
        solid2->Materials.resize(1);
        solid2->Materials[0].setLayerTexture(0, b);
        // Solid nodes are drawn in the order of their texture addresses, which differ from run to
        // run. The expected order is therefore worked out here and not written down as a constant.
        lowTexture = a < b ? "solid1" : "solid2";
        highTexture = a < b ? "solid2" : "solid1";
        // Behind the camera, so it is culled and appears in no pass.
        add("behind", ESNRP_SOLID, -500);
        add("shadow", ESNRP_SHADOW, 30);
        add("near", ESNRP_TRANSPARENT, 20);
        // One transparent material is enough: the first is opaque, yet the whole node is drawn in
        // pass 7.
        PassNode* far = add("far", ESNRP_AUTOMATIC, 80);
        far->Materials.resize(2);
        far->Materials[1].Type = static_cast<video::EMaterialType>(transparentType);
        add("mid", ESNRP_TRANSPARENT, 40);
        // This node and the next lie at the camera's own position; their passes take nodes without
        // culling them.
        add("first", ESNRP_FIRST, 0);
        add("last", ESNRP_LAST, 0);
    }

    CallLogDriver* driver = nullptr;
    CSceneManager* manager = nullptr;
    TestStockNodes stock;
    // Declared after stock and so destroyed before it, while the object it points to still exists.
    ScopedStockNodes installed{&stock};
    s32 transparentType = -1;
    std::string lowTexture, highTexture;
};

TEST_F(SceneManagerFrame, OneFrameMakesTheDriverCallsInPassOrder)
{
    buildScene();
    RecordingHooks hooks(driver->calls);
    const core::matrix4 projection;
    // Drops the calls made while the scene was built, so the log starts with the frame.
    driver->calls.clear();
    manager->drawAll(&hooks, &projection);

    // The lights at 10 and 50 are drawn and the one at 200 is left out by the limit of two.
    // Transparent nodes go from back to front: far at 80, mid at 40, near at 20. The 2D projection
    // calls around the last pass are there because a matrix was passed in.
    const CallLog expected = {
        "setMatrix 2", "setMatrix 0", "setMatrix 1", "setMatrix 3", "setMatrix 4", "setMatrix 5", "setMatrix 6",
        "setAllowZWriteOnTransparent 0",
        "setFogParameters 4291348680 0 50.000000 100.000000 0.007000 0 0", "setFogOverride 1 0",
        "draw first in pass 0",
        // the camera sets its projection and view
        "setMatrix 2", "setMatrix 0",
        "clearLights", "setAmbient 0.000000",
        "draw light10 in pass 2", "addLight", "draw light50 in pass 2", "addLight",
        "draw sky in pass 3",
        "beforeSolid",
        "draw " + lowTexture + " in pass 5", "draw " + highTexture + " in pass 5",
        "draw shadow in pass 6", "fillStencilShadow 1 2516582400",
        "beforeTransparent",
        "draw far in pass 7", "draw mid in pass 7", "draw near in pass 7",
        "set2DProjection 1 matrix", "draw last in pass 8", "set2DProjection 0 null"};
    EXPECT_EQ(expected, driver->calls);

    // Every registration counts; the camera's second one (as a child of the
    // root) and the node behind the camera are refused.
    io::IAttributes* parameters = manager->parameters();
    // Two registrations for the camera, three for the lights, one for the sky box and nine for the
    // pass nodes make 15.
    EXPECT_EQ(15, parameters->fetchInt("calls"));
    EXPECT_EQ(2, parameters->fetchInt("culled"));
    EXPECT_EQ(2, parameters->fetchInt("drawn"));
    EXPECT_EQ(ESNRP_NONE, manager->currentPass());

    // The lists start empty the next frame: the same calls again.
    driver->calls.clear();
    manager->drawAll(&hooks, &projection);
    EXPECT_EQ(expected, driver->calls);
    EXPECT_EQ(15, parameters->fetchInt("calls"));
}

TEST_F(SceneManagerFrame, FirstPassMovesBehindTheOthersOnlyForTheOpenGLEditor)
{
    struct Case
    {
        EDriverType type;
        bool editor;
        bool firstAfterTransparent;
    };
    // Neither the editor setting nor the OpenGL driver is enough alone; the order changes in the
    // case that has both.
    const Case cases[] = {{EDT_NULL, true, false}, {EDT_OPENGL, false, false}, {EDT_OPENGL, true, true}};
    buildScene();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + (c.editor ? " editor" : ""));
        driver->type = c.type;
        manager->parameters()->storeBool("ULX_Editor", c.editor);
        driver->calls.clear();
        manager->drawAll(nullptr, nullptr);
        // Gives the position of a call in the log. A missing call gives the size of the log, which
        // would satisfy a "greater than" check by accident, so the position of the first pass is
        // asserted to be a real one before it is compared.
        const auto at = [&](const std::string& call) {
            return std::find(driver->calls.begin(), driver->calls.end(), call) - driver->calls.begin();
        };
        const auto first = at("draw first in pass 0");
        ASSERT_LT(first, static_cast<long>(driver->calls.size()));
        if (c.firstAfterTransparent) {
            EXPECT_GT(first, at("draw near in pass 7"));
            EXPECT_LT(first, at("draw last in pass 8"));
        } else {
            EXPECT_LT(first, at("clearLights"));
        }
        // Without a projection matrix the last pass leaves the 2D projection alone.
        EXPECT_EQ(driver->calls.end(),
                  std::find(driver->calls.begin(), driver->calls.end(), "set2DProjection 0 null"));
    }
}

TEST_F(SceneManagerFrame, RegistrationRulesByPass)
{
    manager->addCameraNode(nullptr, core::vector3df(0, 0, 0), core::vector3df(0, 0, 100), -1);
    manager->drawAll(nullptr, nullptr);  // the camera's frustum
    PassNode* outside = add("outside", -1, -500);
    // The node was added after the frame, so its world position has to be brought up to date by
    // hand before it can be tested against the frustum.
    outside->updateAbsoluteTransformation();
    // Culled for 4 to 7, listed for 0, 2, 3 and 8; 9 and others refused.
    const struct
    {
        s32 pass;
        bool taken;
    } cases[] = {{0, true}, {2, true}, {3, true}, {4, false}, {5, false}, {6, false}, {7, false}, {8, true},
                 {9, false}, {-1, false}, {10, false}};
    for (const auto& c : cases)
        EXPECT_EQ(c.taken, manager->registerNodeForPass(outside, c.pass)) << "pass " << c.pass;
    // The same node is refused the second time: the camera pass takes a node once.
    EXPECT_TRUE(manager->registerNodeForPass(outside, ESNRP_CAMERA));
    EXPECT_FALSE(manager->registerNodeForPass(outside, ESNRP_CAMERA));
    // The counters run on from the frame (the camera's two registrations,
    // one refused) until the next drawAll resets them.
    EXPECT_EQ(2 + 13, manager->parameters()->fetchInt("calls"));
    // Refusals for an invalid pass count as culled too. Passes 4 to 7, 9, -1 and 10 make seven and
    // the repeated camera registration makes eight, out of eleven table entries plus two camera
    // calls.
    EXPECT_EQ(1 + 8, manager->parameters()->fetchInt("culled"));

    // Without an active camera nothing is culled.
    manager->setActiveCamera(nullptr);
    // The same node at the same place was refused for this pass above, while a camera was active.
    EXPECT_TRUE(manager->registerNodeForPass(outside, ESNRP_SOLID));
    manager->drawAll(nullptr, nullptr);
}

// Asks isCulled directly, without registering the nodes for a pass. They are added with pass -1,
// so their place and scale alone decide the result.
TEST_F(SceneManagerFrame, FrustumCullingInNodeSpace)
{
    manager->addCameraNode(nullptr, core::vector3df(0, 0, 0), core::vector3df(0, 0, 100), -1);
    manager->drawAll(nullptr, nullptr);
    struct Case
    {
        const char* label;
        core::vector3df position;
        core::vector3df scale;
        bool culled;
    };
    const Case cases[] = {
        {"ahead", {0, 0, 100}, {1, 1, 1}, false},
        {"behind", {0, 0, -100}, {1, 1, 1}, true},
        {"beyond far plane", {0, 0, 5000}, {1, 1, 1}, true},
        {"far to the side", {5000, 0, 100}, {1, 1, 1}, true},
        // stretched along X its box reaches into the view
        {"side but stretched", {500, 0, 100}, {1000, 1, 1}, false},
        // flattened to nothing: no inverse, no node space to cull in
        {"no inverse, behind", {0, 0, -100}, {0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        PassNode* node = add(c.label, -1, 0);
        node->setPosition(c.position);
        node->setScale(c.scale);
        node->setAutomaticCulling(EAC_FRUSTUM_BOX);
        // Position and scale are set relative to the parent; the culling test needs the resulting
        // world transformation, which no frame has computed yet.
        node->updateAbsoluteTransformation();
        EXPECT_EQ(c.culled, manager->isCulled(node)) << c.label;
    }
}

TEST(SceneManagerDeletion, DeletesOnALaterMillisecondAndTakesTheSelectorOutOfTheWorldFirst)
{
    ulx::test::FakeClock clock;
    os::updateRealTime();
    auto* driver = new CallLogDriver();
    auto* manager = new CSceneManager(driver, nullptr, nullptr);

    CallLog log;
    PassNode* node = new PassNode(manager->rootNode(), manager, "doomed", -1, nullptr);
    node->releaseReference();
    auto* animator = new EventAnimator(3, false, &log);
    node->addAnimator(animator);
    animator->releaseReference();
    // The test keeps the creation references of this selector and of the world selector until the
    // end, so both can still be examined after the node is gone.
    ITriangleSelector* selector = manager->createTriangleBBSelector(node);
    node->setTriangleSelector(selector);
    IMetaTriangleSelector* world = manager->createMetaTriangleSelector();
    world->addSelector(selector);
    manager->setWorldSelector(world);

    struct Callback : ISceneNodeDeletionQueueClearCallback
    {
        void nodeDeleted(ITriangleSelector* s, ISceneNode* n) override
        {
            // Records the state at the moment of the call: the node can still be asked for its
            // name, the world selector has already lost the node's selector, and that selector
            // yields no triangles any more.
            log->push_back("deleted " + std::string(n->name()) + " selector " + (s == expected ? "given" : "other") +
                           " world " + std::to_string(world->selectorCount()) + " disabled " +
                           std::to_string(s->triangleCount() == 0));
        }
        CallLog* log;
        ITriangleSelector* expected;
        IMetaTriangleSelector* world;
    } callback;
    callback.log = &log;
    callback.expected = selector;
    callback.world = world;
    manager->setDeletionCallback(&callback);

    manager->queueNodeDeletion(node, 0);
    // A null node is accepted and ignored; the log below has a single "deleted" entry.
    manager->queueNodeDeletion(nullptr, 0);
    // With a delay of 0 the node is due only once the time has moved past the millisecond of
    // queueing, so this frame must leave it alone.
    manager->drawAll(nullptr, nullptr);
    EXPECT_EQ(node, manager->nodeByName("doomed")) << "deleted within the millisecond it was queued";

    clock.advanceMs(1);
    os::updateRealTime();
    manager->drawAll(nullptr, nullptr);
    EXPECT_EQ(nullptr, manager->nodeByName("doomed"));
    // The callback comes first and the animator hears of the removal after it; the 3 is the type
    // the animator was created with.
    const CallLog expected = {"deleted doomed selector given world 0 disabled 1", "nodeRemoved 3"};
    EXPECT_EQ(expected, log);

    selector->releaseReference();
    world->releaseReference();
    manager->releaseReference();
    driver->releaseReference();
}

// Releasing the manager must delete the nodes while its services can still be used. The nodes
// check this from their own destructors, the last moment at which they can call the manager.
TEST(SceneManagerDeletion, DestructionDeletesQueuedNodesAndTheTreeWhileTheServicesStillExist)
{
    ulx::test::FakeClock clock;
    auto* driver = new CallLogDriver();
    auto* manager = new CSceneManager(driver, nullptr, nullptr);

    // A node that reaches the manager's services while it is destroyed.
    struct ServiceUser : PassNode
    {
        using PassNode::PassNode;
        ~ServiceUser() override
        {
            ISceneManager* m = SceneManager;
            seen->push_back(std::string(name()) + (m->videoDriver() && m->meshCache() && m->collisionManager() &&
                                                           m->defaultNodeFactory()
                                                       ? " saw its services"
                                                       : " saw services gone"));
            // Calls into the mesh cache as well, because a pointer to a destroyed cache would
            // still pass the null checks above.
            if (m->meshCache())
                m->meshCache()->meshCount();
        }
        CallLog* seen = nullptr;
    };
    CallLog seen;
    for (const char* label : {"child", "queued"}) {
        auto* node = new ServiceUser(manager->rootNode(), manager, label, -1, nullptr);
        node->seen = &seen;
        node->releaseReference();
    }
    // No frame is drawn after this, so the delay never runs out and the deletion can come only
    // from the destruction of the manager.
    manager->queueNodeDeletion(manager->nodeByName("queued"), 100000);
    manager->releaseReference();
    // "child" was added to the tree first but is destroyed second, so the deletion queue is
    // emptied before the tree.
    const CallLog expected = {"queued saw its services", "child saw its services"};
    EXPECT_EQ(expected, seen);
    driver->releaseReference();
}

} // namespace
} // namespace ulx::scene::test
