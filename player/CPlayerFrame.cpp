// The main loop with its frame pacing, the steps of one frame and the
// window caption.

#include "player/CPlayer.h"

#include "foundation/device/OstriluxDevice.h"
#include "foundation/os/ITimer.h"
#include "gui/IGUIEnvironment.h"
#include "player/CKestoDocument.h"
#include "player/COculusRiftSupport.h"
#include "player/IPhysicsSimulation.h"
#include "player/IScriptEngine.h"
#include "scene/ICameraSceneNode.h"
#include "scene/ulxSceneNodeUtils.h"
#include "sound/ISoundEngine.h"
#include "video/IVideoDriver.h"

using namespace ulx;

void CPlayer::run()
{
    if (!device)
        return;
    video::IVideoDriver* driver = device->videoDriver();
    ITimer* timer = device->timer();
    if (!timer)
        return;
    // The first active turn draws at once.
    u32 lastFrame = timer->realTime() - 16;
    while (device->run()) {
        if (!device->isWindowActive()) {
            device->sleep(100, false);
            continue;
        }
        const u32 now = timer->realTime();
        const u32 interval = (vrEnabled || isAnyVideoStreamPlaying()) ? 8 : 16;
        // An unsigned difference, so the pacing survives the counter wrapping.
        if (now - lastFrame < interval) {
            device->sleep(0, false);
            continue;
        }
        lastFrame = now;
        drawFrame(driver);
    }
}

void CPlayer::drawFrame(video::IVideoDriver* driver)
{
    // 1. The scene the player entered decides, not the document's start
    // scene.
    const video::SColor clear =
        currentSceneManager ? currentSceneManager->backgroundColour() : video::SColor(0xFF000000);

    // 2. A scene switch during the frame must not free what it draws.
    scene::ISceneManager* frameScene = currentSceneManager;
    if (frameScene)
        frameScene->addReference();

    // 3. - 6.
    if (networkSupport)
        networkSupport->update();
    if (driver)
        driver->beginFrame(true, true, clear, nullptr, nullptr);
    updateVideoStreams();
    if (activePhysicsWorld)
        activePhysicsWorld->step();

    // 7. - 10.
    if (vrEnabled && vrSupport) {
        vrSupport->drawFrame(frameScene);
    } else {
        if (frameScene)
            frameScene->drawAll(nullptr, nullptr);
        if (scriptEngine) {
            inFrameEvents = true;
            scriptEngine->callFunction("qbxInternalCallFrameEventFunctions");
            inFrameEvents = false;
        }
        if (gui::IGUIEnvironment* gui = device->guiEnvironment())
            gui->drawAll();
    }

    // 11.
    if (driver)
        driver->endFrame();

    // 12. The listener stands still: the camera's up vector is its up.
    if (scene::ICameraSceneNode* camera = frameScene ? frameScene->activeCamera() : nullptr) {
        if (soundEngine) {
            const core::vector3df position = camera->worldPosition();
            soundEngine->setListener(position, camera->target() - position, core::vector3df(0, 0, 0),
                                     camera->upVector());
        }
    }

    // 13. The pending camera is only compared with the tree's nodes, so one
    // that was deleted meanwhile is never touched.
    if (pendingCamera && frameScene && scene::isSceneNodeInTree(frameScene, pendingCamera)) {
        frameScene->setActiveCamera(pendingCamera);
        pendingCamera = nullptr;
    }

    // 14., 15.
    if (document && document->settings()->showsFrameRate())
        updateWindowCaption(false);
    if (frameScene)
        frameScene->releaseReference();
}

void CPlayer::updateWindowCaption(bool loading)
{
    core::stringw caption;
    if (document)
        caption = core::stringw(document->settings()->title.c_str());
    if (loading)
        caption += u"Quindlebox Engine, Loading...";
    else if (closeOnEscape)
        caption += u" - Testing. Press ESCAPE to close";
    if (device && document && !loading && document->settings()->showsFrameRate()) {
        caption += u" - FPS:";
        video::IVideoDriver* driver = device->videoDriver();
        caption.appendInt(driver ? driver->framesPerSecond() : 0);
    }
    if (!device)
        return;
    // Compared narrowed, so only a changed text reaches the window.
    const core::stringc narrowed(caption.c_str());
    if (narrowed != lastCaption) {
        device->setWindowCaption(caption.c_str());
        lastCaption = narrowed;
    }
}
