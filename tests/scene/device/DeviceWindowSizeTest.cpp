// Window sizes from stored settings that no window can have: the window is
// refused, and a driver that needs a window reports the failure.

#include "DeviceTestSupport.h"

#include <cstdint>

namespace ulx::testing {
namespace {

bool openGLAsked = false;
WindowHandle openGLWindow = nullptr;

// Notes the window it was given; no context can be made here.
video::IVideoDriver* noteWindowOpenGL(const SDeviceCreationRecord& record, io::IFileSystem*)
{
    openGLAsked = true;
    openGLWindow = record.externalWindow;
    return nullptr;
}

class DeviceWindowSizeTest : public HeadlessDeviceTest
{
};

TEST_F(DeviceWindowSizeTest, OversizedWindowsAreRefusedAndTheOpenGLDriverReportsIt)
{
    struct Case
    {
        u32 width;
        u32 height;
        bool framed;
        bool made;
    };
    const Case cases[] = {
        {16384, 2, true, true},           {2, 16384, false, true},          {16385, 480, true, false},
        {640, 16385, false, false},       {50000, 50000, true, false},      {INT32_MAX, INT32_MAX, true, false},
        {INT32_MAX, INT32_MAX, false, false}, {0x80000000u, 480, true, false}, {640, 0x80000000u, false, false},
        {0xFFFFFFFFu, 0xFFFFFFFFu, true, false}, {0xFFFFFFFFu, 0xFFFFFFFFu, false, false},
    };
    const OpenGLDriverCreator openGLBefore = setOpenGLDriverCreator(&noteWindowOpenGL);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << (c.framed ? " framed" : " bare"));
        record.windowWidth = c.width;
        record.windowHeight = c.height;
        record.framedWindow = c.framed;

        // The software drivers draw through the presenter: the device goes on
        // without a window.
        ASSERT_NE(makeDevice(EDT_SOFTWARE), nullptr);
        EXPECT_EQ(window() != nullptr, c.made);
        if (c.made) {
            core::recti client;
            ASSERT_TRUE(windows->clientRect(window(), client));
            EXPECT_EQ(client, core::recti(0, 0, static_cast<s32>(c.width), static_cast<s32>(c.height)));
        }
        device->releaseReference();
        device = nullptr;

        // OpenGL needs the window; its failure is the device's.
        receiver.logs.clear();
        openGLAsked = false;
        openGLWindow = nullptr;
        record.driverType = EDT_OPENGL;
        EXPECT_EQ(createWin32DeviceFromParameters(record), nullptr);
        EXPECT_TRUE(openGLAsked);
        EXPECT_EQ(openGLWindow != nullptr, c.made);
        std::vector<std::string> errors;
        for (const auto& entry : receiver.logs) {
            if (entry.level == ELL_ERROR)
                errors.push_back(entry.text);
        }
        EXPECT_EQ(errors, std::vector<std::string>{"Could not create OpenGL driver."});
        EXPECT_EQ(windows->queuedMessages(), 0u);
    }
    setOpenGLDriverCreator(openGLBefore);
}

} // namespace
} // namespace ulx::testing
