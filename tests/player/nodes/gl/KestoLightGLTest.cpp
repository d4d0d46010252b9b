// The light node on the OpenGL driver under SDL's offscreen display: of two
// lit white quads seen head on, the one beside the light, inside its
// radius, is brighter than the one far outside it.

#include "foundation/device/OstriluxDevice.h"
#include "tests/player/nodes/gl/KestoGLDevice.h"
#include "player/nodes/CKestoCameraSceneNode.h"
#include "player/nodes/CKestoLightSceneNode.h"
#include "player/nodes/CKestoMeshSceneNode.h"
#include "scene/CMeshBuffer.h"
#include "scene/ISceneManager.h"
#include "scene/SMesh.h"
#include "scene/device/CUlxDeviceWin32.h"
#include "tests/support/KestoNodeTestKit.h"
#include "video/IImage.h"
#include "video/IVideoDriver.h"
#include "video/opengl/OpenGLDriverRegistration.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace ulx;
using namespace ulx::test;

namespace {

// A lit white square of 8 x 8 facing -z, centred on the node.
CKestoMeshSceneNode* addLitQuad(scene::ISceneManager* manager, const core::vector3df& at)
{
    auto* buffer = new scene::CMeshBuffer<video::S3DVertex>();
    buffer->Material.Lighting = true;
    buffer->Material.BackfaceCulling = false;
    // The corners run round the square in order, and the index list below depends on that: 0, 1, 2
    // and 0, 2, 3 split it along one diagonal. Changing the order here without changing the
    // indices would fold the quad or leave a gap.
    const f32 corners[4][2] = {{-4, -4}, {-4, 4}, {4, 4}, {4, -4}};
    for (const auto& c : corners)
        buffer->Vertices.append(video::S3DVertex(c[0], c[1], 0, 0, 0, -1, video::SColor(0xffffffff), 0, 0));
    for (const u16 i : {0, 1, 2, 0, 2, 3})
        buffer->Indices.append(i);
    // Bounds are computed from what is already stored, so the buffer's come after its vertices and
    // the mesh's after the buffer is added.
    buffer->recalculateBoundingBox();
    auto* mesh = new scene::SMesh();
    mesh->addMeshBuffer(buffer);
    buffer->releaseReference();
    mesh->recalculateBoundingBox();
    // The returned pointer is borrowed: the reference from new is given up below, and the node
    // stays in the scene under the root node. A caller must not release it again.
    auto* node = new CKestoMeshSceneNode(nullptr, mesh, manager->rootNode(), manager, -1, at);
    mesh->releaseReference();
    node->releaseReference();
    return node;
}

// Adds the three colour channels without weights and ignores alpha, so results run from 0 for
// black to 765 for white.
u32 brightness(video::SColor c)
{
    return c.red() + c.green() + c.blue();
}

// The two quads differ only in x, so the light is what sets them apart. It stands 3 units in front
// of the left quad's centre, inside its radius of 4, while the right quad's nearest edge, at x 4,
// is more than 12 units away.
TEST(KestoLightGL, AQuadInsideTheLightsRadiusIsBrighterThanOneOutsideIt)
{
    if (!std::getenv("SDL_VIDEODRIVER"))
        GTEST_SKIP() << "SDL_VIDEODRIVER is not set";
    ProgramNodeKindsInstalled kinds;
    OpenGLDriverCreator before = nullptr;
    OstriluxDevice* device = createKestoGLDevice(64, 48, before);
    if (!device)
        GTEST_SKIP() << "no OpenGL device here";
    {
        scene::ISceneManager* manager = device->sceneManager();
        auto* camera = new CKestoCameraSceneNode(nullptr, manager->rootNode(), manager, -1,
                                                 core::vector3df(0, 0, -30), core::vector3df(0, 0, 0));
        manager->setActiveCamera(camera);
        camera->releaseReference();
        addLitQuad(manager, core::vector3df(-8, 0, 0));
        addLitQuad(manager, core::vector3df(8, 0, 0));
        auto* light = new CKestoLightSceneNode(nullptr, manager->rootNode(), manager, -1, core::vector3df(-8, 0, -3),
                                               video::SColorf(1, 1, 1, 1), 4);
        light->releaseReference();

        video::IVideoDriver* driver = device->videoDriver();
        // Two frames are drawn, but the capture follows the loop, so only the second is measured.
        for (int frame = 0; frame < 2; ++frame) {
            driver->beginFrame(true, true, video::SColor(0xff000000), nullptr, nullptr);
            manager->drawAll(nullptr, nullptr);
            driver->endFrame();
        }
        video::IImage* image = driver->captureScreen();
        ASSERT_NE(image, nullptr);
        // The quads project around x 21 and x 42 of the 64 pixels.
        const u32 near = brightness(image->getPixel(21, 24));
        const u32 far = brightness(image->getPixel(42, 24));
        // The margin is strict: 300 against 190 passes, 300 against 200 does not. A slight
        // difference in shading is therefore not enough.
        EXPECT_GT(near, far + 100) << near << " against " << far;
        EXPECT_GT(far, 0u) << "the far quad is still lit a little";
        image->releaseReference();
        device->closeDevice();
        device->run();
    }
    // Only the path with a device needs this. When there is none, createKestoGLDevice() has
    // already put the old creator back before the skip.
    setOpenGLDriverCreator(before);
}

} // namespace
