// The Direct3D 8 driver's creation, frames, reset and answers on the
// stand-in's Direct3D 8 face.

#include "tests/support/D3D8Standin.h"
#include "tests/support/RecordingLogger.h"
#include "video/d3d8/CD3D8Driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace ulx::video {
namespace {

using namespace d3d9;
namespace standin = d3d9::standin;
using test::D3D8Standin;
using test::RecordingLogger;

struct SArgs
{
    bool fullscreen = false, stencil = true, pureSoftware = false, vsync = false, antiAlias = false;
    u32 bits = 32;
};

// Returns null when creation fails; otherwise the caller owns the reference and has to release it.
CD3D8Driver* make(const SArgs& a = SArgs())
{
    return static_cast<CD3D8Driver*>(makeDirect3D8Driver({800, 600}, D3D8Standin::window(), a.bits, a.fullscreen,
                                                         a.stencil, nullptr, a.pureSoftware, false, a.vsync,
                                                         a.antiAlias));
}

// Pairs each line with the level at the same index and keeps warnings and above. Comparing the
// whole result also proves that no further warning came, while information lines such as the
// renderer's name don't disturb it.
std::vector<std::string> problems(const RecordingLogger& log)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < log.lines.size(); ++i)
        if (log.levels[i] >= ELL_WARNING)
            out.push_back(log.lines[i]);
    return out;
}

// An entry point that can be found and called but yields no interface, for the last of the three
// loading failures.
d3d8::IDirect3D8* nullCreate(u32) { return nullptr; }

TEST(D3D8DriverCreation, TheThreeLoadingMessages)
{
    {
        RecordingLogger log;
        EXPECT_EQ(make(), nullptr);
        EXPECT_EQ(problems(log), std::vector<std::string>{"Error, could not load d3d8.dll."});
    }
    {
        RecordingLogger log;
        // A module with an empty entry table gets past loading and fails at the lookup of the
        // create function.
        os::registerModule(d3d8::MODULE_NAME, nullptr, 0);
        EXPECT_EQ(make(), nullptr);
        // Registrations are global, so this one has to go before the next block registers its own
        // under the same name, and before other tests run.
        os::unregisterModule(d3d8::MODULE_NAME);
        EXPECT_EQ(problems(log), std::vector<std::string>{"Error, could not get proc adress of Direct3DCreate8."});
    }
    {
        RecordingLogger log;
        const os::SModuleEntry entry{d3d8::CREATE_ENTRY, reinterpret_cast<os::ModuleEntryPoint>(&nullCreate)};
        // Now both the module and its entry are found, which leaves the null interface as the
        // reason for the failure.
        os::registerModule(d3d8::MODULE_NAME, &entry, 1);
        EXPECT_EQ(make(), nullptr);
        os::unregisterModule(d3d8::MODULE_NAME);
        EXPECT_EQ(problems(log), std::vector<std::string>{"Error initializing D3D."});
    }
}

TEST(D3D8DriverCreation, AdapterZeroWithItsLineAndSdk220)
{
    D3D8Standin standin;
    standin::SAdapterConfig second;
    second.description = "Second";
    // With a second adapter present, asking for adapter 0 is a real choice and not the one
    // possibility.
    standin.config().adapters.push_back(second);
    RecordingLogger log;
    CD3D8Driver* driver = make();
    ASSERT_NE(driver, nullptr);
    const std::vector<std::string> calls = standin.log().callsText();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "Direct3DCreate8 220"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "GetAdapterIdentifier 0 2"), calls.end());
    EXPECT_TRUE(log.has("Using renderer: Direct3D 8.1", ELL_INFORMATION));
    EXPECT_TRUE(log.has("Stand-in Display Adapter standin.dll 6.14.10.1", ELL_INFORMATION));
    EXPECT_EQ(problems(log), std::vector<std::string>());
    EXPECT_EQ(std::u16string(driver->driverName()), u"Direct3D 8.1");
    EXPECT_EQ(static_cast<s32>(driver->driverType()), 3);
    EXPECT_EQ(driver->vendorText(), "Not available on this driver.");
    // The arguments asked for 32 bits, but this windowed driver reports a 16-bit format, so the
    // bit count does not decide it here.
    EXPECT_EQ(driver->backBufferFormat(), ECF_R5G6B5);
    // The anisotropy goes to the four stages as a stage state.
    for (u32 s = 0; s < 4; ++s)
        EXPECT_EQ(standin.device()->state().samplerStates[s][SAMP_MAXANISOTROPY], 16u);
    // Creation itself already sets the standard vertex format, before anything is drawn.
    EXPECT_EQ(standin.device()->state().fvf, FVF_STANDARD);
    driver->releaseReference();
    EXPECT_EQ(standin.aliveTotal(), 0u);
}

TEST(D3D8DriverCreation, PresentParametersAndAntiAliasing)
{
    D3D8Standin standin;
    {
        SArgs a;
        // Vertical sync must not change the interval of a windowed driver: Direct3D 8 accepts just
        // the default one there. The fullscreen block below gets interval one from the same
        // switch.
        a.vsync = true;
        CD3D8Driver* d = make(a);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->presentation().presentationInterval, PRESENT_INTERVAL_DEFAULT);
        EXPECT_TRUE(d->presentation().windowed);
        EXPECT_EQ(d->presentation().swapEffect, SWAPEFFECT_COPY);
        EXPECT_EQ(d->presentation().autoDepthStencilFormat, FMT_D24S8);
        d->releaseReference();
    }
    {
        SArgs a;
        a.fullscreen = true;
        a.bits = 16;
        a.vsync = true;
        a.antiAlias = true;
        CD3D8Driver* d = make(a);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->presentation().presentationInterval, PRESENT_INTERVAL_ONE);
        EXPECT_EQ(d->presentation().backBufferFormat, FMT_R5G6B5);
        EXPECT_EQ(d->presentation().multiSampleType, MULTISAMPLE_2_SAMPLES);
        // Direct3D allows multisampling with the discard swap effect alone, so anti-aliasing
        // replaces the copy used in the window above.
        EXPECT_EQ(d->presentation().swapEffect, SWAPEFFECT_DISCARD);
        EXPECT_EQ(standin.device()->state().renderStates[RS_MULTISAMPLEANTIALIAS], 1u);
        d->releaseReference();
    }
    {
        // Only two samples are tried.
        standin.config().multiSample.erase(MULTISAMPLE_2_SAMPLES);
        RecordingLogger log;
        SArgs a;
        a.antiAlias = true;
        CD3D8Driver* d = make(a);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->presentation().multiSampleType, MULTISAMPLE_NONE);
        EXPECT_EQ(problems(log),
                  std::vector<std::string>{"Anti aliasing disabled because hardware/driver lacks necessary caps."});
        // The log spans the whole test, so the two calls are shared between the fullscreen driver
        // above and this one, one check each. A search through other sample counts would raise the
        // number.
        EXPECT_EQ(standin.log().count("CheckDeviceMultiSampleType"), 2u);
        d->releaseReference();
    }
    {
        // The depth-stencil search of the Direct3D 9 driver.
        standin.config().deviceFormats.erase(FMT_D24S8);
        // Removing both formats leaves the search to end at D24X8. That one has no stencil bits,
        // so the stencil buffer asked for by default is switched off with a warning.
        standin.config().deviceFormats.erase(FMT_D32);
        RecordingLogger log;
        CD3D8Driver* d = make();
        ASSERT_NE(d, nullptr);
        EXPECT_FALSE(d->stencilBufferOn());
        EXPECT_EQ(d->presentation().autoDepthStencilFormat, FMT_D24X8);
        EXPECT_EQ(problems(log),
                  std::vector<std::string>{"Device does not support stencilbuffer, disabling stencil buffer."});
        d->releaseReference();
    }
}

TEST(D3D8DriverCreation, DeviceFallbacksWithThisDriversMessages)
{
    D3D8Standin standin;
    const struct
    {
        bool pureSoftware;
        std::set<std::pair<EDeviceType, u32>> working;
        // Warnings in the order they come. A fallback that works stays silent: in the first row
        // just software vertex processing on the hardware device succeeds, and nothing is logged.
        // With nothing working there are two warnings, and the first depends on whether software
        // was asked for.
        std::vector<std::string> messages;
        u32 madeWith; // vertex-processing flag, 0: none made
    } cases[] = {
        {false, {{DEVTYPE_HAL, CREATE_SOFTWARE_VERTEXPROCESSING}}, {}, CREATE_SOFTWARE_VERTEXPROCESSING},
        {false, {}, {"Was not able to create Direct3D8 device.", "Was not able to create Direct3D8 device."}, 0},
        {true, {}, {"Was not able to create Direct3D8 software device.", "Was not able to create Direct3D8 device."}, 0},
        {true, {{DEVTYPE_REF, CREATE_SOFTWARE_VERTEXPROCESSING}}, {}, CREATE_SOFTWARE_VERTEXPROCESSING},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.messages.size());
        standin.config().deviceCreation = c.working;
        RecordingLogger log;
        SArgs a;
        a.pureSoftware = c.pureSoftware;
        CD3D8Driver* d = make(a);
        EXPECT_EQ(d != nullptr, c.madeWith != 0);
        EXPECT_EQ(problems(log), c.messages);
        if (d) {
            // The mask leaves other behaviour flags free to be set. There is no device to ask when
            // creation failed, so this stays inside the check.
            EXPECT_EQ(standin.device()->behaviourFlags() & c.madeWith, c.madeWith);
            d->releaseReference();
        }
        // This covers the failed creations too: a driver that could not be made must leave no
        // interface behind.
        EXPECT_EQ(standin.aliveTotal(), 0u);
    }
}

TEST(D3D8DriverAnswers, FeaturesAndShaders)
{
    D3D8Standin standin;
    // Set before the driver is made, so it is created on a device that reports no simultaneous
    // render targets.
    standin.config().caps.numSimultaneousRTs = 0;
    RecordingLogger log;
    CD3D8Driver* d = make();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->supportsFeature(0)) << "render to texture whatever the caps";
    EXPECT_FALSE(d->supportsFeature(19));
    EXPECT_TRUE(d->supportsFeature(7));
    d->setFeatureDisabled(0, true);
    EXPECT_FALSE(d->supportsFeature(0));
    EXPECT_EQ(d->registerAsmShader("vs.1.1\n", "ps.1.1\n", nullptr, EMT_SOLID, 0), -1);
    // The next comparison takes in lines of all levels, so what creation and the assembler shader
    // logged has to go first.
    log.lines.clear();
    EXPECT_EQ(d->registerHighLevelShader("float4 main() : COLOR { return 1; }", "main", EVST_VS_1_1, nullptr, nullptr,
                                         EPST_PS_1_1, nullptr, EMT_SOLID, 0),
              -1);
    EXPECT_EQ(log.lines, std::vector<std::string>{"High level shader materials not available in this driver, sorry"});
    const f32 v[4] = {1, 2, 3, 4};
    log.lines.clear();
    EXPECT_FALSE(d->setVertexShaderConstant("x", v, 4));
    EXPECT_FALSE(d->setPixelShaderConstant("x", v, 4));
    // One line for the vertex constant and one for the pixel constant, so the same text twice.
    EXPECT_EQ(log.lines, std::vector<std::string>(2, "Cannot set constant, no HLSL supported in D3D8"));
    d->setVertexShaderConstant(v, 7, 1);
    // A register holds four floats, so one register written at 7 puts the last value, 4, into its
    // component 3.
    EXPECT_EQ(standin.device()->state().vertexConstants[7][3], 4.0f);
    d->releaseReference();
    EXPECT_EQ(standin.aliveTotal(), 0u);
}

TEST(D3D8DriverFrames, MessagesDepthAndReset)
{
    D3D8Standin standin;
    CD3D8Driver* d = make();
    ASSERT_NE(d, nullptr);
    // Left on for the whole test. An inverted depth would normally clear to 0, so the check of the
    // clear calls below has something to catch.
    d->setInvertDepth(true);
    ASSERT_TRUE(d->beginFrame(true, true, SColor(0xff000000), nullptr, nullptr));
    d->clearZBuffer();
    ASSERT_TRUE(d->endFrame());
    // Depth always clears to 1.
    for (const std::string& call : standin.log().callsText())
        if (call.rfind("Clear", 0) == 0) {
            EXPECT_NE(call.find(" 1.000000 "), std::string::npos) << call;
        }

    const struct
    {
        const char* method;
        Result code;
        const char* message;
    } failures[] = {{"Clear", RES_INVALIDCALL, "Direct3D8 clear failed."},
                    {"BeginScene", RES_INVALIDCALL, "Direct3D8 begin scene failed."}};
    for (const auto& f : failures) {
        RecordingLogger log;
        standin.config().failures[f.method] = f.code;
        d->beginFrame(true, true, SColor(0), nullptr, nullptr);
        // Cleared before endFrame, which would otherwise run with the failure still in place.
        standin.config().failures.clear();
        EXPECT_TRUE(log.has(f.message, ELL_WARNING)) << f.message;
        // Ends the frame whether or not it could begin, so that the next round starts from the
        // same point.
        d->endFrame();
    }
    {
        RecordingLogger log;
        standin.config().failures["Clear"] = RES_INVALIDCALL;
        // Called outside a frame and on its own, this clear reports with its own message and not
        // with the one beginFrame uses.
        d->clearZBuffer();
        standin.config().failures.clear();
        EXPECT_TRUE(log.has("CD3D8Driver clearZBuffer() failed.", ELL_WARNING));
    }
    {
        RecordingLogger log;
        ASSERT_TRUE(d->beginFrame(true, true, SColor(0), nullptr, nullptr));
        // Set once the frame has begun, so the begin succeeds and the failure hits the present at
        // its end.
        standin.config().failures["Present"] = RES_INVALIDCALL;
        EXPECT_FALSE(d->endFrame());
        standin.config().failures.clear();
        EXPECT_TRUE(log.has("DIRECT3D8 present failed.", ELL_WARNING));
    }
    {
        // Loss, then the reset with its messages.
        RecordingLogger log;
        ASSERT_TRUE(d->beginFrame(true, true, SColor(0), nullptr, nullptr));
        // The device goes away in the middle of a frame, so the loss first shows when endFrame
        // presents.
        standin.device()->loseDevice();
        EXPECT_FALSE(d->endFrame());
        EXPECT_TRUE(log.has("DIRECT3D8 device lost.", ELL_WARNING));
        EXPECT_FALSE(d->beginFrame(true, true, SColor(0), nullptr, nullptr));
        standin.device()->allowReset();
        ASSERT_TRUE(d->beginFrame(true, true, SColor(0), nullptr, nullptr));
        EXPECT_TRUE(log.has("Resetting D3D8 device.", ELL_INFORMATION));
        EXPECT_TRUE(d->wasReset());
        d->endFrame();
    }
    const struct
    {
        Result code;
        const char* message;
    } resets[] = {{RES_DEVICELOST, "Resetting failed due to device lost."},
                  {RES_OUTOFVIDEOMEMORY, "Resetting failed."},
                  {RES_INVALIDCALL, "Resetting failed."}};
    for (const auto& r : resets) {
        RecordingLogger log;
        standin.config().failures["Reset"] = r.code;
        // A lost device gets a message of its own; the other two codes share the general one. The
        // line announcing the reset is information, so the filter drops it from the comparison.
        EXPECT_FALSE(d->resetDevice());
        standin.config().failures.clear();
        EXPECT_EQ(problems(log), std::vector<std::string>{r.message});
    }
    // A resize resets without touching the present parameters.
    const u32 width = d->presentation().backBufferWidth;
    d->screenResized({640, 480});
    // The screen size follows the resize to 640 by 480, while the back buffer width stays at its
    // old value.
    EXPECT_EQ(d->presentation().backBufferWidth, width);
    EXPECT_EQ(d->screenSize(), core::size2du(640, 480));
    d->releaseReference();
    EXPECT_EQ(standin.aliveTotal(), 0u);
}

TEST(D3D8DriverStates, TransformsLightsClipPlanesViewportAndFog)
{
    D3D8Standin standin;
    standin.config().caps.maxActiveLights = 2;
    CD3D8Driver* d = make();
    ASSERT_NE(d, nullptr);
    // Only view, world and projection count as a change of the transformation.
    const struct
    {
        ETransformationState state;
        bool marks;
    } transforms[] = {{ETS_TEXTURE_1, false}, {ETS_WORLD, true}, {ETS_TEXTURE_0, false}, {ETS_VIEW, true},
                      {ETS_PROJECTION, true}};
    core::matrix4 m;
    m[12] = 7.0f;
    for (const auto& t : transforms) {
        SCOPED_TRACE(static_cast<s32>(t.state));
        // A driver of its own for each state, so that a mark left by one transformation can't be
        // taken for that of the next.
        CD3D8Driver* fresh = make();
        ASSERT_NE(fresh, nullptr);
        // A new driver may start out marked as changed, so the expected value is the old mark or
        // the new one. A texture matrix must leave it as it was.
        const bool before = fresh->transformationHasChanged();
        fresh->setMatrix(t.state, m);
        EXPECT_EQ(fresh->transformationHasChanged(), before || t.marks);
        // The matrix is stored in any case, including for the states that don't mark a change.
        EXPECT_EQ(fresh->matrix(t.state)[12], 7.0f);
        fresh->releaseReference();
    }
    d->setMatrix(ETS_TEXTURE_1, m);
    EXPECT_EQ(standin.device()->state().stageStates[1][TSS_TEXTURETRANSFORMFLAGS], static_cast<u32>(TTFF_COUNT2));
    EXPECT_EQ(standin.device()->state().transforms[TS_TEXTURE0 + 1].m[12], 7.0f);

    // Lights up to the device's count, then off again.
    SLight l;
    l.Position = core::vector3df(1, 2, 3);
    l.LightType = ELT_SPOT;
    l.OuterCone = 45.0f;
    // The device allows two lights, so the third is dropped and index 1 is the last one in use.
    for (int i = 0; i < 3; ++i)
        d->addLight(l);
    EXPECT_EQ(d->lightCount(), 2u);
    const standin::SDeviceState& after = standin.device()->state();
    EXPECT_EQ(after.lights.at(1).type, LIGHT_SPOT);
    // The light gives the half angle in degrees, the device wants the full cone in radians: 45
    // doubled is 90 degrees, or pi / 2.
    EXPECT_FLOAT_EQ(after.lights.at(1).phi, 3.14159265f / 2);
    EXPECT_TRUE(after.lightEnabled.at(1));
    d->clearLights();
    // Clearing must also switch the lights off on the device; emptying the driver's own list would
    // leave them shining.
    EXPECT_FALSE(standin.device()->state().lightEnabled.at(1));
    EXPECT_EQ(d->lightCount(), 0u);

    // Clip planes: read, change and write back the enable bits.
    EXPECT_TRUE(d->setUserClipPlane(2, core::plane3df(core::vector3df(0, 1, 0), 4), true));
    d->enableUserClipPlane(0, true);
    // Each plane owns one bit: plane 2 gives 4 and plane 0 gives 1, together 5. Disabling plane 2
    // takes away the 4 and leaves 1, so neither call may overwrite the other's bit.
    EXPECT_EQ(standin.device()->state().renderStates[RS_CLIPPLANEENABLE], 5u);
    EXPECT_EQ(standin.device()->state().clipPlanes[2][3], 4.0f);
    d->enableUserClipPlane(2, false);
    EXPECT_EQ(standin.device()->state().renderStates[RS_CLIPPLANEENABLE], 1u);
    EXPECT_FALSE(d->setUserClipPlane(6, core::plane3df(), true));
    // An index of 40 would not even fit a shift in a 32-bit mask, so it has to be turned away
    // before the bit is formed.
    EXPECT_FALSE(d->setUserClipPlane(40, core::plane3df(), true));

    // The viewport is held to the screen.
    d->setViewport(core::recti(-10, 20, 1000, 1000));
    EXPECT_EQ(standin.device()->state().viewport.x, 0u);
    EXPECT_EQ(standin.device()->state().viewport.y, 20u);
    EXPECT_EQ(standin.device()->state().viewport.width, 800u);
    // The rectangle is cut to 800 by 600: left goes from -10 to 0, right and bottom from 1000 to
    // 800 and 600. The top stays at 20, which leaves a height of 580.
    EXPECT_EQ(standin.device()->state().viewport.height, 580u);
    EXPECT_EQ(d->viewport(), core::recti(0, 20, 800, 600));
    {
        RecordingLogger log;
        // The left edge at 900 lies beyond the screen's 800, so cutting leaves no area, and the
        // driver has to warn.
        d->setViewport(core::recti(900, 0, 950, 10));
        EXPECT_TRUE(log.has("Failed setting the viewport.", ELL_WARNING));
    }

    // Fog and ambient as the Direct3D 9 driver sets them.
    d->setFogParameters(SColor(0xff102030), false, 1, 2, 0.5f, false, true);
    EXPECT_EQ(standin.device()->state().renderStates[RS_FOGCOLOR], 0xff102030u);
    // Fog that is neither linear nor per pixel ends up as the exponential mode in the vertex fog
    // state.
    EXPECT_EQ(standin.device()->state().renderStates[RS_FOGVERTEXMODE], static_cast<u32>(FOG_EXP));
    EXPECT_EQ(standin.device()->state().renderStates[RS_RANGEFOGENABLE], 1u);
    d->setAmbient(SColorf(1, 0, 0, 1));
    // Red and alpha of 1.0 each become 255, and the packed colour puts alpha first, then red.
    EXPECT_EQ(standin.device()->state().renderStates[RS_AMBIENT], 0xffff0000u);
    d->releaseReference();
    EXPECT_EQ(standin.aliveTotal(), 0u);
}

} // namespace
} // namespace ulx::video
