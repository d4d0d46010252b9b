// Device creation puts the built-in mesh loaders in the mesh-file hook
// before it makes its scene manager, unless a program or test installed a
// hook of its own.

#include "DeviceTestSupport.h"

#include "foundation/io/IReadFile.h"
#include "scene/IAnimatedMesh.h"
#include "scene/ISceneManager.h"
#include "scene/SceneCreatorHooks.h"
#include "scene/loaders/CMeshFileCreator.h"
#include "tests/scene/loaders/Md2FileBuilder.h"

namespace ulx::testing {
namespace {

class DeviceMeshLoadersTest : public HeadlessDeviceTest
{
};

TEST_F(DeviceMeshLoadersTest, TheDevicesSceneManagerLoadsMD2UnlessAHookIsInstalled)
{
    const std::vector<u8> bytes = test::md2::write(test::md2::grid(1, 1));
    scene::IMeshFileCreator* before = scene::setMeshFileCreator(nullptr);
    ASSERT_FALSE(scene::meshFileCreatorInstalled());
    ASSERT_NE(makeDevice(EDT_NULL), nullptr);
    EXPECT_NE(dynamic_cast<scene::CMeshFileCreator*>(scene::meshFileCreator()), nullptr);
    io::IReadFile* file = io::makeMemoryReadFile(bytes.data(), s32(bytes.size()), "x.md2", false);
    scene::IAnimatedMesh* mesh = device->sceneManager()->meshFromFile(file);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->meshType(), scene::EAMT_MD2);
    file->releaseReference();
    device->releaseReference();
    device = nullptr;

    // A program's or test's own hook is kept, and registers nothing here.
    scene::IMeshFileCreator own;
    scene::setMeshFileCreator(&own);
    ASSERT_NE(makeDevice(EDT_NULL), nullptr);
    EXPECT_EQ(scene::meshFileCreator(), &own);
    file = io::makeMemoryReadFile(bytes.data(), s32(bytes.size()), "y.md2", false);
    EXPECT_EQ(device->sceneManager()->meshFromFile(file), nullptr);
    file->releaseReference();
    scene::setMeshFileCreator(before);
}

} // namespace
} // namespace ulx::testing
