#pragma once
// The documents of the camera and character end-to-end tests, written with
// the player's scene writer and wrapped by the document builder. Each holds
// a floor (y = 0) and a wall, both "kmsh" boxes of triangles with
// "Collision" on, at the scene's gravity of 10:
// - no camera at all (the player makes its default one, at the scene's
//   stored default place (0, 40, 0) looking along +Z), wall at z = 100;
// - an active "kcam" "Camera" at (0, 40, 0) looking along +Z with the
//   factory's first-person camera and collision response, wall at z = 100
//   facing it;
// - a "kanm" "Walker" (id 40, the stand/walk fixture with a run range) at
//   (0, 15, 0) carrying a keyboard-controlled character (stand, walk and
//   run named) and a collision response, and an active "kcam" at
//   (0, 30, -60) following it from behind (third-person camera, mode 1, no
//   smoothing); the wall at z = -30 faces the walker, between the two.

#include "tests/player/behaviours/Behaviours4Kit.h"
#include "tests/player/nodes/KestoNodes2Document.h"

#include "player/behaviours/CKestoAnimator3rdPersonCamera.h"
#include "player/behaviours/CKestoAnimatorKeyboardControlled.h"
#include "player/behaviours/KestoAnimatorFactory.h"

namespace ulx::test {

enum class EBehaviours4Scene { NO_CAMERA, FIRST_PERSON, CHARACTER };

inline constexpr const char* behaviours4MeshName = "runner.ksm";

inline void addCollisionBox(scene::ISceneManager* sceneManager, const char* name, scene::IMeshBuffer* buffer)
{
    auto* node = new CKestoMeshSceneNode(nullptr, nullptr, sceneManager->rootNode(), sceneManager, -1);
    node->setName(name);
    auto* mesh = new scene::SMesh();
    mesh->addMeshBuffer(buffer);
    buffer->releaseReference();
    mesh->recalculateBoundingBox();
    node->setOwnMesh(mesh);
    mesh->releaseReference();
    node->releaseReference();
}

inline CKestoCameraSceneNode* addActiveCamera(scene::ISceneManager* sceneManager, const core::vector3df& at,
                                              const core::vector3df& target)
{
    auto* camera = new CKestoCameraSceneNode(nullptr, sceneManager->rootNode(), sceneManager, 41, at, target);
    camera->setName("Camera");
    auto* attributes = new io::CAttributes();
    camera->writeAttributes(attributes);
    attributes->storeBool("Active", true);
    camera->readAttributes(attributes);
    attributes->releaseReference();
    camera->releaseReference();
    return camera;
}

inline void addFactoryBehaviour(scene::ISceneNode* node, s32 type, scene::ISceneManager* sceneManager)
{
    scene::ISceneNodeAnimator* made = scene::createKestoAnimator(type, sceneManager, nullptr, nullptr);
    node->addAnimator(made);
    made->releaseReference();
}

inline std::vector<u8> behaviours4Document(EBehaviours4Scene kind)
{
    installKestoNodeKinds();
    io::IFileSystem* fileSystem = io::createFileSystem();
    video::IVideoDriver* driver = video::makeNullDriver(fileSystem, core::size2du(320, 240));
    scene::ISceneManager* sceneManager = scene::createSceneManager(driver, fileSystem, nullptr, nullptr);
    sceneManager->setGravity(10);
    scene::CSkinnedMesh* fixture = makeStandWalkMesh();
    fixture->addAnimationRange("run", 20, 30);
    sceneManager->meshCache()->addMesh(behaviours4MeshName, fixture);
    CKesto3DScene scene(sceneManager);
    scene.setName("Behaviours 4");
    scene.setDefaultCamera(core::vector3df(0, 40, 0), core::vector3df(0, 40, 100));

    addCollisionBox(sceneManager, "Floor", floorBuffer(0, 1000));
    if (kind == EBehaviours4Scene::CHARACTER) {
        addCollisionBox(sceneManager, "Wall", cornerBuffer({{-500, -100, -30}, {500, 300, -30}, {-500, 300, -30},
                                                            {-500, -100, -30}, {500, -100, -30}, {500, 300, -30}}));
        auto* walker = new scene::CKestoAnimatedMeshSceneNode(nullptr, fixture, sceneManager->rootNode(),
                                                              sceneManager, 40, core::vector3df(0, 15, 0));
        walker->setName("Walker");
        auto* keys = new scene::CKestoAnimatorKeyboardControlled(sceneManager);
        keys->setAnimationName(scene::CKestoAnimatorKeyboardControlled::ANIMATION_STAND, "stand");
        keys->setAnimationName(scene::CKestoAnimatorKeyboardControlled::ANIMATION_WALK, "walk");
        keys->setAnimationName(scene::CKestoAnimatorKeyboardControlled::ANIMATION_RUN, "run");
        walker->addAnimator(keys);
        keys->releaseReference();
        addFactoryBehaviour(walker, scene::EKAT_COLLISION_RESPONSE, sceneManager);
        CKestoCameraSceneNode* camera =
            addActiveCamera(sceneManager, core::vector3df(0, 30, -60), core::vector3df(0, 15, 0));
        auto* follower = new scene::CKestoAnimator3rdPersonCamera(sceneManager);
        follower->setFollowedNode(walker);
        follower->setFollowSmoothingSpeed(0);
        camera->addAnimator(follower);
        follower->releaseReference();
        walker->releaseReference();
    } else {
        addCollisionBox(sceneManager, "Wall", wallBuffer(100, 500, 300));
        if (kind == EBehaviours4Scene::FIRST_PERSON) {
            CKestoCameraSceneNode* camera =
                addActiveCamera(sceneManager, core::vector3df(0, 40, 0), core::vector3df(0, 40, 100));
            addFactoryBehaviour(camera, scene::EKAT_CAMERA_FPS, sceneManager);
            addFactoryBehaviour(camera, scene::EKAT_COLLISION_RESPONSE, sceneManager);
        }
    }

    SKestoDocumentSettings settings;
    settings.title = "Behaviours 4";
    KestoDocumentBuilder doc;
    doc.header().begin(1);
    doc.settings(settings);
    doc.writer().setVideoDriver(driver);
    doc.writer().setMeshCache(sceneManager->meshCache());
    doc.scene(CKestoScene::KIND_3D, [&](CKestoSerializer& w) { scene.write(&w); });
    doc.startScene(0);
    doc.end();
    const std::vector<u8> meshFile = skinnedMeshFileBytes(fixture);
    doc.begin(12).embeddedFile(4, behaviours4MeshName, meshFile.data(), static_cast<s32>(meshFile.size())).end();
    std::vector<u8> bytes = doc.bytes();
    fixture->releaseReference();
    sceneManager->releaseReference();
    driver->releaseReference();
    fileSystem->releaseReference();
    return bytes;
}

} // namespace ulx::test
