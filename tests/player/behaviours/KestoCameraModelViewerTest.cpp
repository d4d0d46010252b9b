// The model-viewer camera (105): the kept radius, the wheel zoom, the locked
// height, the slide's decay, the pole guard, the drawing aid and the block.

#include "tests/player/behaviours/Behaviours4Kit.h"

#include "foundation/io/CAttributes.h"
#include "player/behaviours/CKestoAnimatorCameraModelViewer.h"
#include "player/behaviours/KestoAnimatorFactory.h"

#include <cmath>

using namespace ulx;
using namespace ulx::test;
using ulx::core::vector3df;
using ulx::scene::CKestoAnimatorCameraModelViewer;

namespace {

// Radians times this give degrees, and degrees divided by it give radians, so 90 / degrees is the
// field of view passed to the camera below.
constexpr f32 degrees = 180.0f / 3.14159265358979f;

// Attaches a model-viewer behaviour to a camera, feeds it settings through an attribute bag and
// then drives it with mouse events and virtual frames. Cursor positions are relative. The tests
// set them on the fake cursor before each press or frame, because the behaviour compares the
// cursor with the position noted at the press.
class ModelViewer : public Behaviours4World
{
protected:
    CKestoAnimatorCameraModelViewer* viewer(scene::ISceneNode* node,
                                            std::initializer_list<std::pair<const char*, f32>> floats = {},
                                            std::initializer_list<std::pair<const char*, bool>> bools = {})
    {
        auto* b = attach(node, new CKestoAnimatorCameraModelViewer(manager, device->Cursor, 300));
        Held<io::CAttributes> in(new io::CAttributes());
        // The bag is first filled with the behaviour's own values, so reading it back changes only
        // the names a test passes and leaves the other settings at their defaults.
        b->writeAttributes(in.get());
        for (const auto& [name, value] : bools)
            in->storeBool(name, value);
        for (const auto& [name, value] : floats)
            in->storeFloat(name, value);
        b->readAttributes(in.get());
        return b;
    }
};

// With no settings given the radius is the default 100. The step keeps the direction from the
// target and changes the distance, so a camera 250 away on -Z lands at z = -100.
TEST_F(ModelViewer, TheFirstStepPutsTheCameraAtTheRadius)
{
    VirtualFrames frames(manager);
    CKestoCameraSceneNode* camera = kcam(vector3df(0, 0, -250), vector3df(0, 0, 0));
    viewer(camera);
    frames.run(1);
    EXPECT_TRUE(camera->position().equals(vector3df(0, 0, -100), 1e-4f));
    EXPECT_EQ(camera->target(), vector3df(0, 0, 0));
    // Inactive and in the editor it still keeps the distance.
    kcam(vector3df(500, 0, 0), vector3df(500, 0, 10));
    manager->parameters()->storeBool("ULX_Editor", true);
    // Now closer than the radius, so the step has to push the camera outwards, where the first one
    // pulled it in.
    camera->setPositionRaw(vector3df(0, 0, -40));
    frames.run(1);
    EXPECT_TRUE(camera->position().equals(vector3df(0, 0, -100), 1e-4f));
}

// Each wheel event only moves the zoom target, by ZoomSpeed. The field of view follows it in later
// frames, by one ZoomSpeed per frame at most. Five events of -1 take 90 down by 5 x 1.6 to 82.
TEST_F(ModelViewer, TheWheelZoomsTowardsItsBoundedTarget)
{
    VirtualFrames frames(manager);
    CKestoCameraSceneNode* camera = kcam(vector3df(0, 0, -100), vector3df(0, 0, 0));
    camera->setFieldOfView(90 / degrees);
    CKestoAnimatorCameraModelViewer* b =
        viewer(camera, {{"MinZoom", 20}, {"MaxZoom", 100}, {"ZoomSpeed", 1.6f}}, {{"AllowZooming", true}});
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(b->handleEvent(mouseEvent(EMK_WHEEL, 0, 0, -1)));
    EXPECT_NEAR(b->zoomTarget(), 82.0f, 1e-4f);
    // The fifth frame reaches the target, and the two extra entries check that the zoom stops
    // there and does not run past it.
    const f32 expected[] = {88.4f, 86.8f, 85.2f, 83.6f, 82.0f, 82.0f, 82.0f};
    for (f32 fov : expected) {
        frames.run(1);
        EXPECT_NEAR(camera->fieldOfView() * degrees, fov, 1e-3f);
    }
    // Bounded at both ends.
    for (int i = 0; i < 100; ++i)
        b->handleEvent(mouseEvent(EMK_WHEEL, 0, 0, 1));
    // 82 + 100 x 1.6 would be 242; MaxZoom stops the target at 100.
    EXPECT_FLOAT_EQ(b->zoomTarget(), 100.0f);
}

// Zooming is off unless it is set. The event then comes back as not handled, and the zoom target
// keeps its initial value.
TEST_F(ModelViewer, AWheelEventWithZoomingOffIsNotConsumed)
{
    CKestoCameraSceneNode* camera = kcam(vector3df(0, 0, -100), vector3df(0, 0, 0));
    CKestoAnimatorCameraModelViewer* b = viewer(camera);
    EXPECT_FALSE(b->handleEvent(mouseEvent(EMK_WHEEL, 0, 0, -3)));
    EXPECT_FLOAT_EQ(b->zoomTarget(), CKestoAnimatorCameraModelViewer::INITIAL_ZOOM_TARGET);
}

TEST_F(ModelViewer, WithoutVerticalMovementTheHeightIsLocked)
{
    VirtualFrames frames(manager);
    CKestoCameraSceneNode* camera = kcam(vector3df(0, 30, -95), vector3df(0, 0, 0));
    CKestoAnimatorCameraModelViewer* b =
        viewer(camera, {}, {{"VerticalMovementAllowed", false}, {"SlideAfterMovementEnd", false}});
    // Until the first step the height holds a marker value; that step replaces it with the
    // camera's Y.
    EXPECT_FLOAT_EQ(b->lockedHeight(), CKestoAnimatorCameraModelViewer::HEIGHT_NOT_TAKEN);
    frames.run(1);
    const f32 height = b->lockedHeight();
    // The camera starts 99.62 from the target. Scaling it to the radius of 100 would raise it to
    // 30.11, so a height of 30 shows that it is taken before the distance is corrected.
    EXPECT_NEAR(height, 30.0f, 1e-4f);
    // Dragging across and down by a hundredth per frame.
    device->Cursor->Relative = core::vector2df(0.5f, 0.5f);
    // The press notes the cursor's position as the start of the drag, so the cursor has to be set
    // before it.
    b->handleEvent(mouseEvent(EMK_LEFT_PRESSED, 0, 0));
    for (int i = 1; i <= 10; ++i) {
        device->Cursor->Relative = core::vector2df(0.5f + 0.01f * f32(i), 0.5f + 0.01f * f32(i));
        frames.run(1);
        EXPECT_NEAR(camera->position().Y, height, 0.01f);
        // With Y held at 30 only X and Z can make up the radius, so the horizontal distance
        // becomes about 95.4.
        EXPECT_NEAR(camera->position().length(), 100.0f, 1e-3f);
    }
    EXPECT_FLOAT_EQ(b->lockedHeight(), height);
    // It did turn round the target.
    EXPECT_GT(std::fabs(camera->position().X), 1.0f);
}

// Dragging stores a velocity, and after the button is released the camera goes on turning with it
// while it fades frame by frame.
TEST_F(ModelViewer, TheSlideDecaysByANinthAndByDtOverItsSpeed)
{
    VirtualFrames frames(manager);
    CKestoCameraSceneNode* camera = kcam(vector3df(0, 0, -100), vector3df(0, 0, 0));
    CKestoAnimatorCameraModelViewer* b = viewer(camera, {{"SlidingSpeed", 500}});
    frames.run(1);
    device->Cursor->Relative = core::vector2df(0.5f, 0.5f);
    b->handleEvent(mouseEvent(EMK_LEFT_PRESSED, 0, 0));
    device->Cursor->Relative = core::vector2df(0.6f, 0.5f);
    frames.run(1, 20);
    // A = (0.5 - 0.6) * -640 * 300 / 50000.
    const f32 a = -0.1f * -640 * 300 / 50000;
    // a is 0.384, so with a sliding speed of 500 the velocity starts at 0.192.
    f32 v = a * 500 / 1000;
    EXPECT_NEAR(b->slideVelocity().X, v, 1e-5f);
    b->handleEvent(mouseEvent(EMK_LEFT_RELEASED, 0, 0));
    vector3df last = camera->position();
    for (int i = 0; i < 5; ++i) {
        frames.run(1, 20);
        // The first frame gives 0.192 x 0.9 - 20 / 500 = 0.1328. The max keeps the constant part
        // from turning the velocity negative, which would slide the camera back.
        v = std::max(v * 0.9f - 20.0f / 500, 0.0f);
        EXPECT_NEAR(b->slideVelocity().X, v, 1e-5f);
        // The stored velocity still turned the camera.
        EXPECT_GT(camera->position().distanceTo(last), 0.0f);
        last = camera->position();
    }
    // Long enough for the slide to run out; one more frame must then leave the camera where it is.
    frames.run(40, 20);
    EXPECT_FLOAT_EQ(b->slideVelocity().X, 0.0f);
    last = camera->position();
    frames.run(1, 20);
    EXPECT_TRUE(camera->position().equals(last, 1e-4f));
}

TEST_F(ModelViewer, VerticalMovementOverThePoleIsRefused)
{
    const struct
    {
        // Both places are about 100 from the target, so the first step hardly moves them. The
        // first is about 3 degrees off the vertical and the second 30 degrees.
        vector3df at;
        bool moves;
    } cases[] = {{{5, 99.87f, 0}, false}, {{50, 86.6f, 0}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.moves);
        VirtualFrames frames(manager);
        CKestoCameraSceneNode* camera = kcam(c.at, vector3df(0, 0, 0));
        // Sliding is off, so only the drag itself can move the camera.
        CKestoAnimatorCameraModelViewer* b = viewer(camera, {{"SlidingSpeed", 0}}, {{"SlideAfterMovementEnd", false}});
        frames.run(1);
        const vector3df before = camera->position();
        b->handleEvent(mouseEvent(EMK_LEFT_PRESSED, 0, 0));
        // Dragging down moves the camera up.
        device->Cursor->Relative = core::vector2df(0, 0.2f);
        // Pressing again makes 0.2 the start of the drag, so the next frame sees a movement of 0.2
        // down.
        b->handleEvent(mouseEvent(EMK_LEFT_PRESSED, 0, 0));
        device->Cursor->Relative = core::vector2df(0, 0.4f);
        frames.run(1, 16);
        EXPECT_EQ(camera->position().distanceTo(before) > 0.5f, c.moves);
        camera->removeFromParent();
    }
}

// The 48 lines are three circles of 16 segments. The target lies off the origin, so circles drawn
// round the origin would fail the distance check.
TEST_F(ModelViewer, TheDrawingAidIsThreeCircles)
{
    CKestoCameraSceneNode* camera = kcam(vector3df(0, 0, -100), vector3df(1, 2, 3));
    CKestoAnimatorCameraModelViewer* b = viewer(camera, {{"Radius", 10}});
    device->Driver->lines3D.clear();
    b->drawAid(device->Driver, camera, video::SColor(0xffff0000));
    ASSERT_EQ(device->Driver->lines3D.size(), 48u);
    // Each line ends at the radius from the target.
    for (const auto& line : device->Driver->lines3D)
        EXPECT_NEAR(line.end.distanceTo(vector3df(1, 2, 3)), 10.0f, 1e-3f);
    // Only for a "kcam".
    auto* other = new scene::FakeSceneNode(manager->rootNode(), manager);
    // The root node keeps the child alive, so the reference from new can go at once.
    other->releaseReference();
    device->Driver->lines3D.clear();
    b->drawAid(device->Driver, other, video::SColor(0xffff0000));
    EXPECT_TRUE(device->Driver->lines3D.empty());
}

// Checks the stored bytes, then reads them back and writes them again. Radius, rotate speed, a
// byte and the flags come first; the sliding speed and the three zoom values follow only when
// their option is on.
TEST_F(ModelViewer, TheBlockWithEveryFlag)
{
    CKestoAnimatorCameraModelViewer b(manager, nullptr, 250);
    Held<io::CAttributes> in(new io::CAttributes());
    b.writeAttributes(in.get());
    in->storeFloat("Radius", 40);
    in->storeBool("VerticalMovementAllowed", false);
    in->storeBool("AllowZooming", true);
    in->storeFloat("SlidingSpeed", 700);
    // The bag was filled while zooming was still off, so the three zoom values are appended to it.
    in->appendFloat("MinZoom", 10);
    in->appendFloat("MaxZoom", 80);
    in->appendFloat("ZoomSpeed", 2);
    b.readAttributes(in.get());
    LittleEndianWriter block;
    block.putFloat(40).putFloat(250).put8(1).putSigned32(7).putFloat(700).putFloat(10).putFloat(80).putFloat(2);
    const std::vector<u8> bytes = behaviourRecordBytes(&b);
    EXPECT_EQ(bytes, record(105, block));
    auto* node = new scene::FakeSceneNode(manager->rootNode(), manager);
    node->releaseReference();
    auto* read = dynamic_cast<CKestoAnimatorCameraModelViewer*>(readBehaviourRecord(bytes, node, manager, device));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(behaviourRecordBytes(read), bytes);

    // Without the optional groups.
    CKestoAnimatorCameraModelViewer plain(manager, nullptr, 300);
    Held<io::CAttributes> p(new io::CAttributes());
    plain.writeAttributes(p.get());
    p->storeBool("SlideAfterMovementEnd", false);
    p->storeBool("LookOnlyWhenMouseDown", false);
    plain.readAttributes(p.get());
    LittleEndianWriter short_;
    // With sliding and zooming both off the block ends after the flags.
    short_.putFloat(100).putFloat(300).put8(0).putSigned32(0);
    EXPECT_EQ(behaviourRecordBytes(&plain), record(105, short_));

    scene::ISceneNodeAnimator* made = scene::createKestoAnimator(105, manager, device->Cursor, nullptr);
    auto* fresh = dynamic_cast<CKestoAnimatorCameraModelViewer*>(made);
    ASSERT_NE(fresh, nullptr);
    EXPECT_FLOAT_EQ(fresh->rotateSpeed(), 300);
    EXPECT_FLOAT_EQ(fresh->radius(), 100);
    EXPECT_TRUE(fresh->lookOnlyWhenMouseDown());
    // fresh points to the same object, so the reference goes only after the last check on it.
    made->releaseReference();
}

} // namespace
