#pragma once
// A device on the headless window system, with a stand-in for the software
// driver (a null driver of the window's size) so that windowed devices can
// be made before the real drivers exist.

#include "support/RecordingEventReceiver.h"
#include "platform/window/CHeadlessWindowSystem.h"
#include "scene/device/CUlxDeviceWin32.h"
#include "scene/device/DriverCreatorHooks.h"
#include "video/CNullDriver.h"
#include "video/IVideoDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace ulx::testing {

inline video::IVideoDriver* standInSoftwareDriver(const core::size2du& size, bool, io::IFileSystem* fileSystem,
                                                  video::IImagePresenter*)
{
    return video::makeNullDriver(fileSystem, size);
}

class HeadlessDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        windows = std::make_unique<os::CHeadlessWindowSystem>();
        windows->setScreenSize(1024, 768);
        windows->setFrameMetrics(3, 3, 4, 4, 19);
        previousSystem = os::setWindowSystem(windows.get());
        previousSoftware = setSoftwareDriverCreator(&standInSoftwareDriver);
        record.eventReceiver = &receiver;
        record.windowWidth = 640;
        record.windowHeight = 480;
    }

    void TearDown() override
    {
        if (device)
            device->releaseReference();
        setSoftwareDriverCreator(previousSoftware);
        os::setWindowSystem(previousSystem);
    }

    // A windowed device with the stand-in software driver.
    CUlxDeviceWin32* makeDevice(EDriverType type = EDT_SOFTWARE)
    {
        record.driverType = type;
        device = static_cast<CUlxDeviceWin32*>(createWin32DeviceFromParameters(record));
        return device;
    }

    WindowHandle window() const { return device->windowHandle(); }

    // Pumps the queue, then the input events the receiver got since the last call.
    std::vector<SEngineEvent> pump()
    {
        const size_t before = receiver.events.size();
        device->run();
        std::vector<SEngineEvent> input;
        for (size_t i = before; i < receiver.events.size(); ++i) {
            if (receiver.events[i].kind != EEK_LOG_TEXT)
                input.push_back(receiver.events[i]);
        }
        return input;
    }

    bool logged(const std::string& text) const
    {
        const auto texts = receiver.logTexts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    std::unique_ptr<os::CHeadlessWindowSystem> windows;
    os::IWindowSystem* previousSystem = nullptr;
    SoftwareDriverCreator previousSoftware = nullptr;
    RecordingEventReceiver receiver;
    SDeviceCreationRecord record;
    CUlxDeviceWin32* device = nullptr;
};

} // namespace ulx::testing
