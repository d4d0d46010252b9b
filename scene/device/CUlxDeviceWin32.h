#pragma once
// The device that owns the window: it creates and centres the window (none
// for the null driver), switches the display mode where a driver needs it,
// makes the video driver chosen by driver type, pumps the window messages and
// turns them into engine events, applies resizes to the driver, owns the
// cursor control and presents software frames. It runs on the window system
// of the process (platform/window). Main thread only.

#include "foundation/device/CUlxDeviceStub.h"
#include "platform/window/IWindowSystem.h"
#include "scene/device/ICursorControl.h"
#include "video/IImagePresenter.h"

namespace ulx {

class CUlxDeviceWin32 : public CUlxDeviceStub, public video::IImagePresenter
{
public:
    explicit CUlxDeviceWin32(const SDeviceCreationRecord& record);
    ~CUlxDeviceWin32() override;

    bool run() override;
    void yield() override;
    void sleep(u32 timeMs, bool pauseTimer = false) override;
    video::IVideoModeList* videoModeList() override;
    void setWindowCaption(const wchar* text) override;
    bool isWindowActive() override;
    bool isWindowFocused() override;
    bool isWindowMinimized() override;
    void closeDevice() override;
    void setResizable(bool resizable = false) override;

    bool present(video::IImage* image, WindowHandle window, const core::recti* sourceRect) override;

    // The device's window; null for the null driver.
    WindowHandle windowHandle() const { return HWnd; }

    // The window procedure of the device's window class.
    static s64 WndProc(WindowHandle window, u32 message, u64 wParam, s64 lParam);
    // Buttons held down over the device windows, shared by all of them.
    static s32 mouseCaptureCount();

    class CCursorControl : public gui::ICursorControl
    {
    public:
        CCursorControl(os::IWindowSystem& windows, const core::size2du& windowSize, WindowHandle window,
                       bool fullscreen);

        void setVisible(bool visible) override;
        bool isVisible() const override;
        void setPosition(s32 x, s32 y) override;
        void setPosition(const core::position2d<s32>& position) override;
        void setRelativePosition(f32 x, f32 y) override;
        void setRelativePosition(const core::vector2d<f32>& position) override;
        core::position2d<s32> position() override;
        core::vector2d<f32> relativePosition() override;
        void setReferenceRect(core::rect<s32>* rect = nullptr) override;

    private:
        void refreshPosition();
        core::position2di borderOffset() const;

        os::IWindowSystem& Windows;
        core::position2di CursorPos;
        s32 WindowWidth;
        s32 WindowHeight;
        f32 InvWindowWidth;
        f32 InvWindowHeight;
        bool IsVisible = true;
        WindowHandle HWnd;
        bool Fullscreen;
        bool UseReferenceRect = false;
        core::recti ReferenceRect;
    };

private:
    void createWindow();
    void loadWindowIcon();
    bool switchToFullscreen(s32 width, s32 height, s32 colourBits);
    void createDriver();
    void handlePendingResize();

    os::IWindowSystem& Windows;
    WindowHandle HWnd = nullptr;
    bool ChangedToFullScreen = false;
    bool ResizePending = false;
    bool ExternalWindow = false;
    // closeDevice on a device without a window: nothing else could end run.
    bool QuitWithoutWindow = false;
    CCursorControl* Win32CursorControl = nullptr;
};

// A device for the arguments and the record's defaults, with one reference,
// or null when its driver could not be made (except for the null driver).
OstriluxDevice* createWin32Device(EDriverType driverType, const core::size2du& windowSize, u8 colourBits,
                                  bool fullscreen, bool stencilBuffer, bool verticalSync, IEventReceiver* receiver);

// The same for a filled record.
OstriluxDevice* createWin32DeviceFromParameters(const SDeviceCreationRecord& record);

} // namespace ulx
