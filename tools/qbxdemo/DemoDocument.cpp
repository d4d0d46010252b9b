#include "tools/qbxdemo/DemoDocument.h"

#include "foundation/io/CAttributes.h"
#include "foundation/io/IFileSystem.h"
#include "player/CKestoScene.h"
#include "player/KestoKeyNames.h"
#include "player/behaviours/CKestoAnimatorOnKeyPress.h"
#include "player/behaviours/CKestoAnimatorRotation.h"
#include "player/behaviours/CQBActionHandler.h"
#include "player/behaviours/CQBNodeActions.h"
#include "player/nodes/CKestoCameraSceneNode.h"
#include "player/nodes/CKestoLightSceneNode.h"
#include "player/nodes/CKestoMeshSceneNode.h"
#include "player/nodes/CKestoParticleSystemSceneNode.h"
#include "player/nodes/CKestoSkyBoxSceneNode.h"
#include "player/nodes/CKestoWaterSceneNode.h"
#include "player/nodes/KestoNodeKinds.h"
#include "scene/CSceneManager.h"
#include "scene/GeometryCreator.h"
#include "scene/IMeshBuffer.h"
#include "scene/SMesh.h"
#include "tools/kestodoc/InMemoryWriteFile.h"
#include "tools/kestodoc/KestoDocumentBuilder.h"
#include "video/CNullDriver.h"
#include "video/IImage.h"
#include "video/ITexture.h"
#include "video/S3DVertex.h"
#include "video/SMaterial.h"

#include <cmath>

namespace ulx::demo {

namespace {

constexpr const char* floorTextureName = "#demo_floor.png";
constexpr const char* wavesTextureName = "#demo_waves.png";
constexpr const char* skyTextureName = "#demo_sky.png";

// A checker board of two blues, or with `waves` a normal map of ripples
// along X, as the bytes of a PNG file; empty when the driver cannot write
// one.
std::vector<u8> floorImage(video::IVideoDriver* driver, bool waves = false)
{
    std::vector<u8> bytes;
    video::IImage* image = driver->newImage(video::ECF_A8R8G8B8, core::size2du(64, 64));
    if (!image)
        return bytes;
    for (u32 y = 0; y < 64; ++y)
        for (u32 x = 0; x < 64; ++x) {
            const u32 ripple = static_cast<u32>(128 + static_cast<s32>(24.0f * std::sin(static_cast<f32>(x + y / 2) * 0.39f)));
            image->putPixel(x, y,
                            waves ? video::SColor(255, ripple, 128, 255)
                                  : video::SColor(((x / 16 + y / 16) % 2) ? 0xffd8dce8u : 0xff5a6478u));
        }
    auto* file = new test::InMemoryWriteFile(waves ? "demo_waves.png" : "demo_floor.png");
    if (driver->saveImage(image, file, 0))
        bytes = file->bytes;
    file->releaseReference();
    image->releaseReference();
    return bytes;
}

// A sky from a pale horizon (the bottom rows) to a deeper blue above, as
// the bytes of a PNG file; empty when the driver cannot write one.
std::vector<u8> skyImage(video::IVideoDriver* driver)
{
    std::vector<u8> bytes;
    video::IImage* image = driver->newImage(video::ECF_A8R8G8B8, core::size2du(64, 64));
    if (!image)
        return bytes;
    for (u32 y = 0; y < 64; ++y) {
        const f32 t = static_cast<f32>(y) / 63.0f;
        const video::SColor colour(255, static_cast<u32>(40 + 150 * t), static_cast<u32>(90 + 120 * t),
                                   static_cast<u32>(170 + 70 * t));
        for (u32 x = 0; x < 64; ++x)
            image->putPixel(x, y, colour);
    }
    auto* file = new test::InMemoryWriteFile("demo_sky.png");
    if (driver->saveImage(image, file, 0))
        bytes = file->bytes;
    file->releaseReference();
    image->releaseReference();
    return bytes;
}

// Every buffer of the mesh lit by the scene's lights, in one colour, drawn
// from both sides.
void paint(scene::SMesh* mesh, video::SColor colour)
{
    for (u32 i = 0; i < mesh->meshBufferCount(); ++i) {
        scene::IMeshBuffer* buffer = mesh->meshBuffer(i);
        buffer->material().Lighting = true;
        buffer->material().BackfaceCulling = false;
        if (buffer->vertexType() != video::EVT_STANDARD)
            continue;
        auto* vertices = static_cast<video::S3DVertex*>(buffer->vertices());
        for (u32 v = 0; v < buffer->vertexCount(); ++v)
            vertices[v].color = colour;
    }
}

// A mesh node owning the mesh, below the root; the root holds the node.
CKestoMeshSceneNode* addMeshNode(scene::ISceneManager* sceneManager, scene::SMesh* mesh, const char* name,
                                 const core::vector3df& position, s32 id = -1)
{
    if (!mesh)
        return nullptr;
    auto* node = new CKestoMeshSceneNode(nullptr, nullptr, sceneManager->rootNode(), sceneManager, id, position);
    node->setName(name);
    node->setOwnMesh(mesh);
    mesh->releaseReference();
    node->releaseReference();
    return node;
}

// The spinner turns on its own; Space shows or hides the ball.
void addSpinner(scene::ISceneManager* sceneManager)
{
    // A bar turning about its foot like a clock hand, facing the camera.
    scene::SMesh* bar = scene::createCylinderMesh(5, 32, 4, video::SColor(0xffe0c040u), true, 0, true);
    if (!bar)
        return;
    paint(bar, video::SColor(0xffe0c040u));
    CKestoMeshSceneNode* spinner = addMeshNode(sceneManager, bar, "Spinner", core::vector3df(0, 34, 45), spinnerId);
    // Degrees per 10 ms: a sixth of a turn every second.
    auto* turn = new scene::CKestoAnimatorRotation(0, core::vector3df(0, 0, 0.6f));
    spinner->addAnimator(turn);
    turn->releaseReference();

    auto* toggle = new CQBActionMakeSceneNodeInvisible();
    toggle->Node.id = ballId;
    auto* actions = new CQBActionHandler(nullptr, nullptr);
    actions->add(toggle);
    toggle->releaseReference();
    auto* key = new scene::CKestoAnimatorOnKeyPress(sceneManager);
    key->setKey(getKeyCodeFromName("Space"));
    key->setKeyEvent(scene::CKestoAnimatorOnKeyPress::KEY_PRESSED_DOWN);
    key->setOnlyIfCameraActive(false);
    key->setActionList(0, actions);
    actions->releaseReference();
    spinner->addAnimator(key);
    key->releaseReference();
}

// The camera the scene starts with, where the default camera would stand.
void addCamera(scene::ISceneManager* sceneManager, const core::vector3df& position, const core::vector3df& target)
{
    auto* camera = new CKestoCameraSceneNode(nullptr, sceneManager->rootNode(), sceneManager, -1, position, target);
    camera->setName("Camera");
    // The sky box stands half way to the far plane, and the scene's fog
    // covers all it draws: a near far plane keeps the sky in sight.
    camera->setFarValue(450);
    auto* attributes = new io::CAttributes();
    camera->writeAttributes(attributes);
    attributes->storeBool("Active", true);
    camera->readAttributes(attributes);
    attributes->releaseReference();
    camera->releaseReference();
}

} // namespace

std::vector<u8> writeDemoDocument()
{
    // The scene writer finds each node's block through the node kinds.
    installKestoNodeKinds();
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
        const core::vector3df eye(0, 60, -160);
        const core::vector3df centre(0, 0, 0);
        scene.setDefaultCamera(eye, centre);

        // A textured floor and two solids where the camera looks.
        addCamera(sceneManager, eye, centre);
        const std::vector<u8> floorPng = floorImage(driver);
        // The writer stores the texture by its name; the image is embedded.
        video::ITexture* floorTexture =
            floorPng.empty() ? nullptr
                             : driver->addBlankTexture(core::size2du(64, 64), floorTextureName, video::ECF_A8R8G8B8);
        video::SMaterial floorMaterial;
        floorMaterial.Lighting = true;
        floorMaterial.setLayerTexture(0, floorTexture);
        addMeshNode(sceneManager,
                    scene::createHillPlaneMesh(core::vector2df(20, 20), core::size2du(12, 12), &floorMaterial, 0,
                                               core::vector2df(0, 0), core::vector2df(6, 6)),
                    "Floor", core::vector3df(0, 0, 0));
        scene::SMesh* ball = scene::createSphereMesh(22, 24, 24);
        if (ball)
            paint(ball, video::SColor(0xffe8803au));
        addMeshNode(sceneManager, ball, "Ball", core::vector3df(-40, 22, 10), ballId);
        scene::SMesh* pillar =
            scene::createCylinderMesh(14, 50, 24, video::SColor(0xff4cb86au), true, 0, true);
        if (pillar)
            paint(pillar, video::SColor(0xff4cb86au));
        addMeshNode(sceneManager, pillar, "Pillar", core::vector3df(40, 0, 20));
        addSpinner(sceneManager);

        // A pool in front of the solids, reflecting them, and a plume of
        // the default particles rising from the pillar.
        const std::vector<u8> wavesPng = floorImage(driver, true);
        video::SMaterial wavesMaterial;
        wavesMaterial.setLayerTexture(
            0, wavesPng.empty() ? nullptr
                                : driver->addBlankTexture(core::size2du(64, 64), wavesTextureName, video::ECF_A8R8G8B8));
        if (scene::SMesh* surface = scene::createHillPlaneMesh(core::vector2df(20, 10), core::size2du(8, 5),
                                                                &wavesMaterial, 0, core::vector2df(0, 0),
                                                                core::vector2df(4, 2))) {
            auto* water = new CKestoWaterSceneNode(nullptr, nullptr, sceneManager->rootNode(), sceneManager,
                                                   core::vector3df(0, 1, -55), -1);
            water->setName("Pool");
            water->setOwnMesh(surface);
            surface->releaseReference();
            water->releaseReference();
        }
        // A light above and before the solids, so they are shaded, and a sky
        // box around the camera, every face the same sky.
        auto* lamp = new CKestoLightSceneNode(nullptr, sceneManager->rootNode(), sceneManager, -1,
                                              core::vector3df(-30, 110, -70), video::SColorf(1.0f, 0.96f, 0.88f, 1.0f),
                                              260);
        lamp->setName("Lamp");
        lamp->releaseReference();
        const std::vector<u8> skyPng = skyImage(driver);
        auto* sky = new CKestoSkyBoxSceneNode(nullptr, sceneManager->rootNode(), sceneManager, -1);
        sky->setName("Sky");
        if (!skyPng.empty()) {
            video::ITexture* skyTexture =
                driver->addBlankTexture(core::size2du(64, 64), skyTextureName, video::ECF_A8R8G8B8);
            for (u32 i = 0; i < sky->materialCount(); ++i)
                sky->material(i)->setLayerTexture(0, skyTexture);
        }
        sky->releaseReference();

        auto* plume = new CKestoParticleSystemSceneNode(nullptr, sceneManager->rootNode(), sceneManager, -1,
                                                        core::vector3df(40, 52, 20));
        plume->setName("Plume");
        plume->releaseReference();

        SKestoDocumentSettings settings;
        settings.title = title;
        settings.captionFlags =
            SKestoDocumentSettings::CAPTION_SHOWS_FRAME_RATE | SKestoDocumentSettings::CAPTION_LOADING_VALUES_FOLLOW;
        settings.loadingColour = video::SColor(loadingColour);
        settings.loadingText = loadingText;

        test::KestoDocumentBuilder document;
        document.header().begin(1);
        document.settings(settings);
        document.writer().setVideoDriver(driver);
        document.scene(CKestoScene::KIND_3D, [&](CKestoSerializer& writer) { scene.write(&writer); });
        document.startScene(0);
        document.end();
        if (!floorPng.empty()) {
            document.begin(12);
            document.embeddedFile(1, floorTextureName, floorPng.data(), static_cast<s32>(floorPng.size()));
            if (!wavesPng.empty())
                document.embeddedFile(1, wavesTextureName, wavesPng.data(), static_cast<s32>(wavesPng.size()));
            if (!skyPng.empty())
                document.embeddedFile(1, skyTextureName, skyPng.data(), static_cast<s32>(skyPng.size()));
            document.end();
        }
        bytes = document.bytes();
        sceneManager->releaseReference();
    }
    if (driver)
        driver->releaseReference();
    fileSystem->releaseReference();
    return bytes;
}

} // namespace ulx::demo
