#pragma once
// The device: the root object of the engine. Whoever holds it reaches the
// video driver, the file system, the GUI environment, the scene manager, the
// cursor, the logger, the display modes, the OS services and the timer, and
// every input, log and user event enters the engine through it. The
// operations are declared in the device's slot order; the services answered
// belong to the device (no reference for the caller). Main thread only.

#include "foundation/core/IReferenceCounted.h"
#include "foundation/core/ulxTypes.h"

namespace ulx {

class ILogger;
class ITimer;
class IOSOperator;
class IEventReceiver;
struct SEngineEvent;
namespace io {
class IFileSystem;
}
namespace video {
class IVideoDriver;
class IVideoModeList;
} // namespace video
namespace gui {
class IGUIEnvironment;
class ICursorControl;
} // namespace gui
namespace scene {
class ISceneManager;
}

// The engine's version text; a device checks its creator's against it.
inline constexpr const char ENGINE_VERSION_TEXT[] = "1.5";

class OstriluxDevice : public virtual IReferenceCounted
{
public:
    // Pumps the window messages; false once the window has quit.
    virtual bool run() = 0;
    // Gives up the processor briefly.
    virtual void yield() = 0;
    // Sleeps, with the timer stopped meanwhile when asked.
    virtual void sleep(u32 timeMs, bool pauseTimer = false) = 0;

    // Null when no driver could be created.
    virtual video::IVideoDriver* videoDriver() = 0;
    virtual io::IFileSystem* fileSystem() = 0;
    // Null without a video driver.
    virtual gui::IGUIEnvironment* guiEnvironment() = 0;
    // The device's own scene manager (not the input one); null without a
    // video driver.
    virtual scene::ISceneManager* sceneManager() = 0;
    virtual gui::ICursorControl* cursorControl() = 0;
    virtual ILogger* logger() = 0;
    virtual video::IVideoModeList* videoModeList() = 0;
    virtual IOSOperator* osOperator() = 0;
    virtual ITimer* timer() = 0;

    virtual void setWindowCaption(const wchar* text) = 0;
    virtual bool isWindowActive() = 0;
    virtual bool isWindowFocused() = 0;
    virtual bool isWindowMinimized() = 0;
    virtual bool isFullscreen() const = 0;
    // Always 1.
    virtual s32 constantOne() const = 0;
    // Ends the main loop: the next run answers false.
    virtual void closeDevice() = 0;
    virtual const char* version() const = 0;

    // The first receiver of every event; not counted, may be null. The
    // logger and the GUI environment report to it too.
    virtual void setEventReceiver(IEventReceiver* receiver) = 0;
    virtual IEventReceiver* eventReceiver() = 0;

    // Offers the event to the event receiver, then the GUI environment, then
    // the input scene manager (or the device's own), until one takes it.
    // True when one did.
    virtual bool postEvent(const SEngineEvent& event) = 0;

    // A scene manager that receives the events in place of the device's own
    // one; the device keeps a reference. Null restores the own one.
    virtual void setInputSceneManager(scene::ISceneManager* sceneManager) = 0;

    virtual void setResizable(bool resizable = false) = 0;
    // Always false.
    virtual bool constantFalse() const = 0;
};

} // namespace ulx
