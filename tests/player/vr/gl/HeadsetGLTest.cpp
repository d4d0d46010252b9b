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
#include "video/IImage.h"
#include "video/ITexture.h"
#include "video/IVideoDriver.h"
#include "video/opengl/OpenGLDriverRegistration.h"

#include <gtest/gtest.h>

#include <cstdio>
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
    OpenGLDriverCreator before = nullptr;
    OstriluxDevice* device = nullptr;
    CHeadsetSupport* support = nullptr;

    SHeadsetDevice()
    {
        sim::SConfig c;
        c.resolution = {128, 80};
        c.textureSize[0] = c.textureSize[1] = {64, 80};
        c.windowsPos = {40, 30};
        sim::install(c);
        support = new CHeadsetSupport();
        if (!support->detect())
            return;
        before = video::registerOpenGLDriver();
        SDeviceCreationRecord record;
        record.colourBits = 32;
        record.depthBits = 24;
        support->adjustCreationRecord(record);
        device = createWin32DeviceFromParameters(record);
    }
    ~SHeadsetDevice()
    {
        // The support goes first, as in the player: it holds a reference to
        // a texture of the driver.
        support->releaseReference();
        if (device)
            device->releaseReference();
        if (before)
            setOpenGLDriverCreator(before);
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
    auto* camera = new CKestoCameraSceneNode(nullptr, manager->rootNode(), manager, -1, core::vector3df(0, 0, -12),
                                             core::vector3df(0, 0, 0));
    manager->setActiveCamera(camera);
    camera->releaseReference();
    addColouredQuad(manager);
    video::IVideoDriver* driver = set.device->videoDriver();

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
            image->releaseReference();
        }
        return pixels;
    };
    const std::vector<u32> distorted = frame();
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

// Notes, at each draw, the viewport and whether the camera showed.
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
        viewports.push_back(SceneManager->videoDriver()->viewport());
        cameraShown.push_back(SceneManager->activeCamera()->isVisible());
    }
    std::vector<core::recti> viewports;
    std::vector<bool> cameraShown;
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

} // namespace
