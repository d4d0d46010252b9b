// The Direct3D 9 driver's creation, frames, device loss and reset on the
// stand-in: every message compared whole with its level.

#include "tests/support/D3D9Standin.h"
#include "tests/support/FakeClock.h"
#include "tests/support/RecordingLogger.h"
#include "video/d3d9/CD3D9Driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ulx::video {
namespace {

using namespace d3d9;
using test::D3D9Standin;
using test::RecordingLogger;

// Arguments for make(), with defaults for a plain windowed driver, so that a test names just the
// settings it is about. The defaults ask for no stencil buffer, which decides the depth format
// search in tests that do not set it.
struct SArgs
{
    core::size2du size{640, 480};
    u32 bits = 32;
    bool fullscreen = false;
    bool stencil = false;
    bool pureSoftware = false;
    bool fpu = false;
    bool vsync = false;
    bool antiAlias = false;
    const char* displayName = nullptr;
    SD3D9DriverOptions options;
};

CD3D9Driver* make(const SArgs& a = SArgs())
{
    return static_cast<CD3D9Driver*>(makeDirect3D9DriverWith(a.options, a.size, D3D9Standin::window(), a.bits,
                                                             a.fullscreen, a.stencil, nullptr, a.pureSoftware, a.fpu,
                                                             a.vsync, a.antiAlias, a.displayName));
}

// Lines at warning level and above, "level|text".
std::vector<std::string> problems(const RecordingLogger& log)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < log.lines.size(); ++i)
        // The first driver of the process looks for D3DX (the built-in normal
        // maps) and reports it missing; which test that is depends on the order.
        if (log.levels[i] >= ELL_WARNING && log.lines[i].rfind("Could not load shader function", 0) != 0)
            out.push_back(std::to_string(log.levels[i]) + "|" + log.lines[i]);
    return out;
}

// Builds the form that problems() returns, so level and text are compared in one step.
std::string warning(const std::string& t) { return std::to_string(ELL_WARNING) + "|" + t; }
std::string error(const std::string& t) { return std::to_string(ELL_ERROR) + "|" + t; }

// A creation entry that can be found and called but yields no object, for the last way loading can
// fail.
IDirect3D9* nullCreate(u32) { return nullptr; }

// Walks through the three steps of loading in order: the module, its entry point, the object. No
// D3D9Standin is made here, so the module name stays unregistered until the test registers it
// itself.
TEST(D3D9DriverCreation, FailsWithoutModuleEntryOrObject)
{
    {
        // Each block has a recorder of its own, so messages from one failure do not show up in the
        // next.
        RecordingLogger log;
        EXPECT_EQ(make(), nullptr);
        // The renderer line is logged before the module is looked for, so it appears even when
        // loading fails.
        EXPECT_TRUE(log.has("Using renderer: Direct3D 9.0", ELL_INFORMATION));
        EXPECT_EQ(problems(log), std::vector<std::string>{error("Error, could not load d3d9.dll.")});
    }
    {
        RecordingLogger log;
        // A module with an empty entry table: loading succeeds and the lookup of the entry fails.
        os::registerModule(MODULE_NAME, nullptr, 0);
        EXPECT_EQ(make(), nullptr);
        // Unregistered at once, since the next block registers the same name with another table.
        os::unregisterModule(MODULE_NAME);
        EXPECT_EQ(problems(log),
                  std::vector<std::string>{error("Error, could not get proc adress of Direct3DCreate9.")});
    }
    {
        RecordingLogger log;
        // The table holds entry points under one general function type, so the real signature is
        // cast away here.
        const os::SModuleEntry entry{CREATE_ENTRY, reinterpret_cast<os::ModuleEntryPoint>(&nullCreate)};
        os::registerModule(MODULE_NAME, &entry, 1);
        EXPECT_EQ(make(), nullptr);
        os::unregisterModule(MODULE_NAME);
        EXPECT_EQ(problems(log), std::vector<std::string>{error("Error initializing D3D.")});
    }
}

TEST(D3D9DriverCreation, FailuresAfterTheObjectLeaveNothingAlive)
{
    struct SCase
    {
        const char* name;
        // A plain function pointer is enough, because the lambdas below capture nothing.
        void (*setUp)(standin::SConfig&);
        std::vector<std::string> expected;
    };
    // The cases stop creation at ever later points. In the second the device supports just the
    // display format, so the search for a depth format finds nothing. In the third the refusal is
    // logged twice, with different wording.
    const SCase cases[] = {
        {"display mode", [](standin::SConfig& c) { c.failures["GetAdapterDisplayMode"] = RES_INVALIDCALL; },
         {error("Error: Could not get Adapter Display mode.")}},
        {"no depth format", [](standin::SConfig& c) { c.deviceFormats = {FMT_X8R8G8B8}; },
         {warning("Device does not support required depth buffer.")}},
        {"no device", [](standin::SConfig& c) { c.deviceCreation.clear(); },
         {error("Was not able to create Direct3D9 device."), error("Was not able to create DIRECT3D9 device.")}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so a fault set up for one does not carry over.
        D3D9Standin standin;
        c.setUp(standin.config());
        RecordingLogger log;
        EXPECT_EQ(make(), nullptr);
        EXPECT_EQ(problems(log), c.expected);
        // Whatever was created before the failure must have been released by the time make()
        // returns.
        EXPECT_EQ(standin.aliveTotal(), 0u);
    }
    {
        SCOPED_TRACE("pure software without REF");
        D3D9Standin standin;
        // Hardware creation would work here, yet the request for pure software must not fall back
        // to it: it needs the reference device, which is missing.
        standin.config().deviceCreation = {{DEVTYPE_HAL, CREATE_HARDWARE_VERTEXPROCESSING}};
        RecordingLogger log;
        SArgs a;
        a.pureSoftware = true;
        EXPECT_EQ(make(a), nullptr);
        EXPECT_EQ(problems(log), (std::vector<std::string>{error("Was not able to create Direct3D9 software device."),
                                                           error("Was not able to create DIRECT3D9 device.")}));
    }
}

TEST(D3D9DriverCreation, AdapterByDeviceNameAndIdentification)
{
    D3D9Standin standin;
    standin::SAdapterConfig second;
    second.deviceName = "\\\\.\\DISPLAY2";
    second.vendorId = 0x8086;
    standin.config().adapters.push_back(second);
    struct SCase
    {
        const char* displayName;
        u32 adapter;
    };
    // The display name given may go on past the adapter's device name, as the monitor suffix
    // shows, and still selects it. An unknown name and no name both give adapter 0.
    for (const SCase& c : {SCase{"\\\\.\\DISPLAY2\\Monitor0", 1}, SCase{"\\\\.\\DISPLAY9", 0}, SCase{nullptr, 0}}) {
        SCOPED_TRACE(c.displayName ? c.displayName : "none");
        RecordingLogger log;
        SArgs a;
        a.displayName = c.displayName;
        CD3D9Driver* driver = make(a);
        ASSERT_NE(driver, nullptr);
        // Exactly one attempt, so the call examined below is the one that made the device.
        EXPECT_EQ(standin.log().count("CreateDevice"), 1u);
        const std::vector<std::string> calls = standin.log().callsText();
        bool found = false;
        // The space after the number is part of the comparison, so adapter 1 would not match a
        // call for adapter 10.
        for (const std::string& call : calls)
            if (call.rfind("CreateDevice ", 0) == 0)
                found = call.rfind("CreateDevice " + std::to_string(c.adapter) + " ", 0) == 0;
        EXPECT_TRUE(found);
        EXPECT_TRUE(log.has("Stand-in Display Adapter standin.dll 6.14.10.1", ELL_INFORMATION));
        EXPECT_EQ(driver->vendorText(), c.adapter == 1 ? "Intel Corporation" : "NVIDIA Corporation");
        EXPECT_TRUE(problems(log).empty());
        driver->releaseReference();
        standin.log().clear();
    }
}

TEST(D3D9DriverCreation, VendorTable)
{
    // The last row is an id outside the known ones. It is reported in decimal: 0x1234 is 4660.
    const std::pair<u32, const char*> table[] = {{0x1002, "ATI Technologies Inc."},
                                                 {0x102B, "Matrox Electronic Systems Ltd."},
                                                 {0x10DE, "NVIDIA Corporation"},
                                                 {0x121A, "3dfx Interactive Inc"},
                                                 {0x5333, "S3 Graphics Co., Ltd."},
                                                 {0x8086, "Intel Corporation"},
                                                 {0x1234, "Unknown VendorId: 4660"}};
    for (const auto& [id, name] : table) {
        D3D9Standin standin;
        standin.config().adapters[0].vendorId = id;
        CD3D9Driver* driver = make();
        ASSERT_NE(driver, nullptr);
        EXPECT_EQ(driver->vendorText(), name);
        driver->releaseReference();
    }
}

TEST(D3D9DriverCreation, PresentParameters)
{
    struct SCase
    {
        bool fullscreen;
        u32 bits;
        bool vsync;
        u32 width, height;
        EFormat format;
        ESwapEffect swap;
        EPresentInterval interval;
    };
    // Windowed mode ignores the requested 16 bits and takes the desktop's format, while fullscreen
    // turns the bits into R5G6B5 or X8R8G8B8. The swap effect follows the mode too: copy in a
    // window, flip in fullscreen.
    const SCase cases[] = {
        // Windowed asks for 0 x 0, which the platform fills with the client size.
        {false, 16, false, 800, 600, FMT_X8R8G8B8, SWAPEFFECT_COPY, PRESENT_INTERVAL_IMMEDIATE},
        {true, 16, true, 640, 480, FMT_R5G6B5, SWAPEFFECT_FLIP, PRESENT_INTERVAL_ONE},
        {true, 32, false, 640, 480, FMT_X8R8G8B8, SWAPEFFECT_FLIP, PRESENT_INTERVAL_IMMEDIATE},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fullscreen << " " << c.bits);
        D3D9Standin standin;
        SArgs a;
        a.fullscreen = c.fullscreen;
        a.bits = c.bits;
        a.vsync = c.vsync;
        CD3D9Driver* driver = make(a);
        ASSERT_NE(driver, nullptr);
        // A reference into the driver, so it is read before the release at the end of the round.
        const SPresentParameters& p = driver->presentation();
        EXPECT_EQ(p.backBufferWidth, c.width);
        EXPECT_EQ(p.backBufferHeight, c.height);
        EXPECT_EQ(p.backBufferFormat, c.format);
        EXPECT_EQ(p.backBufferCount, 1u);
        EXPECT_EQ(p.swapEffect, c.swap);
        EXPECT_EQ(p.windowed, !c.fullscreen);
        // 0 leaves the refresh rate to the system, also in fullscreen.
        EXPECT_EQ(p.fullScreenRefreshRate, 0u);
        EXPECT_TRUE(p.enableAutoDepthStencil);
        EXPECT_EQ(p.presentationInterval, c.interval);
        // With no device window given, Direct3D presents to the focus window, which is why that
        // one is checked next.
        EXPECT_EQ(p.deviceWindow, nullptr);
        EXPECT_EQ(standin.device()->focusWindow(), D3D9Standin::window());
        driver->releaseReference();
    }
}

TEST(D3D9DriverCreation, AntiAliasing)
{
    {
        D3D9Standin standin;
        // The number is how many quality levels a sample type has. Levels count from 0, so 3 of
        // them make 2 the highest, and that is the one the driver has to ask for.
        standin.config().multiSample = {{MULTISAMPLE_NONE, 1}, {MULTISAMPLE_2_SAMPLES, 3}};
        RecordingLogger log;
        SArgs a;
        a.antiAlias = true;
        CD3D9Driver* driver = make(a);
        ASSERT_NE(driver, nullptr);
        EXPECT_EQ(driver->presentation().multiSampleType, MULTISAMPLE_2_SAMPLES);
        EXPECT_EQ(driver->presentation().multiSampleQuality, 2u);
        // Direct3D 9 allows multisampling with the discard swap effect alone, so the usual copy
        // for a window must give way.
        EXPECT_EQ(driver->presentation().swapEffect, SWAPEFFECT_DISCARD);
        EXPECT_EQ(standin.device()->state().renderStates[RS_MULTISAMPLEANTIALIAS], 1u);
        EXPECT_TRUE(problems(log).empty());
        driver->releaseReference();
    }
    // With no sample type available the driver is still made. It has to go back to the swap effect
    // it would use without anti-aliasing, which is why both modes are tried.
    for (bool fullscreen : {false, true}) {
        D3D9Standin standin;
        standin.config().multiSample = {{MULTISAMPLE_NONE, 1}};
        RecordingLogger log;
        SArgs a;
        a.antiAlias = true;
        a.fullscreen = fullscreen;
        CD3D9Driver* driver = make(a);
        ASSERT_NE(driver, nullptr);
        EXPECT_EQ(driver->presentation().multiSampleType, MULTISAMPLE_NONE);
        EXPECT_EQ(driver->presentation().swapEffect, fullscreen ? SWAPEFFECT_FLIP : SWAPEFFECT_COPY);
        EXPECT_EQ(problems(log), std::vector<std::string>{warning(
                                     "Anti aliasing disabled because hardware/driver lacks necessary caps.")});
        driver->releaseReference();
    }
}

TEST(D3D9DriverCreation, DepthStencilSearch)
{
    struct SCase
    {
        const char* name;
        // What the device supports at all. The display format has to be in the set too, beside the
        // depth formats.
        std::set<EFormat> formats;
        // Depth formats that also fit the display format. Just D24S8 is held to this, as the cases
        // with an empty set show.
        std::set<EFormat> matches;
        bool stencil;
        EFormat chosen;
        bool stencilOn;
        std::vector<std::string> messages;
    };
    const std::set<EFormat> all = {FMT_X8R8G8B8, FMT_D24S8, FMT_D24X4S4, FMT_D15S1, FMT_D32, FMT_D24X8, FMT_D16};
    // With stencil the order is D24S8, D24X4S4, D15S1, without it D32, D24X8, D16. If D24S8 is
    // supported but does not match, the other stencil formats are not tried: the second case has
    // them all and still ends at D32 with stencil off.
    const SCase cases[] = {
        {"D24S8", all, {FMT_D24S8}, true, FMT_D24S8, true, {}},
        {"D24S8 without match", all, {}, true, FMT_D32, false,
         {warning("Depth-stencil format is not compatible with display format, disabling stencil buffer.")}},
        {"D24X4S4 without match test", {FMT_X8R8G8B8, FMT_D24X4S4, FMT_D15S1}, {}, true, FMT_D24X4S4, true, {}},
        {"D15S1 without match test", {FMT_X8R8G8B8, FMT_D15S1, FMT_D16}, {}, true, FMT_D15S1, true, {}},
        {"no stencil format", {FMT_X8R8G8B8, FMT_D24X8, FMT_D16}, {}, true, FMT_D24X8, false,
         {warning("Device does not support stencilbuffer, disabling stencil buffer.")}},
        {"D32 first", all, {}, false, FMT_D32, false, {}},
        {"D24X8 next", {FMT_X8R8G8B8, FMT_D24X8, FMT_D16}, {}, false, FMT_D24X8, false, {}},
        {"D16 last", {FMT_X8R8G8B8, FMT_D16}, {}, false, FMT_D16, false, {}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        D3D9Standin standin;
        standin.config().deviceFormats = c.formats;
        standin.config().depthStencilMatches = c.matches;
        RecordingLogger log;
        SArgs a;
        a.stencil = c.stencil;
        CD3D9Driver* driver = make(a);
        ASSERT_NE(driver, nullptr);
        EXPECT_EQ(driver->presentation().autoDepthStencilFormat, c.chosen);
        EXPECT_EQ(driver->stencilBufferOn(), c.stencilOn);
        // An empty list matters as much as a text: a search that ends at a later format without
        // losing the stencil buffer must not warn.
        EXPECT_EQ(problems(log), c.messages);
        driver->releaseReference();
    }
}

TEST(D3D9DriverCreation, DeviceFallbacksAndStencilCaps)
{
    struct SCase
    {
        std::set<std::pair<EDeviceType, u32>> creation;
        bool pureSoftware, fpu;
        EDeviceType type;
        u32 flags;
    };
    // The first three cases allow one kind of vertex processing each, so the driver has to work
    // down from hardware through mixed to software. In the last, hardware is available and must be
    // passed over for the reference device.
    const SCase cases[] = {
        {{{DEVTYPE_HAL, CREATE_HARDWARE_VERTEXPROCESSING}}, false, false, DEVTYPE_HAL,
         CREATE_HARDWARE_VERTEXPROCESSING},
        {{{DEVTYPE_HAL, CREATE_MIXED_VERTEXPROCESSING}}, false, true, DEVTYPE_HAL,
         CREATE_MIXED_VERTEXPROCESSING | CREATE_FPU_PRESERVE},
        {{{DEVTYPE_HAL, CREATE_SOFTWARE_VERTEXPROCESSING}}, false, false, DEVTYPE_HAL,
         CREATE_SOFTWARE_VERTEXPROCESSING},
        {{{DEVTYPE_HAL, CREATE_HARDWARE_VERTEXPROCESSING}, {DEVTYPE_REF, CREATE_SOFTWARE_VERTEXPROCESSING}}, true, true,
         DEVTYPE_REF, CREATE_SOFTWARE_VERTEXPROCESSING | CREATE_FPU_PRESERVE},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.flags);
        D3D9Standin standin;
        standin.config().deviceCreation = c.creation;
        RecordingLogger log;
        SArgs a;
        a.pureSoftware = c.pureSoftware;
        a.fpu = c.fpu;
        CD3D9Driver* driver = make(a);
        ASSERT_NE(driver, nullptr);
        EXPECT_EQ(standin.device()->deviceType(), c.type);
        EXPECT_EQ(standin.device()->behaviourFlags(), c.flags);
        // Falling back to slower vertex processing is silent. It logs no warning.
        EXPECT_TRUE(problems(log).empty());
        driver->releaseReference();
    }
    D3D9Standin standin;
    // A depth format with stencil is found, but keep and saturating increment are not all the
    // operations the driver needs. So the stencil buffer is turned off after the device exists,
    // with a message unlike those of the format search.
    standin.config().caps.stencilCaps = STENCILCAPS_KEEP | STENCILCAPS_INCRSAT;
    RecordingLogger log;
    SArgs a;
    a.stencil = true;
    CD3D9Driver* driver = make(a);
    ASSERT_NE(driver, nullptr);
    EXPECT_FALSE(driver->stencilBufferOn());
    EXPECT_EQ(problems(log), std::vector<std::string>{warning(
                                 "Device not able to use stencil buffer, disabling stencil buffer.")});
    driver->releaseReference();
}

TEST(D3D9DriverCreation, StartStatesAnisotropyAndBackBufferFormat)
{
    // The device's anisotropy is used up to a ceiling of 16: 4 stays 4, 32 becomes 16.
    for (auto [caps, expected] : {std::pair<u32, u32>{4, 4}, {32, 16}}) {
        D3D9Standin standin;
        standin.config().caps.maxAnisotropy = caps;
        // Fewer units than the four stages checked below: the sampler state is set on all four
        // regardless, while textureUnits() reports 2.
        standin.config().caps.maxSimultaneousTextures = 2;
        CD3D9Driver* driver = make();
        ASSERT_NE(driver, nullptr);
        for (u32 s = 0; s < 4; ++s)
            EXPECT_EQ(standin.device()->state().samplerStates[s][SAMP_MAXANISOTROPY], expected);
        EXPECT_EQ(standin.device()->state().fvf, FVF_STANDARD);
        EXPECT_EQ(driver->textureUnits(), 2u);
        EXPECT_EQ(driver->currentRenderMode(), 2);
        // Creation counts as a reset, so this is already true before the first frame.
        EXPECT_TRUE(driver->wasReset());
        ASSERT_EQ(driver->depthSurfaceList().size(), 1u);
        EXPECT_NE(driver->depthSurfaceList()[0]->Surface, nullptr);
        EXPECT_EQ(driver->depthSurfaceList()[0]->Size, core::size2du(640, 480));
        EXPECT_EQ(driver->platformHandles().Direct3DDevice, standin.device());
        driver->releaseReference();
        // The depth surface in that list is counted too, so the driver must have let go of it.
        EXPECT_EQ(standin.aliveTotal(), 0u);
    }
    struct SCase
    {
        EFormat desktop;
        bool backBufferFails;
        EFormat d3dFormat;
        EColorFormat colour;
    };
    // The driver takes its format from the back buffer, which in a window follows the desktop.
    // X8R8G8B8 is reported as A8R8G8B8, the 16-bit formats stay as they are, and if the back
    // buffer cannot be fetched A8R8G8B8 is assumed, even on a 16-bit desktop.
    const SCase cases[] = {{FMT_X8R8G8B8, false, FMT_A8R8G8B8, ECF_A8R8G8B8},
                           {FMT_R5G6B5, false, FMT_R5G6B5, ECF_R5G6B5},
                           {FMT_X1R5G5B5, false, FMT_X1R5G5B5, ECF_A1R5G5B5},
                           {FMT_R5G6B5, true, FMT_A8R8G8B8, ECF_A8R8G8B8}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.desktop);
        D3D9Standin standin;
        standin.config().adapters[0].mode.format = c.desktop;
        // Without this the device might not support the desktop's format, and creation would fail
        // before the back buffer is read.
        standin.config().deviceFormats.insert(c.desktop);
        if (c.backBufferFails)
            standin.config().failures["GetBackBuffer"] = RES_INVALIDCALL;
        CD3D9Driver* driver = make();
        ASSERT_NE(driver, nullptr);
        EXPECT_EQ(driver->backBufferD3DFormat(), c.d3dFormat);
        EXPECT_EQ(driver->backBufferFormat(), c.colour);
        driver->releaseReference();
    }
    // Several device formats share one colour format: the unused X bits count as alpha, and
    // A8B8G8R8 is given as A8R8G8B8. D16 is no colour format and shows the fallback, A1R5G5B5.
    const std::pair<EFormat, EColorFormat> table[] = {
        {FMT_R8G8B8, ECF_R8G8B8},   {FMT_A8R8G8B8, ECF_A8R8G8B8}, {FMT_X8R8G8B8, ECF_A8R8G8B8},
        {FMT_A8B8G8R8, ECF_A8R8G8B8}, {FMT_R5G6B5, ECF_R5G6B5},   {FMT_A1R5G5B5, ECF_A1R5G5B5},
        {FMT_X1R5G5B5, ECF_A1R5G5B5}, {FMT_D16, ECF_A1R5G5B5}};
    for (const auto& [format, colour] : table)
        EXPECT_EQ(d3dFormatToColorFormat(format), colour) << format;
}

} // namespace
} // namespace ulx::video
