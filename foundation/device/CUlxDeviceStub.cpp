/*
 * Holds the services of an engine device and routes input events among them. Construction sets up
 * the timer, the logger and the file system, and createEnvironmentAndSceneManager adds the GUI and
 * the scene once a video driver exists. Events go to the user's receiver, then the GUI, then a
 * scene manager, until one absorbs them. The logger is shared by the devices of the process, so a
 * file-level variable records whose receiver it reports to, and the destructor uses that to
 * detach.
 */
#include "foundation/device/CUlxDeviceStub.h"

#include "foundation/core/ulxString.h"
#include "foundation/device/DeviceCreatorHooks.h"
#include "foundation/device/IOSOperator.h"
#include "foundation/io/IFileSystem.h"
#include "foundation/os/CLogger.h"
#include "foundation/os/CTimer.h"
#include "foundation/os/ulxOs.h"
#include "gui/IGUIEnvironment.h"
#include "scene/ISceneManager.h"
#include "scene/device/ICursorControl.h"
#include "scene/device/IEventReceiver.h"
#include "video/IVideoDriver.h"

#include <cstring>

namespace ulx {

namespace {

// The device whose receiver the shared logger reports to. Devices share one
// logger, and the receiver of a device that goes away may go with it.
const CUlxDeviceStub* loggerReceiverOwner = nullptr;

// Takes the pointer by reference so the member itself is cleared and cannot be released twice.
template <typename T>
void releaseService(T*& service)
{
    if (service) {
        service->releaseReference();
        service = nullptr;
    }
}

} // namespace

CUlxDeviceStub::CUlxDeviceStub(const SDeviceCreationRecord& record) : UserReceiver(record.eventReceiver)
{
    setDebugName("CUlxDeviceStub");
    CreationParams = record;

    Timer = new CTimer();

    // A logger left by an earlier device is reused and gains a reference, which the destructor
    // gives back. Otherwise the new one is published for later devices.
    if (ILogger* shared = os::getProcessLogger()) {
        shared->addReference();
        Logger = shared;
    } else {
        Logger = new CLogger(UserReceiver);
        os::setProcessLogger(Logger);
    }
    // Needed in both cases: a reused logger is redirected to this device's receiver, and a new one
    // gets its owner recorded.
    installLoggerReceiver();

    FileSystem = io::createFileSystem();

    core::stringc greeting("Ostrilux Engine version ");
    greeting += version();
    os::logMessage(greeting.c_str(), ELL_INFORMATION);

    // The result is ignored, so a version mismatch only logs a warning and construction goes on.
    checkVersion(record.engineVersion);
}

CUlxDeviceStub::~CUlxDeviceStub()
{
    releaseService(FileSystem);
    releaseService(GUIEnvironment);
    releaseService(VideoDriver);
    releaseService(SceneManager);
    releaseService(InputSceneManager);
    releaseService(CursorControl);
    releaseService(Operator);
    releaseService(Timer);

    // The logger goes last, so whatever the services log while being released can still reach it.
    if (Logger) {
        // A logger that outlives this device must not report to a receiver
        // that may die with it.
        if (loggerReceiverOwner == this) {
            if (Logger->getReferenceCount() > 1)
                if (CLogger* logger = dynamic_cast<CLogger*>(Logger))
                    logger->setReceiver(nullptr);
            loggerReceiverOwner = nullptr;
        }
        // Compared before the release, since Logger may no longer point to a live object
        // afterwards. Clearing the process logger then keeps a later device from picking up a dead
        // one.
        const bool processWide = os::getProcessLogger() == Logger;
        if (Logger->releaseReference() && processWide)
            os::setProcessLogger(nullptr);
        Logger = nullptr;
    }
}

void CUlxDeviceStub::installLoggerReceiver()
{
    // The latest caller wins. A logger of another type is left alone and the recorded owner does
    // not change.
    if (CLogger* logger = dynamic_cast<CLogger*>(Logger)) {
        logger->setReceiver(UserReceiver);
        loggerReceiverOwner = this;
    }
}

bool CUlxDeviceStub::checkVersion(const char* text)
{
    // The match is exact, so "1.2" and "1.2.0" count as different. The null test must come first
    // because strcmp needs a real string.
    if (text && std::strcmp(text, version()) == 0)
        return true;

    // Every caller names a version; a null one is reported as an empty text.
    core::stringc warning("Warning: The library version of the Ostrilux Engine (");
    warning += version();
    warning += ") does not match the version the application was compiled with (";
    warning += text ? text : "";
    warning += "). This may cause problems.";
    os::logMessage(warning.c_str(), ELL_WARNING);
    return false;
}

// Does nothing until VideoDriver is set. Services that already exist are kept, so a repeated call
// fills only the gaps, and a creator that is not registered leaves its service null.
void CUlxDeviceStub::createEnvironmentAndSceneManager()
{
    if (!VideoDriver)
        return;
    if (!GUIEnvironment)
        if (const GUIEnvironmentCreator create = guiEnvironmentCreator())
            GUIEnvironment = create(FileSystem, VideoDriver, Operator);
    // Comes after the GUI because the scene manager's creator is given GUIEnvironment.
    if (!SceneManager)
        if (const SceneManagerCreator create = sceneManagerCreator())
            SceneManager = create(VideoDriver, FileSystem, CursorControl, GUIEnvironment);
    // Hands the current receiver to a GUI environment that did not exist when the receiver was
    // set.
    setEventReceiver(UserReceiver);
}

// Like the other accessors here, this adds no reference: the caller borrows the pointer, which may
// be null.
video::IVideoDriver* CUlxDeviceStub::videoDriver()
{
    return VideoDriver;
}

io::IFileSystem* CUlxDeviceStub::fileSystem()
{
    return FileSystem;
}

gui::IGUIEnvironment* CUlxDeviceStub::guiEnvironment()
{
    return GUIEnvironment;
}

scene::ISceneManager* CUlxDeviceStub::sceneManager()
{
    return SceneManager;
}

gui::ICursorControl* CUlxDeviceStub::cursorControl()
{
    return CursorControl;
}

ILogger* CUlxDeviceStub::logger()
{
    return Logger;
}

video::IVideoModeList* CUlxDeviceStub::videoModeList()
{
    return &VideoModeList;
}

IOSOperator* CUlxDeviceStub::osOperator()
{
    return Operator;
}

ITimer* CUlxDeviceStub::timer()
{
    return Timer;
}

bool CUlxDeviceStub::isFullscreen() const
{
    return CreationParams.fullscreen;
}

s32 CUlxDeviceStub::constantOne() const
{
    return 1;
}

const char* CUlxDeviceStub::version() const
{
    return ENGINE_VERSION_TEXT;
}

void CUlxDeviceStub::setEventReceiver(IEventReceiver* receiver)
{
    // No reference is taken, so the receiver must stay alive until it is replaced or the device is
    // gone. Null is allowed, and postEvent then starts with the GUI.
    UserReceiver = receiver;
    installLoggerReceiver();
    if (GUIEnvironment)
        GUIEnvironment->setUserEventReceiver(receiver);
}

IEventReceiver* CUlxDeviceStub::eventReceiver()
{
    return UserReceiver;
}

bool CUlxDeviceStub::postEvent(const SEngineEvent& event)
{
    bool absorbed = UserReceiver && UserReceiver->handleEvent(event);

    if (!absorbed && GUIEnvironment)
        absorbed = GUIEnvironment->postEvent(event);

    if (!absorbed) {
        // An input scene manager takes the place of the regular one for events; the two are not
        // both asked.
        scene::ISceneManager* target = InputSceneManager ? InputSceneManager : SceneManager;
        if (target) {
            // Handling the event may switch scenes, replacing the input scene
            // manager and dropping the device's reference to this one.
            target->addReference();
            absorbed = target->postEvent(event);
            target->releaseReference();
        }
    }
    return absorbed;
}

void CUlxDeviceStub::setInputSceneManager(scene::ISceneManager* sceneManager)
{
    // The new reference is taken before the old one is dropped, so passing the manager already set
    // cannot destroy it in between. Null returns input to SceneManager.
    if (sceneManager)
        sceneManager->addReference();
    if (InputSceneManager)
        InputSceneManager->releaseReference();
    InputSceneManager = sceneManager;
}

bool CUlxDeviceStub::constantFalse() const
{
    return false;
}

} // namespace ulx
