// Entering, switching and reloading scenes: the per-scene preparation of a
// first entry (world selector, camera, cursor, physics world) and its reuse.

#include "player/CPlayer.h"

#include "foundation/device/OstriluxDevice.h"
#include "foundation/io/CAttributes.h"
#include "player/CKestoDocument.h"
#include "player/CKestoScene.h"
#include "player/CUlxEditServices.h"
#include "player/IPhysicsSimulation.h"
#include "player/IScriptEngine.h"
#include "player/PlayerCreatorHooks.h"
#include "player/behaviours/CKestoAnimator3rdPersonCamera.h"
#include "player/behaviours/CKestoAnimatorCameraFPS.h"
#include "player/behaviours/CKestoAnimatorCameraModelViewer.h"
#include "player/behaviours/CKestoAnimatorCollisionResponse.h"
#include "player/behaviours/CKestoAnimatorGameAI.h"
#include "player/behaviours/CKestoAnimatorOnClick.h"
#include "player/behaviours/KestoAnimatorTypes.h"
#include "player/nodes/CKestoCameraSceneNode.h"
#include "scene/ICameraSceneNode.h"
#include "scene/IMetaTriangleSelector.h"
#include "scene/ISceneNode.h"
#include "scene/device/ICursorControl.h"
#include "scene/ulxSceneNodeUtils.h"

#include <algorithm>
#include <vector>

using namespace ulx;
using namespace ulx::scene;

namespace {

// The camera behaviour's own setting; a kind of another class is read as
// any caller of its attributes sees it.
bool looksOnlyWhenMouseDown(const ISceneNodeAnimator* behaviour)
{
    // The two player behaviours answer directly through their own getter. Whatever the constructor
    // of this test receives instead goes through the slower attribute route below.
    if (auto* firstPerson = dynamic_cast<const CKestoAnimatorCameraFPS*>(behaviour))
        return firstPerson->lookOnlyWhenMouseDown();
    if (auto* viewer = dynamic_cast<const CKestoAnimatorCameraModelViewer*>(behaviour))
        return viewer->lookOnlyWhenMouseDown();
    // The behaviour writes its settings into a temporary attribute set, from which the one flag is
    // read by name. The set is created with one reference, given back once the result has been
    // copied out.
    io::CAttributes* attributes = new io::CAttributes();
    behaviour->writeAttributes(attributes, nullptr);
    const bool result = attributes->fetchBool("LookOnlyWhenMouseDown");
    attributes->releaseReference();
    return result;
}

} // namespace

// Makes a scene current in two steps: the player's manager pointer, streams and script engine are
// switched first, then the scene is either restored from its record in initializedScenes or
// prepared by enterSceneFirstTime. A null scene changes nothing, so the present one stays current.
void CPlayer::enterScene(CKestoScene* scene)
{
    if (!scene)
        return;
    const bool is3D = scene->kind() == CKestoScene::KIND_3D;

    // The player holds one reference to the current manager. The old one is given back here and
    // the new one is taken by addReference below, so the two calls must stay paired.
    if (currentSceneManager)
        currentSceneManager->releaseReference();
    currentSceneManager = scene->getSceneManager();
    clearVideoStreams(true);
    if (!currentSceneManager) {
        // Nothing of the scene left before stays current either.
        currentWorldSelector = nullptr;
        activePhysicsWorld = nullptr;
        return;
    }
    currentSceneManager->addReference();
    // Nodes the scene's deletion queue deletes leave the static physics
    // world through the player.
    currentSceneManager->setDeletionCallback(this);
    if (scriptEngine)
        scriptEngine->setSceneManager(currentSceneManager);

    // A recorded scene gets back the selector and physics world made at its first entry. Nothing
    // is rebuilt, and the manager's active camera stays the one it had when the scene was left.
    for (u32 i = 0; i < initializedScenes.size(); ++i) {
        if (initializedScenes[i].scene == scene) {
            currentWorldSelector = initializedScenes[i].worldSelector;
            activePhysicsWorld = initializedScenes[i].physicsWorld;
            updateCursorForCamera(currentSceneManager->activeCamera(), true);
            return;
        }
    }
    enterSceneFirstTime(scene, is3D);
}

// The order matters: the selector must be current before it is handed out and before
// createPhysicsWorld reads it. The caller must already have set currentSceneManager. The record is
// written last, so later entries take the reuse path in enterScene.
void CPlayer::enterSceneFirstTime(CKestoScene* scene, bool is3D)
{
    ISceneManager* sceneManager = currentSceneManager;

    // The record owns the selector's one reference.
    IMetaTriangleSelector* worldSelector = scene->buildCollisionWorld(true);
    // This is a borrowed pointer without a reference of its own. The reference in the record is
    // the one reloadScene gives back.
    currentWorldSelector = worldSelector;
    sceneManager->setWorldSelector(worldSelector);
    handOutWorldSelector(sceneManager->rootNode());

    if (CKestoCameraSceneNode* camera = scene->findStartCamera()) {
        camera->setTargetRotationBinding(true);
        sceneManager->setActiveCamera(camera);
        // False marks a first entry: an ENGINE_ANIMATOR_CAMERA_FPS behaviour does not hide the
        // cursor here, but does when the scene is entered again.
        updateCursorForCamera(camera, false);
    } else if (const DefaultCameraCreator create = defaultCameraCreator()) {
        if (ICameraSceneNode* fallback = create(sceneManager, device ? device->cursorControl() : nullptr)) {
            fallback->setTargetRotationBinding(true);
            sceneManager->setActiveCamera(fallback);
            // Only a 3D scene supplies a default target and position. For another kind the cast is
            // skipped and the fallback camera stays where its creator put it.
            if (const CKesto3DScene* scene3D = is3D ? dynamic_cast<CKesto3DScene*>(scene) : nullptr) {
                fallback->setTarget(scene3D->defaultCameraTarget());
                fallback->setPosition(scene3D->defaultCameraPosition());
            }
            sceneManager->setActiveCamera(fallback);
            // The node tree holds the camera.
            fallback->releaseReference();
            // The fallback camera hides the cursor without a look at its behaviours, unlike a
            // start camera, which goes through updateCursorForCamera.
            if (gui::ICursorControl* cursor = device ? device->cursorControl() : nullptr)
                cursor->setVisible(false);
        }
    }

    physics::IPhysicsSimulation* world = createPhysicsWorld(sceneManager);
    activePhysicsWorld = world;
    // The record is appended even when the selector or the world is null. Such a scene counts as
    // prepared, and a later entry does not try to create them again.
    SInitializedSceneData data;
    data.scene = scene;
    data.worldSelector = worldSelector;
    data.physicsWorld = world;
    initializedScenes.append(data);
}

// Returns null when physics is off, when there are no services or when no simulation could be
// made; the caller records that null like a world. The static geometry comes from
// currentWorldSelector, which must belong to the same scene manager.
physics::IPhysicsSimulation* CPlayer::createPhysicsWorld(ISceneManager* sceneManager)
{
    if (!physicsEnabled || !services)
        return nullptr;
    physics::IPhysicsSimulation* world = services->createPhysicsSimulation(1, sceneManager->gravity());
    if (!world)
        return nullptr;
    // Nodes that move as bodies of their own are not static geometry.
    IMetaTriangleSelector* geometry = sceneManager->createMetaTriangleSelector();
    // Without a selector to collect into, the world is still used, just without static geometry.
    if (!geometry)
        return world;
    if (currentWorldSelector) {
        for (s32 i = 0; i < currentWorldSelector->selectorCount(); ++i) {
            ITriangleSelector* selector = currentWorldSelector->selector(i);
            ISceneNode* node = selector ? selector->sceneNode() : nullptr;
            // A selector counts only if its node still hangs in this manager's tree and has
            // neither behaviour. Of a wall, a crate with a rigid body and a figure with collision
            // response, only the wall is added.
            if (node && isSceneNodeInTree(sceneManager, node) && !node->animatorOfType(EKAT_RIGID_PHYSICS_BODY) &&
                !node->animatorOfType(EKAT_COLLISION_RESPONSE))
                geometry->addSelector(selector);
        }
    }
    world->setWorldGeometry(geometry);
    geometry->releaseReference();
    return world;
}

// Gives currentWorldSelector to each behaviour below the root that needs the world for its
// collision work. A null selector is handed out as well.
void CPlayer::handOutWorldSelector(ISceneNode* root)
{
    // Depth first in tree order, without recursion: a document can nest its
    // nodes as deep as it likes.
    std::vector<ISceneNode*> pending;
    if (root)
        pending.push_back(root);
    while (!pending.empty()) {
        ISceneNode* node = pending.back();
        pending.pop_back();
        // The type id picks the case and the cast confirms the class, so a behaviour that reports
        // a known id but is of another class is passed over instead of being misused.
        for (ISceneNodeAnimator* behaviour : node->animators()) {
            switch (behaviour->typeId()) {
            case EKAT_3RD_PERSON_CAMERA:
                if (auto* camera = dynamic_cast<CKestoAnimator3rdPersonCamera*>(behaviour))
                    camera->setWorldSelector(currentWorldSelector);
                break;
            case EKAT_ON_CLICK:
                if (auto* click = dynamic_cast<CKestoAnimatorOnClick*>(behaviour))
                    click->setWorldSelector(currentWorldSelector);
                break;
            case EKAT_GAME_AI:
                if (auto* character = dynamic_cast<CKestoAnimatorGameAI*>(behaviour))
                    character->setWorldSelector(currentWorldSelector);
                break;
            case EKAT_COLLISION_RESPONSE:
                if (auto* response = dynamic_cast<CKestoAnimatorCollisionResponse*>(behaviour))
                    response->setWorld(currentWorldSelector);
                break;
            default:
                break;
            }
        }
        const core::list<ISceneNode*>& children = node->children();
        // Marks where this node's children start, so that the reversal leaves waiting entries
        // alone. With B waiting and children C, D, E, the stack B C D E becomes B E D C: C is
        // popped next and B comes after the whole subtree.
        const size_t firstChild = pending.size();
        for (ISceneNode* child : children)
            pending.push_back(child);
        // The first child is visited next.
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(firstChild), pending.end());
    }
}

// The cursor is shown unless some behaviour of the camera hides it, so a null camera shows it. One
// hiding behaviour is enough, because no later one sets the flag back.
void CPlayer::updateCursorForCamera(ICameraSceneNode* camera, bool reentry)
{
    gui::ICursorControl* cursor = device ? device->cursorControl() : nullptr;
    if (!cursor)
        return;
    bool hide = false;
    if (camera) {
        for (const ISceneNodeAnimator* behaviour : camera->animators()) {
            const s32 type = behaviour->typeId();
            // A camera that turns with every mouse movement hides the cursor; one that turns only
            // while a button is held leaves it visible.
            if ((type == EKAT_CAMERA_FPS || type == EKAT_CAMERA_MODEL_VIEWER) && !looksOnlyWhenMouseDown(behaviour))
                hide = true;
            else if (reentry && type == ENGINE_ANIMATOR_CAMERA_FPS)
                hide = true;
        }
    }
    cursor->setVisible(!hide);
}

// Scenes are tried in document order, so of two with the same name the first is found. Without a
// document or a name the result is null.
CKestoScene* CPlayer::findScene(const char* name) const
{
    if (!document || !name)
        return nullptr;
    for (s32 i = 0; i < document->sceneCount(); ++i) {
        CKestoScene* scene = document->getScene(i);
        if (scene && scene->getName() == name)
            return scene;
    }
    return nullptr;
}

// An unknown name is reported on the console and leaves the current scene running.
void CPlayer::switchToScene(const char* name)
{
    if (!document || !name)
        return;
    if (CKestoScene* scene = findScene(name)) {
        enterScene(scene);
        return;
    }
    core::stringw message(u"The scene does not exist: ");
    message += core::stringw(name);
    printToConsole(message.c_str(), false);
}

// Loads the scene again from the embedded document into the same CKestoScene object, then drops
// its record so that enterScene prepares it from scratch. A scene that was not current is reloaded
// but not entered.
void CPlayer::reloadScene(const char* name)
{
    if (!document || !name)
        return;
    CKestoScene* scene = findScene(name);
    if (!scene) {
        core::stringw message(u"The scene does not exist: ");
        message += core::stringw(name);
        printToConsole(message.c_str(), false);
        return;
    }
    // Opening comes before any change, so a failure here leaves the scene as it was.
    io::IReadFile* file = openEmbeddedDocument();
    if (!file)
        return;
    ISceneManager* previous = scene->getSceneManager();
    // This has to be decided before the load, which may give the scene another manager and make
    // the comparison meaningless.
    const bool wasCurrent = currentSceneManager && currentSceneManager == previous;
    // The old scene manager may outlive the player somewhere; it must not
    // call back into it.
    if (previous)
        previous->setDeletionCallback(nullptr);
    const s32 result = document->reloadScene(file, scene);
    file->releaseReference();
    if (result != CKestoDocument::LOAD_OK) {
        // After a failed load the callback goes back only if the scene still has its old manager
        // and is current. wasCurrent also ensures that previous is not null. Another scene gets
        // its callback at its next entry.
        if (wasCurrent && scene->getSceneManager() == previous)
            previous->setDeletionCallback(this);
        return;
    }

    // The next entry is a first entry. The old world may still hold bodies of
    // the old scene's behaviours, so it waits for shutdown.
    for (u32 i = 0; i < initializedScenes.size(); ++i) {
        if (initializedScenes[i].scene != scene)
            continue;
        if (initializedScenes[i].worldSelector)
            initializedScenes[i].worldSelector->releaseReference();
        if (initializedScenes[i].physicsWorld)
            retiredPhysicsWorlds.append(initializedScenes[i].physicsWorld);
        // A scene has at most one record, since enterScene adds one only after finding none. The
        // loop can therefore stop here and never steps over the shifted entries.
        initializedScenes.removeAt(i);
        break;
    }
    // The mark goes to the manager the scene has after the load, and is in place before the scene
    // is entered.
    if (ISceneManager* sceneManager = scene->getSceneManager())
        if (io::IAttributes* parameters = sceneManager->parameters())
            parameters->storeBool("ULX_Reloaded", true);
    if (wasCurrent)
        enterScene(scene);
}
