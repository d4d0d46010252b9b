// The player's settings-only constructor, its destructor, the small
// control-interface operations and the callbacks other parts call.

#include "player/CPlayer.h"

#include "foundation/device/OstriluxDevice.h"
#include "player/CKestoDocument.h"
#include "player/CKestoScene.h"
#include "player/COculusRiftSupport.h"
#include "player/CUlxEditServices.h"
#include "player/IPhysicsSimulation.h"
#include "player/IQBActionHandler.h"
#include "player/IQBVariable.h"
#include "player/IScriptEngine.h"
#include "scene/ICameraSceneNode.h"
#include "scene/IMetaTriangleSelector.h"
#include "scene/ISceneNodeAnimator.h"
#include "sound/ISoundEngine.h"

#include <cstring>

using namespace ulx;

namespace {

template <class T>
void release(T*& object)
{
    if (object) {
        object->releaseReference();
        object = nullptr;
    }
}

// The sound library counts its references under its own names.
void release(sonavert::ISoundEngine*& engine)
{
    if (engine) {
        engine->drop();
        engine = nullptr;
    }
}

} // namespace

CPlayer::CPlayer()
{
    // The magic stays 0 until a trailer has been read.
    std::memset(static_cast<void*>(&settings), 0, sizeof(settings));
}

CPlayer::~CPlayer()
{
    // Scene managers process their deletion queues as they go; none may call
    // back into a player that is going.
    if (document) {
        for (s32 i = 0; i < document->sceneCount(); ++i) {
            CKestoScene* scene = document->getScene(i);
            if (scene::ISceneManager* sceneManager = scene ? scene->getSceneManager() : nullptr)
                sceneManager->setDeletionCallback(nullptr);
        }
    }

    // 1. - 4.
    for (u32 i = 0; i < initializedScenes.size(); ++i)
        release(initializedScenes[i].worldSelector);
    for (u32 i = 0; i < actionHandlers.size(); ++i)
        release(actionHandlers[i]);
    actionHandlers.clearAll();
    release(currentExtensionScriptBehavior);
    clearVariables();

    // 5., 6.
    clearVideoStreams(false);
    delete vrSupport;
    vrSupport = nullptr;

    // 7. - 9. The script engine is cleared with its release: log text the
    // releases below cause still reaches this player.
    release(soundEngine);
    release(currentSceneManager);
    currentWorldSelector = nullptr;
    activePhysicsWorld = nullptr;
    release(scriptEngine);

    // 10. The console goes with the GUI, which the device's release takes
    // down; the player stays the receiver of what is logged meanwhile.
    debugConsole = nullptr;
    release(device);

    // 11., then the document: its behaviours go while the physics worlds they
    // may hold bodies in still live.
    release(services);
    release(document);

    // 12. - 14.
    release(networkSupport);
    for (u32 i = 0; i < initializedScenes.size(); ++i)
        release(initializedScenes[i].physicsWorld);
    for (u32 i = 0; i < retiredPhysicsWorlds.size(); ++i)
        release(retiredPhysicsWorlds[i]);
    retiredPhysicsWorlds.clearAll();
    release(executableFile);

    if (thePlayer == this)
        thePlayer = nullptr;
}

// ---- control interface --------------------------------------------------------

void CPlayer::setPendingActiveCamera(scene::ICameraSceneNode* camera)
{
    if (camera)
        pendingCamera = camera;
}

IScriptEngine* CPlayer::getScriptEngine() { return scriptEngine; }

physics::IPhysicsSimulation* CPlayer::getPhysicsWorld() { return activePhysicsWorld; }

net::INetworkSupport* CPlayer::getNetworkSupport() { return networkSupport; }

// ---- callbacks of other parts -------------------------------------------------

void CPlayer::nodeDeleted(scene::ITriangleSelector* selector, scene::ISceneNode*)
{
    if (!activePhysicsWorld)
        return;
    if (auto* geometry = dynamic_cast<scene::IMetaTriangleSelector*>(activePhysicsWorld->worldGeometry()))
        if (selector)
            geometry->removeSelector(selector);
    activePhysicsWorld->rebuildStaticWorldDefault(0, 0);
}

void CPlayer::onRequestFinished(s32 id, const char* data, s32 length)
{
    if (!scriptEngine)
        return;
    // Exactly the bytes that came, zero bytes included; none is the empty
    // string.
    if (!data || length < 0) {
        data = "";
        length = 0;
    }
    scriptEngine->callFunction("qbxDoHTTPRequestFinishImpl", id, data, length);
}

