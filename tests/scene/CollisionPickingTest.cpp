// Node picking by boxes along rays, from screen points and from a camera,
// and the conversions between screen positions and the world.

#include "CollisionTestSupport.h"
#include "scene/CCameraSceneNode.h"
#include "scene/CSceneCollisionManager.h"
#include "support/FakeSceneManager.h"

#include <gtest/gtest.h>

namespace ulx::scene {
namespace {

using core::line3d;
using core::position2di;
using core::vector3df;

// A node that reports a fixed absolute transformation, whatever its parent.
class PinnedNode : public FakeSceneNode
{
public:
    PinnedNode(ISceneNode* parent, ISceneManager* smgr, s32 id, const vector3df& at) : FakeSceneNode(parent, smgr, id)
    {
        Pinned.setTranslation(at);
    }
    const core::matrix4& absoluteTransformation() const override { return Pinned; }
    core::matrix4 Pinned;
};

class PickingTest : public ::testing::Test
{
protected:
    PickingTest()
    {
        driver->releaseReference();  // the scene manager keeps one
        // Outside the tree, so its own frustum box is never a candidate.
        camera = new CCameraSceneNode(nullptr, &smgr, 99, vector3df(0, 0, -10), vector3df(0, 0, 0));
        camera->setAspectRatio(640.0f / 480.0f);
        smgr.setActiveCamera(camera);
        camera->registerForDrawing();
    }
    ~PickingTest() override { camera->releaseReference(); }

    FakeSceneNode* box(s32 id, const vector3df& at, ISceneNode* parent = nullptr)
    {
        auto* n = new FakeSceneNode(parent ? parent : smgr.rootNode(), &smgr, id, ESNT_UNKNOWN, at);
        n->releaseReference();
        n->updateAbsoluteTransformation();
        return n;
    }

    test::CollisionDriver* driver = new test::CollisionDriver();
    FakeSceneManager smgr{driver};
    CSceneCollisionManager collision{&smgr, driver};
    CCameraSceneNode* camera;
};

TEST_F(PickingTest, RayPicksTheNearestBoxThatPassesTheFilters)
{
    FakeSceneNode* near = box(1, vector3df(0, 0, 0));
    FakeSceneNode* far = box(2, vector3df(0, 0, 5));
    box(4, vector3df(5, 0, 0));  // off the ray
    const line3d ray(0, 0, -10, 0, 0, 100);

    struct Case
    {
        s32 mask;
        bool noDebug;
        ISceneNode* expected;
    };
    near->setIsDebugObject(true);
    for (const Case& c : {Case{0, false, near}, Case{1, false, near}, Case{2, false, far}, Case{3, true, far},
                          Case{4, false, nullptr}, Case{8, false, nullptr}, Case{0, true, far}})
        EXPECT_EQ(collision.nodeHitByRay(ray, c.mask, c.noDebug), c.expected) << c.mask << " " << c.noDebug;

    // A hidden node is not picked, but its visible children still are.
    near->setVisible(false);
    FakeSceneNode* child = box(1, vector3df(0, 0, 2), near);
    EXPECT_EQ(collision.nodeHitByRay(ray, 0, false), child);
    EXPECT_EQ(collision.nodeHitByRay(line3d(0, 0, 3.5f, 0, 0, 10), 0, false), far);
}

TEST_F(PickingTest, ASubtreeUnderAMatrixWithoutInverseIsPassedOver)
{
    FakeSceneNode* flat = box(16, vector3df(0, 0, -5));
    flat->setScale(vector3df(0, 0, 0));
    flat->updateAbsoluteTransformation();
    auto* pinned = new PinnedNode(flat, &smgr, 1, vector3df(0, 0, -4));
    pinned->releaseReference();
    FakeSceneNode* behind = box(1, vector3df(0, 0, 5));
    const line3d ray(0, 0, -10, 0, 0, 100);

    EXPECT_EQ(collision.nodeHitByRay(ray, 0, false), behind);
    // Left out by the mask, the flat node is not inverted and its subtree
    // is searched.
    EXPECT_EQ(collision.nodeHitByRay(ray, 1, false), pinned);
    // The root itself is never a candidate.
    flat->removeFromParent();
    behind->removeFromParent();
    EXPECT_EQ(collision.nodeHitByRay(line3d(0, 0, -0.5f, 0, 0, 0.5f), 0, false), nullptr);
}

TEST_F(PickingTest, ScreenPointsAndTheCameraPick)
{
    FakeSceneNode* target = box(1, vector3df(0, 0, 0));
    box(2, vector3df(6, 0, 0));
    EXPECT_EQ(collision.nodeAtScreenPoint(position2di(320, 240)), target);
    EXPECT_EQ(collision.nodeAtScreenPoint(position2di(0, 0)), nullptr);
    EXPECT_EQ(collision.nodeCameraLooksAt(camera), target);
    EXPECT_EQ(collision.nodeCameraLooksAt(nullptr), target);  // the active one
    EXPECT_EQ(collision.nodeCameraLooksAt(camera, 2), nullptr);

    camera->setTarget(vector3df(0, 0, -20));
    camera->registerForDrawing();
    EXPECT_EQ(collision.nodeCameraLooksAt(camera), nullptr);

    smgr.setActiveCamera(nullptr);
    EXPECT_EQ(collision.nodeAtScreenPoint(position2di(320, 240)), nullptr);
    EXPECT_EQ(collision.nodeCameraLooksAt(nullptr), nullptr);
}

TEST_F(PickingTest, RayFromTheScreenCentreRunsToTheFarPlanesCentre)
{
    const line3d ray = collision.rayFromScreenPoint(position2di(320, 240));
    EXPECT_EQ(ray.Start, vector3df(0, 0, -10));
    EXPECT_NEAR(ray.End.X, 0, 1e-2f);
    EXPECT_NEAR(ray.End.Y, 0, 1e-2f);
    EXPECT_NEAR(ray.End.Z, -10 + camera->farValue(), 0.5f);

    // The upper-left pixel looks up and to the left (left-handed: -X).
    const line3d corner = collision.rayFromScreenPoint(position2di(0, 0), camera);
    EXPECT_LT(corner.End.X, -100);
    EXPECT_GT(corner.End.Y, 100);

    // The viewport's size counts, not its offset.
    driver->Viewport = core::recti(100, 100, 740, 580);
    EXPECT_NEAR(collision.rayFromScreenPoint(position2di(320, 240)).End.X, 0, 1e-2f);

    smgr.setActiveCamera(nullptr);
    const line3d none = collision.rayFromScreenPoint(position2di(320, 240));
    EXPECT_EQ(none.Start, vector3df(0, 0, 0));
    EXPECT_EQ(none.End, vector3df(0, 0, 0));
    CSceneCollisionManager withoutScene(nullptr, driver);
    EXPECT_EQ(withoutScene.rayFromScreenPoint(position2di(1, 1), camera).End, vector3df(0, 0, 0));
}

TEST_F(PickingTest, ScreenPointOfWorldPointsAndTheSentinels)
{
    EXPECT_EQ(collision.screenPointOf(vector3df(0, 0, 0)), position2di(320, 240));
    const position2di right = collision.screenPointOf(vector3df(1, 1, 0));
    EXPECT_GT(right.X, 320);
    EXPECT_LT(right.Y, 240);

    // Round trip through a screen ray.
    for (const position2di p : {position2di(100, 50), position2di(600, 400), position2di(320, 10)}) {
        const line3d ray = collision.rayFromScreenPoint(p);
        const vector3df onRay = ray.Start + (ray.End - ray.Start) * 0.01f;
        const position2di back = collision.screenPointOf(onRay);
        EXPECT_NEAR(back.X, p.X, 1) << p.X;
        EXPECT_NEAR(back.Y, p.Y, 1) << p.Y;
    }

    EXPECT_EQ(collision.screenPointOf(vector3df(0, 0, -20)), position2di(-10000, -10000));
    // Near the camera plane the point is far off screen but stays in range.
    const position2di edge = collision.screenPointOf(vector3df(1e6f, 0, -10 + 1e-6f));
    EXPECT_GT(edge.X, 640);

    smgr.setActiveCamera(nullptr);
    EXPECT_EQ(collision.screenPointOf(vector3df(0, 0, 0)), position2di(-1000, -1000));
    EXPECT_EQ(collision.screenPointOf(vector3df(0, 0, 0), camera), position2di(320, 240));
    CSceneCollisionManager withoutDriver(&smgr, nullptr);
    EXPECT_EQ(withoutDriver.screenPointOf(vector3df(0, 0, 0), camera), position2di(-1000, -1000));
}

} // namespace
} // namespace ulx::scene
