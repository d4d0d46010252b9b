#pragma once
// The platform-independent part of every device: it creates and releases the
// services, owns the event chain and checks the engine version. A platform
// device derives from it, adds the window, the message pump and the video
// driver, and calls createEnvironmentAndSceneManager once its driver exists.

#include "foundation/device/CVideoModeList.h"
#include "foundation/device/OstriluxDevice.h"
#include "scene/device/SDeviceCreationRecord.h"

namespace ulx {

class CUlxDeviceStub : public OstriluxDevice
{
public:
    // Creates the timer, the logger (or adopts the process-wide one) and the
    // file system, logs the engine version and checks the creator's.
    explicit CUlxDeviceStub(const SDeviceCreationRecord& record);
    ~CUlxDeviceStub() override;

    video::IVideoDriver* videoDriver() override;
    io::IFileSystem* fileSystem() override;
    gui::IGUIEnvironment* guiEnvironment() override;
    scene::ISceneManager* sceneManager() override;
    gui::ICursorControl* cursorControl() override;
    ILogger* logger() override;
    video::IVideoModeList* videoModeList() override;
    IOSOperator* osOperator() override;
    ITimer* timer() override;

    bool isFullscreen() const override;
    s32 constantOne() const override;
    const char* version() const override;

    void setEventReceiver(IEventReceiver* receiver) override;
    IEventReceiver* eventReceiver() override;
    bool postEvent(const SEngineEvent& event) override;
    void setInputSceneManager(scene::ISceneManager* sceneManager) override;

    bool constantFalse() const override;

protected:
    // Creates the GUI environment and the scene manager through their
    // creator hooks and hands the event receiver to the logger and the GUI.
    // Does nothing without a video driver; services that exist are kept.
    void createEnvironmentAndSceneManager();

    // Logs a warning when the text differs from the engine's version text.
    bool checkVersion(const char* text);

    // Each holds one reference; the derived device fills the driver, the
    // cursor control and the OS operator.
    video::IVideoDriver* VideoDriver = nullptr;
    gui::IGUIEnvironment* GUIEnvironment = nullptr;
    scene::ISceneManager* SceneManager = nullptr;
    ITimer* Timer = nullptr;
    gui::ICursorControl* CursorControl = nullptr;
    // Not counted.
    IEventReceiver* UserReceiver = nullptr;
    ILogger* Logger = nullptr;
    IOSOperator* Operator = nullptr;
    io::IFileSystem* FileSystem = nullptr;
    scene::ISceneManager* InputSceneManager = nullptr;
    video::CVideoModeList VideoModeList;
    SDeviceCreationRecord CreationParams;

private:
    void installLoggerReceiver();
};

} // namespace ulx
