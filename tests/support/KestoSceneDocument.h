#pragma once
// A document of one 3D scene, written with the player's scene writer and
// wrapped by the document builder, as the end-to-end tests load it.

#include "foundation/io/CAttributes.h"
#include "foundation/io/IFileSystem.h"
#include "player/CKestoScene.h"
#include "player/nodes/CKestoCameraSceneNode.h"
#include "player/nodes/KestoNodeKinds.h"
#include "scene/CSceneManager.h"
#include "tools/kestodoc/KestoDocumentBuilder.h"
#include "video/CNullDriver.h"

#include <functional>
#include <vector>

namespace ulx::test {

// A camera at `position` looking at `target`, made active the way a stored
// camera is (its "Active" attribute), held by the root only.
inline void addActiveCamera(scene::ISceneManager* manager, const core::vector3df& position,
                            const core::vector3df& target, const char* name = nullptr)
{
    auto* camera = new CKestoCameraSceneNode(nullptr, manager->rootNode(), manager, -1, position, target);
    if (name)
        camera->setName(name);
    auto* attributes = new io::CAttributes();
    camera->writeAttributes(attributes);
    attributes->storeBool("Active", true);
    camera->readAttributes(attributes);
    attributes->releaseReference();
    camera->releaseReference();
}

// The bytes of a document titled `title` whose only scene, `sceneName`, is
// what `fill` puts into a scene manager over a 320 x 240 null driver; that
// scene starts.
inline std::vector<u8> oneSceneDocument(const char* sceneName, const char* title,
                                        const std::function<void(scene::ISceneManager*)>& fill)
{
    // The camera's "Active" is among what the kinds' records carry.
    installKestoNodeKinds();
    io::IFileSystem* fileSystem = io::createFileSystem();
    video::IVideoDriver* driver = video::makeNullDriver(fileSystem, core::size2du(320, 240));
    scene::ISceneManager* sceneManager = scene::createSceneManager(driver, fileSystem, nullptr, nullptr);
    CKesto3DScene scene(sceneManager);
    scene.setName(sceneName);
    fill(sceneManager);

    SKestoDocumentSettings settings;
    settings.title = title;
    KestoDocumentBuilder doc;
    doc.header().begin(1);
    doc.settings(settings);
    doc.writer().setVideoDriver(driver);
    doc.scene(CKestoScene::KIND_3D, [&](CKestoSerializer& w) { scene.write(&w); });
    doc.startScene(0);
    doc.end();
    std::vector<u8> bytes = doc.bytes();
    sceneManager->releaseReference();
    driver->releaseReference();
    fileSystem->releaseReference();
    return bytes;
}

} // namespace ulx::test
