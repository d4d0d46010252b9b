// The camera: projection at the defaults, the view and its frustum, target
// and rotation binding, registration for the camera pass and input handed
// to animators.

#include "SceneNodeTestSupport.h"
#include "scene/CCameraSceneNode.h"
#include "support/FakeSceneManager.h"
#include "support/FakeVideoDriver.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ulx::scene {
namespace {

using test::RecordingAnimator;
using test::RecordingNotifier;

// Checks a CCameraSceneNode against a fake scene manager, with hand-worked numbers for its
// matrices, frustum planes, target and rotation. SizedDriver supplies the render target size from
// which a new camera takes its aspect ratio, and keeps the last view and projection matrix that
// drawing hands over. The view and frustum are brought up to date by registerForDrawing, so the
// tests call it after placing or retargeting a camera and before reading them. Pointers taken from
// a camera lead into its own storage and end with the test's release of it.
class SizedDriver : public video::FakeVideoDriver
{
public:
    explicit SizedDriver(core::size2du size) : Size(size) {}
    const core::size2du& renderTargetSize() const override { return Size; }
    void setMatrix(video::ETransformationState state, const core::matrix4& m) override
    {
        if (state == video::ETS_VIEW)
            View = m;
        if (state == video::ETS_PROJECTION)
            Projection = m;
        // Counts the call whatever the state, so an expected total of two also rules out a third
        // transformation being set.
        ++MatrixSets;
    }
    core::size2du Size;
    core::matrix4 View, Projection;
    s32 MatrixSets = 0;
};

TEST(CameraTest, DefaultProjectionIsLeftHandedWithDepthZeroToOne)
{
    FakeSceneManager smgr;  // no driver: aspect 4:3
    auto* camera = new CCameraSceneNode(nullptr, &smgr, 1);
    EXPECT_EQ(1.3333334f, camera->aspectRatio());
    EXPECT_EQ(1.2566371f, camera->fieldOfView());
    // The cotangent of half the field of view: 1.2566371 radians is 72 degrees, tan(36) is about
    // 0.7265, so h is about 1.376.
    const f32 h = static_cast<f32>(1.0 / std::tan(1.2566371f / 2));
    const f32* m = camera->projectionMatrix().M;
    // With near 1 and far 3000, z = 1 gives 3000/2999 - 3000/2999 = 0 and z = 3000 gives 3000,
    // which divided by w = 3000 is 1. The 1 in element 11 copies +z into w, which makes it
    // left-handed.
    const f32 expected[16] = {h / 1.3333334f, 0, 0, 0, 0, h, 0, 0, 0, 0, 3000.0f / 2999.0f, 1, 0, 0,
                              -3000.0f / 2999.0f, 0};
    for (u32 i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(expected[i], m[i]) << "element " << i;
    // An identity flag left on would contradict the sixteen elements just compared.
    EXPECT_FALSE(camera->projectionMatrix().knownIdentity);
    EXPECT_EQ(ESNT_CAMERA, camera->typeId());
    camera->releaseReference();

    SizedDriver* driver = new SizedDriver({800, 400});
    FakeSceneManager wide(driver);
    auto* second = new CCameraSceneNode(nullptr, &wide, 1);
    EXPECT_EQ(2.0f, second->aspectRatio());
    // 800 by 400 gives an aspect of 2, which halves the horizontal scale to about 0.688.
    EXPECT_FLOAT_EQ(h / 2.0f, second->projectionMatrix().M[0]);
    second->releaseReference();
    driver->releaseReference();

    // A render target without height keeps the 4:3 default.
    SizedDriver* flat = new SizedDriver({800, 0});
    // The height is the divisor of the aspect ratio, so a height of 0 must be caught before 800 /
    // 0 reaches the projection.
    FakeSceneManager flatScene(flat);
    auto* third = new CCameraSceneNode(nullptr, &flatScene, 1);
    EXPECT_EQ(1.3333334f, third->aspectRatio());
    third->releaseReference();
    flat->releaseReference();
}

TEST(CameraTest, OrthogonalFlagComesOnlyFromSetProjectionMatrix)
{
    FakeSceneManager smgr;
    auto* camera = new CCameraSceneNode(nullptr, &smgr, 1);
    core::matrix4 ortho;
    // A mark on an otherwise identity matrix, whose element 11 is 0. Reading 1 there later proves
    // that setFieldOfView rebuilt the perspective, while the flag stayed as it was.
    ortho[0] = 0.01f;
    camera->setProjectionMatrix(ortho, true);
    EXPECT_TRUE(camera->isOrthogonal());
    EXPECT_EQ(0.01f, camera->projectionMatrix().M[0]);
    camera->setFieldOfView(1.0f);
    EXPECT_TRUE(camera->isOrthogonal());
    EXPECT_EQ(1.0f, camera->projectionMatrix().M[11]);  // perspective again
    camera->releaseReference();
}

struct FrustumCase
{
    core::vector3df point;
    // An index into the frustum's planes, compared with the loop counter of the test.
    s32 outsidePlane;  // -1: inside every plane
};

class CameraFrustumTest : public ::testing::TestWithParam<FrustumCase>
{
};

// Plane normals point out of the frustum, so a positive distance means outside. A point is tested
// against every plane, not just the expected one.
TEST_P(CameraFrustumTest, PointsAreInsideExactlyWhenNoPlaneIsPositive)
{
    const FrustumCase& c = GetParam();
    FakeSceneManager smgr;
    // At (0, 0, -10) looking along +Z, the defaults otherwise.
    auto* camera = new CCameraSceneNode(nullptr, &smgr, 1, core::vector3df(0, 0, -10), core::vector3df(0, 0, 100));
    camera->registerForDrawing();
    const SCameraFrustum* f = camera->viewFrustum();
    for (u32 i = 0; i < SCameraFrustum::EFP_COUNT; ++i) {
        // Unit normals make distanceTo a true distance in world units.
        EXPECT_NEAR(1.0f, f->planes[i].Normal.length(), 1e-5f);
        const bool outside = f->planes[i].distanceTo(c.point) > 0;
        // With -1 no index matches, so all planes must report inside; otherwise the named plane
        // alone must report outside.
        EXPECT_EQ(static_cast<s32>(i) == c.outsidePlane, outside) << "plane " << i;
    }
    camera->releaseReference();
}

// From z = -10 the near plane lies at z = -9 and the far plane at 2990, hence -9.5 and 2995 fall
// outside and 2985 inside. At z = 0, ten units ahead, the half height is about 7.27 and the half
// width 9.69, so x = 9 is inside while x = 20 and y = 14 are not.
INSTANTIATE_TEST_SUITE_P(Points, CameraFrustumTest,
                         ::testing::Values(FrustumCase{{0, 0, 0}, -1}, FrustumCase{{0, 0, 2985}, -1},
                                           FrustumCase{{0, 0, 2995}, SCameraFrustum::EFP_FAR},
                                           FrustumCase{{0, 0, -9.5f}, SCameraFrustum::EFP_NEAR},
                                           FrustumCase{{-20, 0, 0}, SCameraFrustum::EFP_LEFT},
                                           FrustumCase{{20, 0, 0}, SCameraFrustum::EFP_RIGHT},
                                           FrustumCase{{0, -14, 0}, SCameraFrustum::EFP_BOTTOM},
                                           FrustumCase{{0, 14, 0}, SCameraFrustum::EFP_TOP},
                                           FrustumCase{{9, 0, 0}, -1}));

TEST(CameraTest, FarCornersAndBoxSpanTheFarPlane)
{
    FakeSceneManager smgr;
    auto* camera = new CCameraSceneNode(nullptr, &smgr, 1, core::vector3df(0, 0, 0), core::vector3df(0, 0, 1));
    camera->registerForDrawing();
    const SCameraFrustum* f = camera->viewFrustum();
    // About 2180 up and 2906 sideways at the far distance. The corners come from intersecting
    // planes taken from a float matrix, hence the wide tolerance of 0.5.
    const f32 up = 3000.0f * std::tan(1.2566371f / 2);
    const f32 side = up * 1.3333334f;
    EXPECT_TRUE(f->farLeftUp().equals(core::vector3df(-side, up, 3000), 0.5f));
    EXPECT_TRUE(f->farLeftDown().equals(core::vector3df(-side, -up, 3000), 0.5f));
    EXPECT_TRUE(f->farRightUp().equals(core::vector3df(side, up, 3000), 0.5f));
    // The box starts at the camera, z = 0, not at the near plane, z = 1; the tolerance is small
    // enough to tell them apart.
    EXPECT_TRUE(f->boundingBox.Minimum.equals(core::vector3df(-side, -up, 0), 0.5f));
    EXPECT_TRUE(f->boundingBox.Maximum.equals(core::vector3df(side, up, 3000), 0.5f));
    // Compares addresses: the node hands out the frustum's own box, not a copy that could go
    // stale.
    EXPECT_EQ(&f->boundingBox, &camera->localBoundingBox());

    // Planes that meet nowhere give the origin.
    SCameraFrustum flat;
    // All planes become the same one, so no three of them share a single point.
    for (core::plane3df& p : flat.planes)
        p = core::plane3df(core::vector3df(0, 0, 1), -5);
    EXPECT_TRUE(flat.farLeftUp().equals(core::vector3df(0, 0, 0)));
    // A zero matrix gives zero normals, not infinities.
    core::matrix4 zero(core::matrix4(), core::EMC_NOTHING);
    for (f32& e : zero.M)
        e = 0;
    flat.setFromMatrix(zero);
    for (const core::plane3df& p : flat.planes)
        EXPECT_TRUE(p.Normal.equals(core::vector3df(0, 0, 0)) && std::isfinite(p.D));
    camera->releaseReference();
}

TEST(CameraTest, ViewLooksAtTheTargetAndFixesDegenerateCases)
{
    FakeSceneManager smgr;
    auto* camera = new CCameraSceneNode(nullptr, &smgr, 1, core::vector3df(1, 2, 3), core::vector3df(1, 2, 13));
    camera->registerForDrawing();
    core::vector3df p(1, 2, 23);
    // The point is 20 ahead of the camera, as 23 - 3 = 20, so in view space it lies on +Z.
    camera->viewMatrix().transformPointInPlace(p);
    EXPECT_TRUE(p.equals(core::vector3df(0, 0, 20), 1e-5f));
    // The inverse and the product are kept with it.
    const core::matrix4* m = camera->viewFrustum()->Matrices;
    EXPECT_TRUE((m[SCameraFrustum::ETS_VIEW] * m[SCameraFrustum::ETS_VIEW_INVERSE]).equals(core::matrix4(), 1e-5f));
    EXPECT_TRUE(m[SCameraFrustum::ETS_VIEW_PROJECTION].equals(camera->projectionMatrix() * camera->viewMatrix()));

    // Target on the camera: it looks along +X.
    camera->setTarget(core::vector3df(1, 2, 3));
    camera->registerForDrawing();
    // Points into the camera's matrix, so the check after the next registration reads the rebuilt
    // values through it. Elements 2, 6 and 10 are the forward axis, 0, 4 and 8 the right axis.
    const f32* v = camera->viewMatrix().M;
    EXPECT_TRUE(core::vector3df(v[2], v[6], v[10]).equals(core::vector3df(1, 0, 0)));
    EXPECT_TRUE(camera->target().equals(core::vector3df(1, 2, 3)));

    // Straight up: the up vector used gets 0.5 on X, the stored one stays.
    camera->setTarget(core::vector3df(1, 12, 3));
    camera->registerForDrawing();
    // Up (0.5, 1, 0) crossed with forward (0, 1, 0) is (0, 0, 0.5), which normalises to +Z. The
    // unchanged up vector would be parallel to forward and give a zero axis.
    EXPECT_TRUE(core::vector3df(v[0], v[4], v[8]).equals(core::vector3df(0, 0, 1), 1e-5f));
    EXPECT_TRUE(camera->upVector().equals(core::vector3df(0, 1, 0)));

    // A fixed view keeps what setViewMatrix stored.
    core::matrix4 fixed;
    // This matrix does not match the camera's position or target, so a rebuild during registration
    // would show.
    fixed.setTranslation(core::vector3df(0, 0, 7));
    camera->setViewMatrixFixed(true);
    camera->setViewMatrix(fixed);
    camera->registerForDrawing();
    EXPECT_TRUE(camera->viewMatrix().equals(fixed));
    camera->releaseReference();
}

struct BindingCase
{
    bool bound;
    core::vector3df target;
    core::vector3df rotation;  // expected after setTarget
};

class CameraBindingTest : public ::testing::TestWithParam<BindingCase>
{
};

TEST_P(CameraBindingTest, SetTargetTurnsOnlyABoundCamera)
{
    const BindingCase& c = GetParam();
    FakeSceneManager smgr;
    // Starts out looking along +Z, which is rotation zero, so the unbound case can expect zeros.
    auto* camera = new CCameraSceneNode(nullptr, &smgr, 1, core::vector3df(5, 0, 5), core::vector3df(5, 0, 6));
    camera->setTargetRotationBinding(c.bound);
    RecordingNotifier notifier;
    camera->setTarget(c.target, &notifier);
    EXPECT_TRUE(camera->rotation().equals(c.rotation, 1e-4f))
        << camera->rotation().X << " " << camera->rotation().Y << " " << camera->rotation().Z;
    // One notification even when the rotation changes too; the assert also guards the indexing
    // below.
    ASSERT_EQ(1u, notifier.log.size());
    EXPECT_EQ(0u, notifier.log[0].find("vector3 "));  // the target member
    camera->releaseReference();
}

// The angles follow from target minus position: (0, 0, -10) is a yaw of 180, (10, 0, 0) a yaw of
// 90, and (0, 10, 0) a pitch of -90 written as 270.
INSTANTIATE_TEST_SUITE_P(Targets, CameraBindingTest,
                         ::testing::Values(BindingCase{true, {5, 0, -5}, {0, 180, 0}},
                                           BindingCase{true, {15, 0, 5}, {0, 90, 0}},
                                           BindingCase{true, {5, 10, 5}, {270, 0, 0}},
                                           BindingCase{true, {5, 0, 9}, {0, 0, 0}},
                                           BindingCase{false, {5, 0, -5}, {0, 0, 0}}));

TEST(CameraTest, RawRotationMovesABoundTargetAndTheNotifyingSetterDoesNot)
{
    FakeSceneManager smgr;
    auto* camera = new CCameraSceneNode(nullptr, &smgr, 1, core::vector3df(5, 0, 5), core::vector3df(5, 0, 50));
    camera->setRotationRaw(core::vector3df(0, 90, 0));  // not bound yet
    EXPECT_TRUE(camera->target().equals(core::vector3df(5, 0, 50)));
    camera->setTargetRotationBinding(true);
    camera->setRotationRaw(core::vector3df(0, 90, 0));
    // The target lands one unit ahead: (5, 0, 5) + (1, 0, 0). The earlier distance of 45 is not
    // kept.
    EXPECT_TRUE(camera->target().equals(core::vector3df(6, 0, 5), 1e-5f));
    camera->setRotation(core::vector3df(0, 180, 0));
    // The notifying setter stores the new rotation but leaves the target, even on a bound camera.
    EXPECT_TRUE(camera->target().equals(core::vector3df(6, 0, 5), 1e-5f));
    EXPECT_TRUE(camera->rotation().equals(core::vector3df(0, 180, 0)));
    camera->releaseReference();
}

TEST(CameraTest, OnlyTheActiveCameraRegistersAndDrawHandsTheDriverItsMatrices)
{
    SizedDriver* driver = new SizedDriver({640, 480});
    FakeSceneManager smgr(driver);
    auto* active = new CCameraSceneNode(smgr.rootNode(), &smgr, 1);
    auto* idle = new CCameraSceneNode(smgr.rootNode(), &smgr, 2, core::vector3df(0, 0, 0), core::vector3df(1, 0, 0));
    smgr.setActiveCamera(active);
    active->setVisible(false);  // stops only the children
    active->registerForDrawing();
    idle->registerForDrawing();
    // An assert, because the next lines index the first registration.
    ASSERT_EQ(1u, smgr.Registrations.size());
    EXPECT_EQ(active, smgr.Registrations[0].Node);
    EXPECT_EQ(ESNRP_CAMERA, smgr.Registrations[0].Pass);
    // The idle camera built its view all the same.
    core::vector3df ahead(5, 0, 0);
    idle->viewMatrix().transformPointInPlace(ahead);
    EXPECT_TRUE(ahead.equals(core::vector3df(0, 0, 5), 1e-5f));

    active->draw();
    // The total also shows that registering set no matrix on the driver.
    EXPECT_EQ(2, driver->MatrixSets);
    EXPECT_TRUE(driver->View.equals(active->viewMatrix()));
    EXPECT_TRUE(driver->Projection.equals(active->projectionMatrix()));
    active->releaseReference();
    idle->releaseReference();
    smgr.setActiveCamera(nullptr);
    driver->releaseReference();
}

TEST(CameraTest, InputGoesToTheAnimatorsThatAskUntilOneTakesIt)
{
    FakeSceneManager smgr;
    auto* camera = new CCameraSceneNode(nullptr, &smgr, 1);
    RecordingAnimator* deaf = new RecordingAnimator(1);
    RecordingAnimator* passes = new RecordingAnimator(2);
    passes->WantsEvents = true;
    RecordingAnimator* takes = new RecordingAnimator(3);
    takes->WantsEvents = true;
    takes->Consumes = true;
    RecordingAnimator* late = new RecordingAnimator(4);
    late->WantsEvents = true;
    // The order of adding is the order in which events are offered, so late must come after takes
    // to show that delivery stops.
    for (RecordingAnimator* a : {deaf, passes, takes, late}) {
        camera->addAnimator(a);
        // The camera's own reference keeps the animator alive from here, so the counters may be
        // read until the camera is released.
        a->releaseReference();
    }
    SEngineEvent event{};
    EXPECT_TRUE(camera->handleEvent(event));
    EXPECT_EQ(0, deaf->EventsSeen);
    EXPECT_EQ(1, passes->EventsSeen);
    EXPECT_EQ(1, takes->EventsSeen);
    EXPECT_EQ(0, late->EventsSeen);

    camera->setReceivesInput(false);
    EXPECT_FALSE(camera->receivesInput());
    EXPECT_FALSE(camera->handleEvent(event));
    // Still 1 from the first event: with input off, no animator is asked.
    EXPECT_EQ(1, passes->EventsSeen);
    camera->releaseReference();
}

} // namespace
} // namespace ulx::scene
