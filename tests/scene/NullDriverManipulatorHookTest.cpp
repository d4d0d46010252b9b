// The null driver owns a mesh manipulator once the scene library has filled
// the video base's hook.

#include "foundation/io/IFileSystem.h"
#include "scene/IMeshManipulator.h"
#include "scene/SceneVideoHooks.h"
#include "video/CNullDriver.h"
#include "video/VideoCreatorHooks.h"

#include <gtest/gtest.h>

using namespace ulx;

TEST(NullDriverManipulatorHook, DriverOwnsTheManipulatorTheSceneLibraryMakes)
{
    const video::MeshManipulatorCreator previous = video::setMeshManipulatorCreator(nullptr);
    scene::installMeshManipulatorCreator();
    scene::installMeshManipulatorCreator();
    {
        video::IVideoDriver* driver = video::makeNullDriver(nullptr, core::size2du(64, 64));
        scene::IMeshManipulator* manipulator = driver->meshManipulator();
        ASSERT_NE(manipulator, nullptr);
        EXPECT_EQ(manipulator->getReferenceCount(), 1);
        // Each driver has its own.
        video::IVideoDriver* other = video::makeNullDriver(nullptr, core::size2du(64, 64));
        EXPECT_NE(other->meshManipulator(), manipulator);
        other->releaseReference();
        driver->releaseReference();
    }
    video::setMeshManipulatorCreator(previous);
}
