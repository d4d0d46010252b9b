#include "tools/qbxdemo/DemoDocument.h"

#include "foundation/io/IFileSystem.h"
#include "player/CKestoScene.h"
#include "scene/CSceneManager.h"
#include "tools/kestodoc/KestoDocumentBuilder.h"
#include "video/CNullDriver.h"

namespace ulx::demo {

std::vector<u8> writeDemoDocument()
{
    io::IFileSystem* fileSystem = io::createFileSystem();
    video::IVideoDriver* driver = video::makeNullDriver(fileSystem, core::size2du(800, 600));
    scene::ISceneManager* sceneManager =
        driver ? scene::createSceneManager(driver, fileSystem, nullptr, nullptr) : nullptr;
    std::vector<u8> bytes;
    if (sceneManager) {
        sceneManager->setBackgroundColour(video::SColor(backgroundColour));
        sceneManager->setAmbientLight(video::SColorf(0.35f, 0.35f, 0.4f, 1.0f));
        // Fog of the background's colour fades distant geometry into it.
        sceneManager->setFog(true, video::SColor(backgroundColour), 0.004f);

        CKesto3DScene scene(sceneManager);
        scene.setName("Demo");
        scene.setDefaultCamera(core::vector3df(0, 60, -160), core::vector3df(0, 0, 0));

        SKestoDocumentSettings settings;
        settings.title = title;
        settings.captionFlags =
            SKestoDocumentSettings::CAPTION_SHOWS_FRAME_RATE | SKestoDocumentSettings::CAPTION_LOADING_VALUES_FOLLOW;
        settings.loadingColour = video::SColor(loadingColour);
        settings.loadingText = loadingText;

        test::KestoDocumentBuilder document;
        document.header().begin(1);
        document.settings(settings);
        document.scene(CKestoScene::KIND_3D, [&](CKestoSerializer& writer) { scene.write(&writer); });
        document.startScene(0);
        document.end();
        bytes = document.bytes();
        sceneManager->releaseReference();
    }
    if (driver)
        driver->releaseReference();
    fileSystem->releaseReference();
    return bytes;
}

} // namespace ulx::demo
