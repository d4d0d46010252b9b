// The VR head-set support on the OpenGL driver under SDL's offscreen
// display, with the simulated head-set.

#include "foundation/device/OstriluxDevice.h"
#include "platform/dialogs/IMessageBoxes.h"
#include "platform/vr/sim/SimulatedHeadset.h"
#include "platform/window/IWindowSystem.h"
#include "player/nodes/CKestoCameraSceneNode.h"
#include "player/nodes/CKestoMeshSceneNode.h"
#include "player/vr/CHeadsetSupport.h"
#include "foundation/io/IAttributes.h"
#include "scene/CMeshBuffer.h"
#include "scene/ISceneNodeAnimator.h"
#include "scene/device/ICursorControl.h"
#include "scene/ISceneManager.h"
#include "scene/SMesh.h"
#include "scene/device/CUlxDeviceWin32.h"
#include "tests/support/FakeSceneNode.h"
#include "tests/support/KestoNodeTestKit.h"
#include "tests/support/PixelTestKit.h"
#include "video/IImage.h"
#include "video/ITexture.h"
#include "video/IVideoDriver.h"
#include "player/CPlayer.h"
#include "tests/player/vr/gl/TrackingGLDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <cmath>
#include <cstdlib>
#include <vector>

using namespace ulx;
using namespace ulx::test;
namespace sim = ulx::vr::sim;

namespace {

// Continue for every box, noting the texts.
class NotingBoxes : public os::IMessageBoxes
{
public:
    NotingBoxes() : previous(os::setMessageBoxes(this)) {}
    ~NotingBoxes() override { os::setMessageBoxes(previous); }
    os::EMessageBoxAnswer showMessageBox(const char*, const char* text, os::EMessageBoxButtons,
                                         os::EMessageBoxIcon) override
    {
        texts.push_back(text ? text : "");
        return os::EMBA_CONTINUE;
    }
    std::vector<std::string> texts;

private:
    os::IMessageBoxes* previous;
};

// The active camera 12 units in front of the origin, looking at it; the
// manager holds the only reference.
void addFrontCamera(scene::ISceneManager* manager)
{
    auto* camera = new CKestoCameraSceneNode(nullptr, manager->rootNode(), manager, -1, core::vector3df(0, 0, -12),
                                             core::vector3df(0, 0, 0));
    manager->setActiveCamera(camera);
    camera->releaseReference();
}

// A square of four corner colours facing -z, unlit.
void addColouredQuad(scene::ISceneManager* manager)
{
    auto* buffer = new scene::CMeshBuffer<video::S3DVertex>();
    buffer->Material.Lighting = false;
    buffer->Material.BackfaceCulling = false;
    const f32 corners[4][2] = {{-6, -6}, {-6, 6}, {6, 6}, {6, -6}};
    const u32 colours[4] = {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffff00};
    for (int i = 0; i < 4; ++i)
        buffer->Vertices.append(
            video::S3DVertex(corners[i][0], corners[i][1], 0, 0, 0, -1, video::SColor(colours[i]), 0, 0));
    for (const u16 i : {0, 1, 2, 0, 2, 3})
        buffer->Indices.append(i);
    buffer->recalculateBoundingBox();
    auto* mesh = new scene::SMesh();
    mesh->addMeshBuffer(buffer);
    buffer->releaseReference();
    mesh->recalculateBoundingBox();
    auto* node = new CKestoMeshSceneNode(nullptr, mesh, manager->rootNode(), manager, -1, core::vector3df(0, 0, 0));
    mesh->releaseReference();
    node->releaseReference();
}

struct SHeadsetDevice
{
    TrackingGLDriverInstalled tracking;
    OstriluxDevice* device = nullptr;
    CHeadsetSupport* support = nullptr;
    TrackingGLDriver* driver = nullptr;

    explicit SHeadsetDevice(const std::function<void(sim::SConfig&)>& configure = nullptr)
    {
        sim::SConfig c;
        c.resolution = {128, 80};
        c.textureSize[0] = c.textureSize[1] = {64, 80};
        c.windowsPos = {40, 30};
        if (configure)
            configure(c);
        sim::install(c);
        support = new CHeadsetSupport();
        if (!support->detect())
            return;
        SDeviceCreationRecord record;
        record.colourBits = 32;
        record.depthBits = 24;
        support->adjustCreationRecord(record);
        device = createWin32DeviceFromParameters(record);
        if (device)
            driver = dynamic_cast<TrackingGLDriver*>(device->videoDriver());
    }
    ~SHeadsetDevice()
    {
        // The support goes first, as in the player: it holds a reference to
        // a texture of the driver.
        if (support)
            support->releaseReference();
        if (device)
            device->releaseReference();
        sim::remove();
    }
};

TEST(HeadsetGL, PrepareMovesAttachesAndMakesTheTargetAndMaterial)
{
    if (!std::getenv("SDL_VIDEODRIVER"))
        GTEST_SKIP() << "SDL_VIDEODRIVER is not set";
    SHeadsetDevice set;
    if (!set.device)
        GTEST_SKIP() << "no OpenGL device here";
    ASSERT_TRUE(set.support->prepare(set.device));
    video::IVideoDriver* driver = set.device->videoDriver();
    auto* window = static_cast<WindowHandle>(driver->platformHandles().Window);
    ASSERT_NE(window, nullptr);
    core::recti outer;
    ASSERT_TRUE(os::windowSystem().windowRect(window, outer));
    EXPECT_EQ(outer.UpperLeftCorner, core::position2di(40, 30));
    ASSERT_EQ(sim::record().attachedWindows.size(), 1u);
    EXPECT_EQ(sim::record().attachedWindows[0], static_cast<void*>(window));
    EXPECT_EQ(set.support->renderTargetWidth(), 128);
    EXPECT_EQ(set.support->renderTargetHeight(), 80);
    ASSERT_NE(set.support->renderTarget(), nullptr);
    EXPECT_EQ(set.support->renderTarget()->size(), core::size2du(128, 80));
    ASSERT_EQ(sim::record().enabledCaps.size(), 1u);
    EXPECT_EQ(sim::record().enabledCaps[0], 0x280u);
    ASSERT_EQ(sim::record().trackingConfigs.size(), 1u);
    EXPECT_EQ(sim::record().trackingConfigs[0].first, 0x30u);
    EXPECT_EQ(sim::record().trackingConfigs[0].second, 0u);
    EXPECT_GE(static_cast<s32>(set.support->distortionMaterial().Type), 26);
    EXPECT_EQ(set.support->distortionMaterial().layerTexture(0), set.support->renderTarget());
}

TEST(HeadsetGL, PrepareFailsWithoutRenderToTextureOrGLSL)
{
    if (!std::getenv("SDL_VIDEODRIVER"))
        GTEST_SKIP() << "SDL_VIDEODRIVER is not set";
    // Feature 0: render to texture; 18: the GLSL shaders.
    for (const s32 feature : {0, 18}) {
        SCOPED_TRACE(feature);
        SHeadsetDevice set;
        if (!set.device)
            GTEST_SKIP() << "no OpenGL device here";
        set.device->videoDriver()->setFeatureDisabled(feature, true);
        EXPECT_FALSE(set.support->prepare(set.device));
    }
}

// With the identity warp the distorted picture is the render target's two
// halves side by side: the same as the undistorted blit F11 switches to.
TEST(HeadsetGL, IdentityWarpFrameEqualsTheUndistortedTarget)
{
    if (!std::getenv("SDL_VIDEODRIVER"))
        GTEST_SKIP() << "SDL_VIDEODRIVER is not set";
    ProgramNodeKindsInstalled kinds;
    SHeadsetDevice set;
    if (!set.device)
        GTEST_SKIP() << "no OpenGL device here";
    ASSERT_TRUE(set.support->prepare(set.device));
    scene::ISceneManager* manager = set.device->sceneManager();
    addFrontCamera(manager);
    addColouredQuad(manager);
    video::IVideoDriver* driver = set.device->videoDriver();

    video::IImage* shot = nullptr;
    auto frame = [&]() {
        driver->beginFrame(true, true, video::SColor(0xff000000), nullptr, nullptr);
        set.support->drawFrame(manager);
        video::IImage* image = driver->captureScreen();
        driver->endFrame();
        std::vector<u32> pixels;
        if (image) {
            for (u32 y = 0; y < image->size().Height; ++y)
                for (u32 x = 0; x < image->size().Width; ++x)
                    pixels.push_back(image->getPixel(x, y).color);
            if (!shot)
                shot = image;
            else
                image->releaseReference();
        }
        return pixels;
    };
    const std::vector<u32> distorted = frame();
    // The distorted frame against its golden picture: within 24 of 255 per
    // channel but for 1% of the pixels, which another llvmpipe build may
    // round to the other side of an edge.
    ASSERT_NE(shot, nullptr);
    const std::string golden = std::string(ULX_SOURCE_DIR) + "/tests/golden/vr/identity_frame.png";
    if (std::getenv("ULX_UPDATE_GOLDEN")) {
        EXPECT_TRUE(driver->saveImage(shot, golden.c_str(), 0));
    }
    video::IImage* reference = driver->loadImage(golden.c_str());
    EXPECT_NE(reference, nullptr) << golden;
    if (reference) {
        pixeltest::Tolerance tolerance;
        tolerance.maxChannel = 24;
        tolerance.maxPixelsOff = 128 * 80 / 100;
        tolerance.maxMean = 255.0;
        tolerance.compareAlpha = false;
        EXPECT_TRUE(pixeltest::imagesMatch("vr_identity_frame", shot, reference, tolerance));
        reference->releaseReference();
    }
    shot->releaseReference();
    set.support->toggleDistortion();
    const std::vector<u32> plain = frame();
    ASSERT_EQ(distorted.size(), 128u * 80u);
    ASSERT_EQ(plain.size(), distorted.size());
    // Sampling a mesh and blitting a picture may round a pixel's centre
    // apart by up to a pixel at colour edges: a pixel matches when one of
    // its neighbours in the blit is within the tolerance.
    const auto close = [](video::SColor a, video::SColor b) {
        return std::abs(int(a.red()) - int(b.red())) <= 24 && std::abs(int(a.green()) - int(b.green())) <= 24 &&
               std::abs(int(a.blue()) - int(b.blue())) <= 24;
    };
    u32 off = 0, coloured = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 128; ++x) {
            const video::SColor a(distorted[size_t(y * 128 + x)]);
            bool matched = false;
            for (int dy = -1; dy <= 1 && !matched; ++dy)
                for (int dx = -1; dx <= 1 && !matched; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx >= 0 && nx < 128 && ny >= 0 && ny < 80)
                        matched = close(a, video::SColor(plain[size_t(ny * 128 + nx)]));
                }
            off += !matched;
            if (!matched && std::getenv("VR_DEBUG"))
                std::printf("%d,%d %08x\n", x, y, a.color);
            coloured += (plain[size_t(y * 128 + x)] & 0xffffff) != 0;
        }
    EXPECT_GT(coloured, 1000u) << "the quad shows in both eyes";
    EXPECT_EQ(off, 0u) << "pixels off beyond the tolerance";
    EXPECT_EQ(sim::record().framesBegun, 2u);
    EXPECT_EQ(sim::record().framesEnded, 2u);
    EXPECT_EQ(sim::record().liveMeshes, 0);
}

// A first-person behaviour (type 104) seen only through its attributes.
class FakeFirstPerson : public scene::ISceneNodeAnimator
{
public:
    bool lookOnlyWhenMouseDown = false;
    f32 rotateSpeed = 100;
    void animateNode(scene::ISceneNode*, u32) override {}
    scene::ISceneNodeAnimator* clone(scene::ISceneNode*, scene::ISceneManager*, void*) override { return nullptr; }
    s32 typeId() const override { return 104; }
    bool handleEvent(const SEngineEvent&) override { return false; }
    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const override
    {
        out->appendBool("LookOnlyWhenMouseDown", lookOnlyWhenMouseDown);
        out->appendFloat("RotateSpeed", rotateSpeed);
    }
    void readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*) override
    {
        lookOnlyWhenMouseDown = in->fetchBool("LookOnlyWhenMouseDown");
        rotateSpeed = in->fetchFloat("RotateSpeed");
    }
};

TEST(HeadsetGL, MouseTurnsTheViewYawAndTheCameraChangeResetsIt)
{
    if (!std::getenv("SDL_VIDEODRIVER"))
        GTEST_SKIP() << "SDL_VIDEODRIVER is not set";
    ProgramNodeKindsInstalled kinds;
    SHeadsetDevice set;
    if (!set.device)
        GTEST_SKIP() << "no OpenGL device here";
    ASSERT_TRUE(set.support->prepare(set.device));
    if (!set.device->isWindowActive())
        GTEST_SKIP() << "the window is not active here";
    scene::ISceneManager* manager = set.device->sceneManager();
    auto* camera = new CKestoCameraSceneNode(nullptr, manager->rootNode(), manager, -1, core::vector3df(0, 0, 0),
                                             core::vector3df(0, 0, 10));
    manager->setActiveCamera(camera);
    auto* behaviour = new FakeFirstPerson();
    camera->addAnimator(behaviour);
    video::IVideoDriver* driver = set.device->videoDriver();
    gui::ICursorControl* cursor = set.device->cursorControl();
    auto frame = [&]() {
        driver->beginFrame(true, true, video::SColor(0xff000000), nullptr, nullptr);
        set.support->drawFrame(manager);
        driver->endFrame();
    };
    // Angles compared as directions: -pi and pi are one yaw.
    const auto sameYaw = [](f32 a, f32 b) { return std::fabs(std::sin(a - b)) < 1e-4f && std::cos(a - b) > 0; };
    // Where the cursor control puts (0.5, 0.5) back, read as it reads it.
    cursor->setRelativePosition(0.5f, 0.5f);
    const core::vector2df home = cursor->relativePosition();
    cursor->setRelativePosition(0.1f, 0.9f);
    frame(); // the first frame of a camera takes its look direction
    EXPECT_TRUE(sameYaw(set.support->viewYaw(), 3.14159265f)) << set.support->viewYaw();
    EXPECT_FALSE(cursor->isVisible());
    EXPECT_EQ(behaviour->rotateSpeed, 0.f);
    const core::vector2df centre = cursor->relativePosition();
    EXPECT_NEAR(centre.X, home.X, 1e-4f);
    EXPECT_NEAR(centre.Y, home.Y, 1e-4f);

    cursor->setRelativePosition(0.75f, 0.5f);
    const f32 r = cursor->relativePosition().X;
    const f32 before = set.support->viewYaw();
    frame();
    EXPECT_NE(r, home.X);
    EXPECT_NEAR(set.support->viewYaw(), before - (0.5f - r) * 3.f, 1e-4f);
    EXPECT_NEAR(cursor->relativePosition().X, home.X, 1e-4f);

    // A new camera looking along +x: the yaw follows its look direction.
    auto* other = new CKestoCameraSceneNode(nullptr, manager->rootNode(), manager, -1, core::vector3df(0, 0, 0),
                                            core::vector3df(10, 0, 0));
    manager->setActiveCamera(other);
    frame();
    EXPECT_TRUE(sameYaw(set.support->viewYaw(), std::atan2(-10.f, 0.f))) << set.support->viewYaw();
    other->releaseReference();
    behaviour->releaseReference();
    camera->releaseReference();
}

// A camera that notes whether its view is fixed from outside.
class FlagCamera : public CKestoCameraSceneNode
{
public:
    using CKestoCameraSceneNode::CKestoCameraSceneNode;
    void setViewMatrixFixed(bool fixed) override
    {
        viewFixed = fixed;
        CKestoCameraSceneNode::setViewMatrixFixed(fixed);
    }
    bool viewFixed = false;
};

// Notes, at each draw, the viewport, whether the camera showed, whether its
// view was fixed and the view the driver draws with; logs "draw" into the
// tracking driver's log.
class EyeProbe : public scene::FakeSceneNode
{
public:
    using FakeSceneNode::FakeSceneNode;
    void registerForDrawing() override
    {
        if (isVisible())
            SceneManager->registerNodeForPass(this, scene::ESNRP_SOLID);
        FakeSceneNode::registerForDrawing();
    }
    void draw() override
    {
        FakeSceneNode::draw();
        video::IVideoDriver* driver = SceneManager->videoDriver();
        viewports.push_back(driver->viewport());
        cameraShown.push_back(SceneManager->activeCamera()->isVisible());
        auto* flagged = dynamic_cast<FlagCamera*>(SceneManager->activeCamera());
        viewFixed.push_back(flagged && flagged->viewFixed);
        views.push_back(driver->matrix(video::ETS_VIEW));
        if (auto* tracking = dynamic_cast<TrackingGLDriver*>(driver))
            tracking->log.push_back("draw");
    }
    std::vector<core::recti> viewports;
    std::vector<bool> cameraShown;
    std::vector<bool> viewFixed;
    std::vector<core::matrix4> views;
};

// Eyes drawn in the head-set's order (left first here), each into its half of the target,
// with the camera hidden; the camera's matrices come back afterwards.
TEST(HeadsetGL, EachEyeDrawsTheSceneOnceInItsHalf)
{
    if (!std::getenv("SDL_VIDEODRIVER"))
        GTEST_SKIP() << "SDL_VIDEODRIVER is not set";
    ProgramNodeKindsInstalled kinds;
    SHeadsetDevice set;
    if (!set.device)
        GTEST_SKIP() << "no OpenGL device here";
    ASSERT_TRUE(set.support->prepare(set.device));
    scene::ISceneManager* manager = set.device->sceneManager();
    auto* camera = new CKestoCameraSceneNode(nullptr, manager->rootNode(), manager, -1, core::vector3df(0, 0, -12),
                                             core::vector3df(0, 0, 0));
    manager->setActiveCamera(camera);
    auto* probe = new EyeProbe(manager->rootNode(), manager);
    video::IVideoDriver* driver = set.device->videoDriver();
    driver->beginFrame(true, true, video::SColor(0xff000000), nullptr, nullptr);
    const core::matrix4 projection = camera->projectionMatrix();
    set.support->drawFrame(manager);
    driver->endFrame();
    ASSERT_EQ(probe->Draws, 2);
    // The simulated head-set's order: left, then right.
    EXPECT_EQ(probe->viewports[0], core::recti(0, 0, 64, 80));
    EXPECT_EQ(probe->viewports[1], core::recti(64, 0, 128, 80));
    EXPECT_EQ(probe->cameraShown, (std::vector<bool>{false, false}));
    EXPECT_TRUE(camera->isVisible());
    EXPECT_TRUE(camera->projectionMatrix().equals(projection));
    probe->releaseReference();
    camera->releaseReference();
}

// The frame's calls in order, for both eye orders: into the target cleared
// to the background, each eye's viewport and draw with the depth cleared
// before the second, back to the screen, the viewport restored, then each
// eye's mesh drawn once in the same order. Each eye draws with the camera
// hidden and its view fixed from outside, the views half the eye distance
// either side; afterwards the camera's view, position and projection are
// back and its view is its own again.
TEST(HeadsetGL, AFrameDrawsTheEyesInTheirOrderThenEachMeshOnce)
{
    if (!std::getenv("SDL_VIDEODRIVER"))
        GTEST_SKIP() << "SDL_VIDEODRIVER is not set";
    struct Case
    {
        const char* name;
        vr::EEye first, second;
    } cases[] = {{"left first", vr::EYE_LEFT, vr::EYE_RIGHT}, {"right first", vr::EYE_RIGHT, vr::EYE_LEFT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramNodeKindsInstalled kinds;
        SHeadsetDevice set([&](sim::SConfig& config) {
            config.eyeOrder[0] = c.first;
            config.eyeOrder[1] = c.second;
        });
        if (!set.device || !set.driver)
            GTEST_SKIP() << "no OpenGL device here";
        ASSERT_TRUE(set.support->prepare(set.device));
        scene::ISceneManager* manager = set.device->sceneManager();
        auto* camera = new FlagCamera(nullptr, manager->rootNode(), manager, -1, core::vector3df(0, 0, -12),
                                      core::vector3df(0, 0, 0));
        manager->setActiveCamera(camera);
        auto* probe = new EyeProbe(manager->rootNode(), manager);
        TrackingGLDriver* driver = set.driver;
        driver->beginFrame(true, true, video::SColor(0xff000000), nullptr, nullptr);
        // The camera's own view, as a frame of the scene makes it.
        camera->registerForDrawing();
        const core::matrix4 view = camera->viewMatrix();
        const core::matrix4 projection = camera->projectionMatrix();
        const core::vector3df position = camera->position();
        const core::recti screen = driver->viewport();
        driver->log.clear();
        set.support->drawFrame(manager);
        driver->endFrame();

        const std::string eyeViewport[2] = {"viewport 0,0,64,80", "viewport 64,0,128,80"};
        const std::string restored = "viewport " + std::to_string(screen.UpperLeftCorner.X) + "," +
                                     std::to_string(screen.UpperLeftCorner.Y) + "," +
                                     std::to_string(screen.LowerRightCorner.X) + "," +
                                     std::to_string(screen.LowerRightCorner.Y);
        EXPECT_EQ(driver->log, (std::vector<std::string>{"target vrrendertarget clear depth", eyeViewport[c.first],
                                                         "draw", "clear depth", eyeViewport[c.second], "draw",
                                                         "target none clear depth", restored, "mesh", "mesh"}));
        ASSERT_EQ(probe->Draws, 2);
        EXPECT_EQ(probe->cameraShown, (std::vector<bool>{false, false}));
        EXPECT_EQ(probe->viewFixed, (std::vector<bool>{true, true}));
        // Left eye +IPD/2, right eye -IPD/2 on the head view's translation.
        const f32 leftMinusRight = c.first == vr::EYE_LEFT ? probe->views[0][12] - probe->views[1][12]
                                                           : probe->views[1][12] - probe->views[0][12];
        EXPECT_NEAR(leftMinusRight, 0.064f, 1e-5f);
        for (const u32 i : {13u, 14u})
            EXPECT_NEAR(probe->views[0][i], probe->views[1][i], 1e-5f) << i;
        EXPECT_FALSE(probe->views[0].equals(view)) << "the head's view, not the camera's";

        // One draw per eye mesh, in eye order: the left mesh lies left of
        // the display's centre.
        ASSERT_EQ(driver->meshDraws.size(), 2u);
        for (size_t n = 0; n < 2; ++n) {
            const bool left = (n == 0 ? c.first : c.second) == vr::EYE_LEFT;
            EXPECT_EQ(driver->meshDraws[n].vertexCount, u32((sim::GRID_CELLS + 1) * (sim::GRID_CELLS + 1)));
            EXPECT_EQ(driver->meshDraws[n].triangleCount, u32(sim::GRID_CELLS * sim::GRID_CELLS * 2));
            EXPECT_EQ(driver->meshDraws[n].firstX, left ? -1.0f : 0.0f) << n;
        }
        EXPECT_NE(driver->meshDraws[0].vertices, driver->meshDraws[1].vertices);

        EXPECT_TRUE(camera->isVisible());
        EXPECT_FALSE(camera->viewFixed);
        EXPECT_TRUE(camera->viewMatrix().equals(view));
        EXPECT_TRUE(camera->projectionMatrix().equals(projection));
        EXPECT_EQ(camera->position(), position);
        EXPECT_EQ(driver->viewport(), screen);

        // A second frame draws the same meshes again: they are built once.
        driver->meshDraws.clear();
        driver->beginFrame(true, true, video::SColor(0xff000000), nullptr, nullptr);
        set.support->drawFrame(manager);
        driver->endFrame();
        ASSERT_EQ(driver->meshDraws.size(), 2u);
        EXPECT_EQ(sim::record().meshDistortionCaps.size(), 2u);
        probe->releaseReference();
        camera->releaseReference();
    }
}

// After a frame the camera's target is the eye centre plus the head's
// forward direction: straight ahead of the camera with the head still,
// tipped by the head's pitch when it nods; the yaw still follows the
// camera, so the next frame looks the same way.
TEST(HeadsetGL, TheCamerasTargetFollowsTheHead)
{
    if (!std::getenv("SDL_VIDEODRIVER"))
        GTEST_SKIP() << "SDL_VIDEODRIVER is not set";
    ProgramNodeKindsInstalled kinds;
    SHeadsetDevice set;
    if (!set.device)
        GTEST_SKIP() << "no OpenGL device here";
    ASSERT_TRUE(set.support->prepare(set.device));
    scene::ISceneManager* manager = set.device->sceneManager();
    auto* camera = new CKestoCameraSceneNode(nullptr, manager->rootNode(), manager, -1, core::vector3df(0, 0, -12),
                                             core::vector3df(0, 0, 0));
    manager->setActiveCamera(camera);
    video::IVideoDriver* driver = set.device->videoDriver();
    auto frame = [&]() {
        driver->beginFrame(true, true, video::SColor(0xff000000), nullptr, nullptr);
        set.support->drawFrame(manager);
        driver->endFrame();
    };
    const auto expectNear = [](const core::vector3df& a, const core::vector3df& b) {
        EXPECT_NEAR(a.X, b.X, 1e-4f);
        EXPECT_NEAR(a.Y, b.Y, 1e-4f);
        EXPECT_NEAR(a.Z, b.Z, 1e-4f);
    };
    // Looking along +z (yaw pi): the neck (0, 0.15, -0.09) turns to
    // (0, 0.15, 0.09); the eye centre is lowered by 0.15 again.
    const core::vector3df eyeCentre(0, 0, -12 + 0.09f);
    frame();
    expectNear(camera->target(), eyeCentre + core::vector3df(0, 0, 1));
    EXPECT_EQ(camera->position(), core::vector3df(0, 0, -12));
    frame();
    expectNear(camera->target(), eyeCentre + core::vector3df(0, 0, 1));

    // A nod of 0.3 rad about x.
    const f32 half = 0.15f;
    sim::setHeadOrientation(vr::SQuatf{std::sin(half), 0, 0, std::cos(half)});
    frame();
    const core::vector3df nodded = camera->target();
    // The neck is 0.15 up and 0.09 forward of the head's turn, so the
    // target stands 0.15 (up - y) + 1.09 forward of the camera, forward
    // tipped by the nod.
    EXPECT_NEAR(std::fabs(nodded.Y - camera->position().Y - 0.15f * (std::cos(0.3f) - 1)), 1.09f * std::sin(0.3f),
                1e-3f);
    EXPECT_GT(std::fabs(nodded.Y), 0.2f) << "tipped by the nod";
    EXPECT_NEAR(nodded.X, 0.0f, 1e-4f) << "the yaw still follows the camera";
    EXPECT_GT(nodded.Z, camera->position().Z) << "still ahead";
    frame();
    expectNear(camera->target(), nodded);
    camera->releaseReference();
}

// F11 through the player's events: a press leaves the switch alone, a
// release turns the distortion off, and the next frame blits the target
// undistorted instead of drawing the meshes.
TEST(HeadsetGL, AnF11ReleaseThroughThePlayerSwitchesToTheUndistortedBlit)
{
    if (!std::getenv("SDL_VIDEODRIVER"))
        GTEST_SKIP() << "SDL_VIDEODRIVER is not set";
    ProgramNodeKindsInstalled kinds;
    SHeadsetDevice set;
    if (!set.device || !set.driver)
        GTEST_SKIP() << "no OpenGL device here";
    ASSERT_TRUE(set.support->prepare(set.device));
    scene::ISceneManager* manager = set.device->sceneManager();
    addFrontCamera(manager);
    auto frameLog = [&]() {
        set.driver->log.clear();
        set.driver->beginFrame(true, true, video::SColor(0xff000000), nullptr, nullptr);
        set.support->drawFrame(manager);
        set.driver->endFrame();
        std::vector<std::string> last;
        for (const std::string& call : set.driver->log)
            if (call == "mesh" || call == "blit")
                last.push_back(call);
        return last;
    };
    EXPECT_EQ(frameLog(), (std::vector<std::string>{"mesh", "mesh"}));

    CPlayer player;
    player.vrEnabled = true;
    player.vrSupport = set.support;
    SEngineEvent f11{};
    f11.kind = EEK_KEY;
    f11.key.keyCode = 122; // F11
    f11.key.pressed = true;
    player.handleEvent(f11);
    EXPECT_TRUE(set.support->distortionOn()) << "a press does nothing";
    EXPECT_EQ(frameLog(), (std::vector<std::string>{"mesh", "mesh"}));
    f11.key.pressed = false;
    player.handleEvent(f11);
    EXPECT_FALSE(set.support->distortionOn());
    EXPECT_EQ(frameLog(), (std::vector<std::string>{"blit"}));
    player.handleEvent(f11);
    EXPECT_EQ(frameLog(), (std::vector<std::string>{"mesh", "mesh"}));
    // The support is the fixture's.
    player.vrSupport = nullptr;
}

// The support's references on the driver's objects: its own on the render
// target and the material layer's, both taken in prepare, kept level by
// every frame putting the target back into the layer, and both given back
// at its destruction; the shader's renderer is the driver's alone. The
// driver's hold keeps the target readable after the support is gone.
TEST(HeadsetGL, TheSupportGivesBackEveryReferenceItTookOnTheDriver)
{
    if (!std::getenv("SDL_VIDEODRIVER"))
        GTEST_SKIP() << "SDL_VIDEODRIVER is not set";
    ProgramNodeKindsInstalled kinds;
    SHeadsetDevice set;
    if (!set.device || !set.driver)
        GTEST_SKIP() << "no OpenGL device here";
    TrackingGLDriver* driver = set.driver;
    const u32 textures = driver->textureCount();
    const u32 renderers = driver->materialRendererCount();
    ASSERT_TRUE(set.support->prepare(set.device));
    ASSERT_EQ(driver->heldTargets.size(), 1u);
    video::ITexture* target = driver->heldTargets[0];
    EXPECT_EQ(target, set.support->renderTarget());
    EXPECT_EQ(driver->textureCount(), textures + 1);
    EXPECT_EQ(driver->materialRendererCount(), renderers + 1);
    const s32 type = static_cast<s32>(set.support->distortionMaterial().Type);
    video::IMaterialRenderer* renderer = driver->materialRendererAt(static_cast<u32>(type));
    ASSERT_NE(renderer, nullptr);
    const s32 rendererCount = renderer->getReferenceCount();
    // The cache, the support, the material layer and the tracking hold.
    EXPECT_EQ(target->getReferenceCount(), 4);

    scene::ISceneManager* manager = set.device->sceneManager();
    addFrontCamera(manager);
    auto frame = [&]() {
        driver->beginFrame(true, true, video::SColor(0xff000000), nullptr, nullptr);
        set.support->drawFrame(manager);
        driver->endFrame();
    };
    // The driver's own copy of the material it draws with holds the target
    // too while it is current: the count settles after the first frame.
    frame();
    const s32 settled = target->getReferenceCount();
    EXPECT_LE(settled, 6);
    frame();
    frame();
    EXPECT_EQ(target->getReferenceCount(), settled) << "frames keep the counts level";
    set.support->toggleDistortion();
    frame();
    set.support->toggleDistortion();
    frame();
    EXPECT_EQ(target->getReferenceCount(), settled);
    EXPECT_EQ(renderer->getReferenceCount(), rendererCount);

    set.support->releaseReference();
    set.support = nullptr;
    EXPECT_EQ(target->getReferenceCount(), settled - 2) << "its own and its material's, each given back once";
    EXPECT_EQ(renderer->getReferenceCount(), rendererCount);
    EXPECT_EQ(driver->textureCount(), textures + 1) << "the cache keeps its target";
    // Another material, drawn, lets the driver's copies of the old one go.
    driver->beginFrame(true, true, video::SColor(0xff000000), nullptr, nullptr);
    driver->setCurrentMaterial(video::SMaterial());
    driver->drawLine3D(core::vector3df(0, 0, 0), core::vector3df(1, 1, 1), video::SColor(0xffffffff));
    driver->endFrame();
    EXPECT_EQ(target->getReferenceCount(), 2) << "the cache and the tracking hold";
    driver->releaseTexture(target);
    EXPECT_EQ(target->getReferenceCount(), 1);
    EXPECT_EQ(driver->textureCount(), textures);
    EXPECT_EQ(sim::record().liveMeshes, 0);
    EXPECT_EQ(sim::record().liveHeadsets, 0);
}

// A small green quad straight ahead of the left eye and high up, under the
// known radial warp: where its centre lands on the screen is where a CPU
// evaluation of the vertex stage puts it. Each eye's output pixel samples
// the target at the texture coordinates its mesh triangle interpolates from
// its corners' green tangents (identity time-warp), scaled and offset by
// the kit's render scale and offset; v then flipped, which in picture rows
// reads top-down.
TEST(HeadsetGL, AKnownWarpPutsAMarkWhereTheVertexStageSays)
{
    if (!std::getenv("SDL_VIDEODRIVER"))
        GTEST_SKIP() << "SDL_VIDEODRIVER is not set";
    ProgramNodeKindsInstalled kinds;
    SHeadsetDevice set([](sim::SConfig& config) { config.warp = sim::EWarp::RADIAL; });
    if (!set.device)
        GTEST_SKIP() << "no OpenGL device here";
    ASSERT_TRUE(set.support->prepare(set.device));
    scene::ISceneManager* manager = set.device->sceneManager();
    addFrontCamera(manager);
    {
        auto* buffer = new scene::CMeshBuffer<video::S3DVertex>();
        buffer->Material.Lighting = false;
        buffer->Material.BackfaceCulling = false;
        const f32 corners[4][2] = {{-0.8f, 8.6f}, {-0.8f, 9.8f}, {0.8f, 9.8f}, {0.8f, 8.6f}};
        for (const auto& c : corners)
            buffer->Vertices.append(video::S3DVertex(c[0], c[1], 0, 0, 0, -1, video::SColor(0xff00ff00), 0, 0));
        for (const u16 i : {0, 1, 2, 0, 2, 3})
            buffer->Indices.append(i);
        buffer->recalculateBoundingBox();
        auto* mesh = new scene::SMesh();
        mesh->addMeshBuffer(buffer);
        buffer->releaseReference();
        mesh->recalculateBoundingBox();
        auto* node = new CKestoMeshSceneNode(nullptr, mesh, manager->rootNode(), manager, -1, core::vector3df(0, 0, 0));
        mesh->releaseReference();
        node->releaseReference();
    }
    video::IVideoDriver* driver = set.device->videoDriver();
    // The centre of the left half's green, weighted by how far it stands
    // out, in pixels (x right, y down, pixel centres at .5), or (-1, -1)
    // without any.
    auto greenCentre = [&]() {
        driver->beginFrame(true, true, video::SColor(0xff000000), nullptr, nullptr);
        set.support->drawFrame(manager);
        video::IImage* image = driver->captureScreen();
        driver->endFrame();
        f64 sum = 0, sx = 0, sy = 0;
        if (image) {
            for (u32 y = 0; y < image->size().Height; ++y)
                for (u32 x = 0; x < 64 && x < image->size().Width; ++x) {
                    // Green above the grey of the background.
                    const video::SColor p = image->getPixel(x, y);
                    const int over = int(p.green()) - int(std::max(p.red(), p.blue()));
                    if (over < 32)
                        continue;
                    sum += over;
                    sx += over * (x + 0.5);
                    sy += over * (y + 0.5);
                }
            image->releaseReference();
        }
        return sum > 0 ? core::vector2df(f32(sx / sum), f32(sy / sum)) : core::vector2df(-1, -1);
    };
    // Where the mark is in the target: the undistorted blit shows it 1:1.
    set.support->toggleDistortion();
    const core::vector2df source = greenCentre();
    set.support->toggleDistortion();
    const core::vector2df seen = greenCentre();
    ASSERT_GT(source.X, 0.f) << "the mark is in the left eye's half";
    ASSERT_GT(seen.X, 0.f);

    // The vertex stage on the CPU, over the left eye's mesh from a head-set
    // of the same kit.
    vr::IHmd* hmd = os::openVRKit()->createHmd(0);
    ASSERT_NE(hmd, nullptr);
    const vr::SFovPort fov = hmd->description().defaultEyeFov[vr::EYE_LEFT];
    vr::SDistortionMesh mesh;
    ASSERT_TRUE(hmd->createDistortionMesh(vr::EYE_LEFT, fov, 0, mesh));
    vr::SVector2f scaleOffset[2];
    hmd->renderScaleAndOffset(fov, vr::SSizei{128, 80}, vr::SRecti{0, 0, 64, 80}, scaleOffset);
    const auto uvOf = [&](const vr::SDistortionVertex& v) {
        // Identity rotation: (t, 1) projects back onto itself.
        return core::vector2df((v.tanEyeAnglesG.x * scaleOffset[0].x + scaleOffset[1].x) * 128.f,
                               (v.tanEyeAnglesG.y * scaleOffset[0].y + scaleOffset[1].y) * 80.f);
    };
    const auto screenOf = [](const vr::SDistortionVertex& v) {
        return core::vector2df((v.screenPosNDC.x + 1.f) * 0.5f * 128.f, (1.f - v.screenPosNDC.y) * 0.5f * 80.f);
    };
    // The screen point whose interpolated coordinates are the mark's.
    core::vector2df predicted(-1, -1);
    for (u32 i = 0; i + 2 < mesh.indexCount && predicted.X < 0; i += 3) {
        const vr::SDistortionVertex* v[3] = {&mesh.vertices[mesh.indices[i]], &mesh.vertices[mesh.indices[i + 1]],
                                             &mesh.vertices[mesh.indices[i + 2]]};
        const core::vector2df a = uvOf(*v[0]), b = uvOf(*v[1]), c = uvOf(*v[2]);
        const f32 det = (b.X - a.X) * (c.Y - a.Y) - (c.X - a.X) * (b.Y - a.Y);
        if (std::fabs(det) < 1e-9f)
            continue;
        const f32 wb = ((source.X - a.X) * (c.Y - a.Y) - (c.X - a.X) * (source.Y - a.Y)) / det;
        const f32 wc = ((b.X - a.X) * (source.Y - a.Y) - (source.X - a.X) * (b.Y - a.Y)) / det;
        const f32 wa = 1 - wb - wc;
        if (wa < -1e-5f || wb < -1e-5f || wc < -1e-5f)
            continue;
        predicted = screenOf(*v[0]) * wa + screenOf(*v[1]) * wb + screenOf(*v[2]) * wc;
    }
    hmd->destroyDistortionMesh(mesh);
    hmd->destroy();
    ASSERT_GE(predicted.X, 0.f) << "the mark lies inside the mesh";

    EXPECT_NEAR(seen.X, predicted.X, 0.75f) << "source " << source.X << "," << source.Y;
    EXPECT_NEAR(seen.Y, predicted.Y, 0.75f) << "source " << source.X << "," << source.Y;
    // The warp moved it noticeably: an identity mapping would not pass.
    EXPECT_GT(source.distanceTo(predicted), 2.5f);
}

// The player destroys its VR support outright, before it lets the device go
// (and with it the distortion shader's renderer, which holds the constant
// callback it was given): that release must not reach the support.
TEST(HeadsetGL, ThePlayersEndDestroysTheSupportBeforeTheDriverLetsItsShaderGo)
{
    if (!std::getenv("SDL_VIDEODRIVER"))
        GTEST_SKIP() << "SDL_VIDEODRIVER is not set";
    ProgramNodeKindsInstalled kinds;
    SHeadsetDevice set;
    if (!set.device)
        GTEST_SKIP() << "no OpenGL device here";
    ASSERT_TRUE(set.support->prepare(set.device));
    scene::ISceneManager* manager = set.device->sceneManager();
    addFrontCamera(manager);
    set.device->videoDriver()->beginFrame(true, true, video::SColor(0xff000000), nullptr, nullptr);
    set.support->drawFrame(manager);
    set.device->videoDriver()->endFrame();
    {
        CPlayer player;
        player.vrEnabled = true;
        player.vrSupport = set.support;
        player.device = set.device;
        set.support = nullptr;
        set.device = nullptr;
    }
    EXPECT_EQ(sim::record().liveHeadsets, 0) << "the support went with the player";
    EXPECT_EQ(sim::record().shutdownCalls, 1u);
}

} // namespace
