// Driver type 4 through the device's factory: the Direct3D 9 driver on the
// stand-in's "d3d9.dll", and null with both messages without it.

#include "DeviceTestSupport.h"

#include "tests/support/D3D9Standin.h"
#include "video/d3d9/CD3D9Driver.h"

namespace ulx::testing {
namespace {

// Adds nothing to the base fixture and serves to group these tests under their own suite name.
class DeviceDirect3D9Test : public HeadlessDeviceTest
{
};

TEST_F(DeviceDirect3D9Test, TypeFourMakesTheDirect3D9DriverOnTheStandin)
{
    test::D3D9Standin standin;
    ASSERT_NE(makeDevice(EDT_DIRECT3D9), nullptr);
    video::IVideoDriver* driver = device->videoDriver();
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(static_cast<s32>(driver->driverType()), 4);
    EXPECT_EQ(std::u16string(driver->driverName()), u"Direct3D 9.0");
    EXPECT_EQ(driver->platformHandles().Direct3DDevice, standin.device());
    EXPECT_EQ(driver->screenSize(), core::size2du(640, 480));
    device->releaseReference();
    device = nullptr;
    EXPECT_EQ(standin.aliveTotal(), 0u);
}

TEST_F(DeviceDirect3D9Test, TypeFourWithoutTheModuleLogsBothMessages)
{
    record.driverType = EDT_DIRECT3D9;
    EXPECT_EQ(createWin32DeviceFromParameters(record), nullptr);
    std::vector<std::string> errors;
    for (const auto& entry : receiver.logs)
        if (entry.level == ELL_ERROR)
            errors.push_back(entry.text);
    // The extra parentheses keep the comma between the two strings from splitting the macro's
    // arguments.
    EXPECT_EQ(errors, (std::vector<std::string>{"Error, could not load d3d9.dll.", "Could not create DIRECT3D9 Driver."}));
}

// A creator a program installed before the device is kept.
video::IVideoDriver* programCreator(const core::size2du& size, WindowHandle window, u32 bits, bool fullscreen,
                                    bool stencil, io::IFileSystem* fs, bool pureSoftware, bool fpu, bool vsync,
                                    bool antiAlias, const char* name)
{
    // One option is set here and every argument is passed on unchanged, so the device still gets a
    // working Direct3D 9 driver.
    video::SD3D9DriverOptions options;
    options.deviceRemovedKnown = false;
    return video::makeDirect3D9DriverWith(options, size, window, bits, fullscreen, stencil, fs, pureSoftware, fpu,
                                          vsync, antiAlias, name);
}

TEST_F(DeviceDirect3D9Test, ProgramCreatorIsKept)
{
    test::D3D9Standin standin;
    const Direct3D9DriverCreator before = setDirect3D9DriverCreator(&programCreator);
    ASSERT_NE(makeDevice(EDT_DIRECT3D9), nullptr);
    // One call does two jobs: it puts the earlier creator back, and its return value shows that
    // making the device left programCreator in the hook.
    EXPECT_EQ(setDirect3D9DriverCreator(before), &programCreator);
    device->releaseReference();
    device = nullptr;
}

} // namespace
} // namespace ulx::testing
