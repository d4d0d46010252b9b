/*
 * Pins enumerator values at compile time, then checks how a device creation record is copied and
 * what a fresh one holds. One helper fills a record and another checks it field by field, so
 * assignment and copy construction are held to the same list. The engine version stays out of that
 * shared list because the two operations treat it differently, and each test checks it on its own.
 */
#include "scene/device/IEventReceiver.h"
#include "scene/device/SDeviceCreationRecord.h"
#include "scene/device/SEngineEvent.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace ulx;

// Stored in settings and scene files: the ids may never move.
static_assert(EDT_NULL == 0 && EDT_SOFTWARE == 1 && EDT_TESSEL == 2 && EDT_DIRECT3D8 == 3 &&
              EDT_DIRECT3D9 == 4 && EDT_OPENGL == 5);
static_assert(EEK_GUI == 0 && EEK_MOUSE == 1 && EEK_KEY == 2 && EEK_LOG_TEXT == 4 && EEK_USER == 5);
static_assert(EMK_LEFT_PRESSED == 0 && EMK_MIDDLE_RELEASED == 5 && EMK_WHEEL == 7);
static_assert(static_cast<s32>(gui::EGUIEventKind::HoverLeft) == 3 &&
              static_cast<s32>(gui::EGUIEventKind::TableSelectedAgain) == 23);

struct NullReceiver : IEventReceiver
{
    bool handleEvent(const SEngineEvent&) override { return false; }
};

// The values differ from those the Defaults test expects, for example depthBits 24 against 16 and
// framedWindow false against true. A field that assignment skipped would keep its default and fail
// in expectFieldsOf.
SDeviceCreationRecord everyFieldChanged(IEventReceiver* receiver, WindowHandle window)
{
    SDeviceCreationRecord r;
    r.driverType = EDT_OPENGL;
    r.windowWidth = 1024;
    r.windowHeight = 768;
    r.colourBits = 32;
    r.depthBits = 24;
    r.fullscreen = true;
    r.stencilBuffer = true;
    r.verticalSync = true;
    r.antialias = true;
    r.highPrecisionFloat = true;
    r.eventReceiver = receiver;
    r.externalWindow = window;
    r.displayDeviceName = "DISPLAY2";
    r.framedWindow = false;
    r.engineVersion = "1.4";
    return r;
}

void expectFieldsOf(const SDeviceCreationRecord& r, IEventReceiver* receiver, WindowHandle window)
{
    EXPECT_EQ(r.driverType, EDT_OPENGL);
    EXPECT_EQ(r.windowWidth, 1024u);
    EXPECT_EQ(r.windowHeight, 768u);
    EXPECT_EQ(r.colourBits, 32);
    EXPECT_EQ(r.depthBits, 24);
    EXPECT_TRUE(r.fullscreen);
    EXPECT_TRUE(r.stencilBuffer);
    EXPECT_TRUE(r.verticalSync);
    EXPECT_TRUE(r.antialias);
    EXPECT_TRUE(r.highPrecisionFloat);
    EXPECT_EQ(r.eventReceiver, receiver);
    EXPECT_EQ(r.externalWindow, window);
    EXPECT_STREQ(r.displayDeviceName, "DISPLAY2");
    EXPECT_FALSE(r.framedWindow);
}

TEST(DeviceCreationRecord, AssignmentKeepsTheTargetsEngineVersion)
{
    NullReceiver receiver;
    int windowStandIn = 0;
    // The address of a local serves as the handle: it is only compared, and being non-null it
    // differs from the default nullptr.
    const WindowHandle window = reinterpret_cast<WindowHandle>(&windowStandIn);
    const SDeviceCreationRecord source = everyFieldChanged(&receiver, window);

    SDeviceCreationRecord target;
    // Checked before the assignment, so that the same value afterwards shows it was kept and not
    // copied from the source's "1.4".
    ASSERT_STREQ(target.engineVersion, "1.5");
    target = source;
    expectFieldsOf(target, &receiver, window);
    EXPECT_STREQ(target.engineVersion, "1.5");

    // A copy made from scratch has no version of its own to keep.
    const SDeviceCreationRecord copy(source);
    expectFieldsOf(copy, &receiver, window);
    EXPECT_STREQ(copy.engineVersion, "1.4");
}

TEST(DeviceCreationRecord, Defaults)
{
    const SDeviceCreationRecord r;
    EXPECT_EQ(r.depthBits, 16);
    EXPECT_FALSE(r.antialias);
    EXPECT_FALSE(r.highPrecisionFloat);
    EXPECT_EQ(r.eventReceiver, nullptr);
    EXPECT_EQ(r.externalWindow, nullptr);
    EXPECT_EQ(r.displayDeviceName, nullptr);
    EXPECT_TRUE(r.framedWindow);
    EXPECT_STREQ(r.engineVersion, "1.5");
}

} // namespace
