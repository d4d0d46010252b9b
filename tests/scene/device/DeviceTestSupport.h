#pragma once
// A device on the headless window system, with a stand-in for the software
// driver (a null driver of the window's size) so that windowed devices can
// be made before the real drivers exist.

#include "support/RecordingEventReceiver.h"
#include "platform/window/CHeadlessWindowSystem.h"
#include "scene/device/CUlxDeviceWin32.h"
#include "scene/ISceneManager.h"
#include "scene/device/DriverCreatorHooks.h"
#include "video/CNullDriver.h"
#include "video/IVideoDriver.h"
#include "video/SMaterial.h"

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

    // Three frames of the scene, a colour triangle and a yellow rectangle at
    // (10, 10)-(50, 30), each presented once; frame n clears to
    // background + n * step.
    void runTriangleFrames(const video::SMaterial& material, u32 background, u32 step)
    {
        video::IVideoDriver* driver = device->videoDriver();
        const video::S3DVertex v[3] = {video::S3DVertex(-0.8f, -0.8f, 0.5f, 0, 0, -1, 0xffff0000, 0, 0),
                                       video::S3DVertex(0.0f, 0.8f, 0.5f, 0, 0, -1, 0xff00ff00, 0, 0),
                                       video::S3DVertex(0.8f, -0.8f, 0.5f, 0, 0, -1, 0xff0000ff, 0, 0)};
        const u16 idx[3] = {0, 1, 2};
        const s32 before = windows->presentCount();
        for (s32 frame = 0; frame < 3; ++frame) {
            const u32 clear = background + step * static_cast<u32>(frame);
            ASSERT_TRUE(driver->beginFrame(true, true, video::SColor(clear), nullptr, nullptr));
            device->sceneManager()->drawAll(nullptr, nullptr);
            driver->setCurrentMaterial(material);
            driver->drawTriangles(v, 3, idx, 1);
            driver->drawRect(video::SColor(0xffffff00), core::recti(10, 10, 50, 30), nullptr);
            ASSERT_TRUE(driver->endFrame());
            EXPECT_EQ(windows->presentCount(), before + frame + 1);
            device->run();
        }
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
