#pragma once
// The mesh-file hook of this engine: the built-in loaders in the scene
// manager's registration order.

#include "scene/SceneCreatorHooks.h"

namespace ulx::scene {

class CMeshFileCreator : public IMeshFileCreator
{
public:
    void appendDefaultLoaders(core::array<IMeshLoader*>& out, ISceneManager* sceneManager,
                              io::IFileSystem* fileSystem, video::IVideoDriver* driver,
                              io::IAttributes* parameters) override;
    IMeshWriter* objWriter(ISceneManager* sceneManager, io::IFileSystem* fileSystem) override;
    IMeshWriter* stlWriter(ISceneManager* sceneManager) override;
    IMeshWriter* colladaWriter(video::IVideoDriver* driver, io::IFileSystem* fileSystem) override;
    IMeshWriter* ulxMeshWriter(video::IVideoDriver* driver, io::IFileSystem* fileSystem) override;
};

// Puts the built-in loaders in the mesh-file hook; scene managers made
// afterwards register them. Main thread only.
void installMeshFileCreator();

} // namespace ulx::scene
