// Driver type 3 through the device's factory: refused until the second
// build's registration fills the hook, then the Direct3D 8 driver on the
// stand-in's "d3d8.dll"; and, with nothing installed, each Direct3D type
// failing with its own message.

#include "DeviceTestSupport.h"

#include "tests/support/D3D8Standin.h"
#include "video/d3d8/D3D8DriverRegistration.h"

namespace ulx::testing {
namespace {

// Adds a filter over the receiver's log, so that a test can compare the exact sequence of error
// texts and ignore entries of other levels.
class DeviceDirect3D8Test : public HeadlessDeviceTest
{
protected:
    std::vector<std::string> errors() const
    {
        std::vector<std::string> out;
        for (const auto& entry : receiver.logs)
            if (entry.level == ELL_ERROR)
                out.push_back(entry.text);
        return out;
    }
};

TEST_F(DeviceDirect3D8Test, TypeThreeIsRefusedUntilTheRegistration)
{
    // With the module available, the refusal below can only come from the empty hook. Its single
    // message also differs from the pair logged when a load fails.
    test::D3D8Standin standin;
    record.driverType = EDT_DIRECT3D8;
    EXPECT_EQ(createWin32DeviceFromParameters(record), nullptr);
    EXPECT_EQ(errors(), std::vector<std::string>{"DIRECT3D8 Driver was not compiled into this dll. Try another one."});
}

TEST_F(DeviceDirect3D8Test, TheRegistrationMakesTheDirect3D8DriverOnTheStandin)
{
    test::D3D8Standin standin;
    // The hook outlives the device, so the previous creator is kept and put back at the end;
    // otherwise the registration would leak into later tests.
    const Direct3D8DriverCreator before = video::registerDirect3D8Driver();
    ASSERT_NE(makeDevice(EDT_DIRECT3D8), nullptr);
    video::IVideoDriver* driver = device->videoDriver();
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(static_cast<s32>(driver->driverType()), 3);
    EXPECT_EQ(std::u16string(driver->driverName()), u"Direct3D 8.1");
    EXPECT_EQ(driver->screenSize(), core::size2du(640, 480));
    device->releaseReference();
    device = nullptr;
    setDirect3D8DriverCreator(before);
    EXPECT_EQ(standin.aliveTotal(), 0u);
}

TEST_F(DeviceDirect3D8Test, WithNothingInstalledEachDirect3DTypeFailsWithItsMessage)
{
    // Without this registration type 3 would stop at the "not compiled" refusal and never try to
    // load its module.
    const Direct3D8DriverCreator before = video::registerDirect3D8Driver();
    const struct
    {
        EDriverType type;
        std::vector<std::string> messages;
    } cases[] = {{EDT_DIRECT3D9, {"Error, could not load d3d9.dll.", "Could not create DIRECT3D9 Driver."}},
                 {EDT_DIRECT3D8, {"Error, could not load d3d8.dll.", "Could not create DIRECT3D8 Driver."}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<s32>(c.type));
        // Each case expects exactly two errors; without the clear, the second would also see the
        // two of the first.
        receiver.logs.clear();
        record.driverType = c.type;
        EXPECT_EQ(createWin32DeviceFromParameters(record), nullptr);
        EXPECT_EQ(errors(), c.messages);
    }
    setDirect3D8DriverCreator(before);
}

} // namespace
} // namespace ulx::testing
