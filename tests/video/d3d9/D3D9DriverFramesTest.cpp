// The Direct3D 9 driver's frames, device loss, reset and feature answers on
// the stand-in.

#include "tests/support/D3D9Standin.h"
#include "tests/support/FakeClock.h"
#include "tests/support/RecordingLogger.h"
#include "video/d3d9/CD3D9Driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ulx::video {
namespace {

using namespace d3d9;
using test::D3D9Standin;
using test::FakeClock;
using test::RecordingLogger;

class D3D9Frames : public testing::Test
{
protected:
    void SetUp() override { driver = makeWith(SD3D9DriverOptions()); }
    // The count is read after the release because the driver's own objects would still be in it
    // before. A test that makes a second driver has to release it itself, or its objects show up
    // here.
    void TearDown() override
    {
        if (driver)
            driver->releaseReference();
        EXPECT_EQ(standin.aliveTotal(), 0u);
    }

    // The caller owns the returned reference. A null driver is recorded as a failure but still
    // returned, since EXPECT_NE does not stop the test.
    CD3D9Driver* makeWith(const SD3D9DriverOptions& options, bool stencil = false)
    {
        auto* d = static_cast<CD3D9Driver*>(makeDirect3D9DriverWith(options, {100, 80}, D3D9Standin::window(), 32,
                                                                    false, stencil, nullptr, false, false, false,
                                                                    false, nullptr));
        EXPECT_NE(d, nullptr);
        return d;
    }

    // Asks for both colour and depth to be cleared. The colour 0xff102030 is 4279246896 in
    // decimal, the form in which it appears in the call log.
    bool begin() { return driver->beginFrame(true, true, SColor(0xff102030), D3D9Standin::window(), nullptr); }

    // Lines at warning level and above.
    static std::vector<std::string> problems(const RecordingLogger& log)
    {
        // Lines and levels are parallel lists. Information lines such as the reset notice are
        // dropped, so a test can compare the whole result and also catch an unexpected extra
        // warning.
        std::vector<std::string> out;
        for (size_t i = 0; i < log.lines.size(); ++i)
            if (log.levels[i] >= ELL_WARNING)
                out.push_back(log.lines[i]);
        return out;
    }

    D3D9Standin standin;
    FakeClock clock;
    CD3D9Driver* driver = nullptr;
};

// The flag is up on a fresh driver, falls with a successful endFrame and rises again with
// resetDevice. Two presents at the end prove that both frames ran through and the flag did not
// fall on a frame cut short.
TEST_F(D3D9Frames, WasResetUntilTheNextEndFrame)
{
    EXPECT_TRUE(driver->wasReset());
    ASSERT_TRUE(begin());
    EXPECT_TRUE(driver->endFrame());
    EXPECT_FALSE(driver->wasReset());
    EXPECT_TRUE(driver->resetDevice());
    EXPECT_TRUE(driver->wasReset());
    ASSERT_TRUE(begin());
    EXPECT_TRUE(driver->endFrame());
    EXPECT_FALSE(driver->wasReset());
    EXPECT_EQ(standin.device()->presentCount(), 2u);
}

TEST_F(D3D9Frames, LostDeviceSleepsOnceSkipsFramesThenResets)
{
    RecordingLogger log;
    ASSERT_TRUE(begin());
    standin.device()->loseDevice();
    EXPECT_FALSE(driver->endFrame());
    EXPECT_EQ(problems(log), std::vector<std::string>{"Present failed: DIRECT3D9 device lost."});

    for (u32 frame = 1; frame <= 2; ++frame) {
        // Marking the log before each begin limits the comparison to that frame: two probes and
        // nothing else, so no Clear or BeginScene goes to a lost device.
        const size_t mark = standin.log().mark();
        EXPECT_FALSE(begin());
        EXPECT_EQ(clock.sleepCount(), frame);
        // The clock adds up over the whole test: 100 ms after the first skipped frame, 200 ms
        // after the second.
        EXPECT_EQ(clock.sleptTotalMs(), 100u * frame);
        EXPECT_EQ(standin.log().callsText(mark),
                  (std::vector<std::string>{"TestCooperativeLevel", "TestCooperativeLevel"}));
    }

    standin.device()->allowReset();
    const u32 resets = standin.log().count("Reset");
    EXPECT_TRUE(begin());
    // Still 2: once a reset is allowed, the same begin resets the device and starts the frame
    // without another sleep.
    EXPECT_EQ(clock.sleepCount(), 2u);
    EXPECT_EQ(standin.log().count("Reset"), resets + 1);
    // Has to be read before endFrame, which lowers the flag again.
    EXPECT_TRUE(driver->wasReset());
    EXPECT_TRUE(log.has("Resetting D3D9 device.", ELL_INFORMATION));
    EXPECT_TRUE(driver->endFrame());

    // "Not reset" on the second probe also resets.
    ASSERT_TRUE(begin());
    standin.device()->loseDevice();
    EXPECT_FALSE(driver->endFrame());
    // The scripted answer makes the first probe report a lost device, so the driver sleeps once
    // and the total goes from 2 to 3. The second probe then finds a device that may be reset, and
    // the frame starts in the same call.
    standin.config().cooperativeScript = {RES_DEVICELOST};
    standin.device()->allowReset();
    EXPECT_TRUE(begin());
    EXPECT_EQ(clock.sleepCount(), 3u);
    EXPECT_EQ(standin.log().count("Reset"), resets + 2);
    EXPECT_TRUE(driver->endFrame());
}

TEST_F(D3D9Frames, PresentClearAndBeginSceneFailures)
{
    const std::pair<Result, const char*> presents[] = {{RES_DEVICEREMOVED, "Present failed: Device removed."},
                                                       {RES_INVALIDCALL, "Present failed: Invalid Call"},
                                                       {RES_OUTOFMEMORY, "DIRECT3D9 present failed."}};
    // Two codes have a message of their own and the third gets the general one. A fresh logger per
    // round keeps earlier lines out of the exact comparison, and the next begin succeeds because
    // these failures do not count as a lost device.
    for (const auto& [code, message] : presents) {
        RecordingLogger log;
        standin.config().failures["Present"] = code;
        ASSERT_TRUE(begin());
        EXPECT_FALSE(driver->endFrame());
        EXPECT_EQ(problems(log), std::vector<std::string>{message});
        EXPECT_TRUE(log.has(message, ELL_WARNING));
    }
    standin.config().failures.erase("Present");
    {
        RecordingLogger log;
        // A failed Clear is only a warning: the frame is still begun and can be ended.
        standin.config().failures["Clear"] = RES_INVALIDCALL;
        EXPECT_TRUE(begin());
        EXPECT_TRUE(log.has("DIRECT3D9 clear failed.", ELL_WARNING));
        EXPECT_TRUE(driver->endFrame());
        standin.config().failures.erase("Clear");
    }
    {
        RecordingLogger log;
        // A failed BeginScene fails the whole begin, so no endFrame follows here and the next
        // block begins its own frame.
        standin.config().failures["BeginScene"] = RES_INVALIDCALL;
        EXPECT_FALSE(begin());
        EXPECT_EQ(problems(log), std::vector<std::string>{"DIRECT3D9 begin scene failed."});
        EXPECT_TRUE(log.has("DIRECT3D9 begin scene failed.", ELL_WARNING));
        standin.config().failures.erase("BeginScene");
    }
    {
        // EndScene failing fails the frame without a message or a Present.
        ASSERT_TRUE(begin());
        RecordingLogger log;
        standin.config().failures["EndScene"] = RES_INVALIDCALL;
        // The count is taken after begin and before endFrame; an unchanged value shows that
        // endFrame returned before Present.
        const u32 before = standin.device()->presentCount();
        EXPECT_FALSE(driver->endFrame());
        EXPECT_EQ(standin.device()->presentCount(), before);
        EXPECT_TRUE(problems(log).empty());
        standin.config().failures.erase("EndScene");
    }
}

TEST_F(D3D9Frames, ClearFlagsAndDepthValue)
{
    size_t mark = standin.log().mark();
    ASSERT_TRUE(begin());
    // The logged numbers are rectangle count, flags, colour, depth and stencil. Flags 3 is colour
    // (1) plus depth (2), and the depth is cleared to 1.
    EXPECT_EQ(standin.log().callsText(mark)[0], "Clear 0 3 4279246896 1 0");
    EXPECT_TRUE(driver->endFrame());
    driver->setInvertDepth(true);
    mark = standin.log().mark();
    ASSERT_TRUE(driver->beginFrame(false, true, SColor(0), D3D9Standin::window(), nullptr));
    // With inverted depth the far end is 0, so the clear value turns from 1 to 0. Flag 2 alone
    // leaves the colour buffer as it is.
    EXPECT_EQ(standin.log().callsText(mark)[0], "Clear 0 2 0 0 0");
    EXPECT_TRUE(driver->endFrame());
    mark = standin.log().mark();
    driver->clearZBuffer();
    EXPECT_EQ(standin.log().callsText(mark), std::vector<std::string>{"Clear 0 2 0 0 0"});
    RecordingLogger log;
    standin.config().failures["Clear"] = RES_INVALIDCALL;
    driver->clearZBuffer();
    EXPECT_EQ(problems(log), std::vector<std::string>{"CD3D9Driver clearZBuffer() failed."});
}

TEST_F(D3D9Frames, StencilIsClearedWheneverOn)
{
    // The fixture's driver has no stencil buffer. It is released before the pointer is
    // overwritten, or its objects would still be alive in TearDown.
    driver->releaseReference();
    driver = makeWith(SD3D9DriverOptions(), true);
    ASSERT_TRUE(driver->stencilBufferOn());
    const size_t mark = standin.log().mark();
    ASSERT_TRUE(driver->beginFrame(false, false, SColor(0), D3D9Standin::window(), nullptr));
    // Neither colour nor depth was asked for, yet flag 4 is there. The depth value 1 is passed
    // along without effect, as flag 2 is missing.
    EXPECT_EQ(standin.log().callsText(mark)[0], "Clear 0 4 0 1 0");
    EXPECT_TRUE(driver->endFrame());
}

TEST_F(D3D9Frames, ResetMessagesByCode)
{
    struct SCase
    {
        Result code;
        bool deviceRemovedKnown;
        const char* message;
    };
    // Codes the driver knows have their own wording; any other is printed as a number. The last
    // row repeats the device-removed code with deviceRemovedKnown off, which moves it to the
    // numbered form.
    const SCase cases[] = {
        {RES_OUTOFVIDEOMEMORY, true, "Resetting failed due to out of memory."},
        {RES_DRIVERINTERNALERROR, true, "Resetting failed due to internal error."},
        {RES_DEVICELOST, true, "Resetting failed due to device lost."},
        {RES_DEVICENOTRESET, true, "Resetting failed due to not reset."},
        {RES_INVALIDCALL, true, "Resetting failed due to invalid call: You need to release some more surfaces."},
        {RES_DEVICEREMOVED, true, "Resetting failed due to device removed."},
        {-2147467259, true, "Resetting failed due to unknown reason.: -2147467259"},
        {RES_DEVICEREMOVED, false, "Resetting failed due to unknown reason.: -7"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.message);
        SD3D9DriverOptions options;
        options.deviceRemovedKnown = c.deviceRemovedKnown;
        CD3D9Driver* d = makeWith(options);
        ASSERT_NE(d, nullptr);
        // Planted after the driver is made, so that only resetDevice meets it.
        standin.config().failures["Reset"] = c.code;
        RecordingLogger log;
        EXPECT_FALSE(d->resetDevice());
        EXPECT_EQ(problems(log), std::vector<std::string>{c.message});
        EXPECT_TRUE(log.has(c.message, ELL_WARNING));
        // The flag goes up even though the reset failed.
        EXPECT_TRUE(d->wasReset());
        // The device's depth surface is fetched again whatever the result.
        EXPECT_NE(d->depthSurfaceList()[0]->Surface, nullptr);
        standin.config().failures.erase("Reset");
        d->releaseReference();
    }
}

TEST_F(D3D9Frames, SecondBuildPresentTreatsDeviceRemovedAsAnyOther)
{
    SD3D9DriverOptions options;
    // With this off, the code that otherwise gives "Present failed: Device removed." falls through
    // to the general message.
    options.deviceRemovedKnown = false;
    CD3D9Driver* d = makeWith(options);
    ASSERT_NE(d, nullptr);
    standin.config().failures["Present"] = RES_DEVICEREMOVED;
    RecordingLogger log;
    ASSERT_TRUE(d->beginFrame(true, true, SColor(0), D3D9Standin::window(), nullptr));
    EXPECT_FALSE(d->endFrame());
    EXPECT_EQ(problems(log), std::vector<std::string>{"DIRECT3D9 present failed."});
    d->releaseReference();
}

TEST_F(D3D9Frames, SuccessfulResetRestoresStates)
{
    // Fog and ambient are set once, before the reset, and read from the device after it, so the
    // driver has to carry them across.
    driver->setFogParameters(SColor(0xff00ff00), true, 5.0f, 50.0f, 0.5f, false, true);
    driver->setAmbient(SColorf(1.0f, 0.0f, 0.0f, 1.0f));
    ASSERT_TRUE(driver->resetDevice());
    const standin::SDeviceState& s = standin.device()->state();
    EXPECT_EQ(s.fvf, FVF_STANDARD);
    EXPECT_EQ(s.renderStates[RS_FOGCOLOR], 0xff00ff00u);
    EXPECT_EQ(s.renderStates[RS_AMBIENT], SColorf(1.0f, 0.0f, 0.0f, 1.0f).toColor().color);
    EXPECT_EQ(s.renderStates[RS_RANGEFOGENABLE], 1u);
    EXPECT_EQ(driver->currentRenderMode(), 2);
}

TEST_F(D3D9Frames, ScreenResizedResetsWithTheNewSize)
{
    const u32 resets = standin.log().count("Reset");
    // The resize resets the device at once, without waiting for the next beginFrame. With no other
    // render target set, the render target size follows the screen.
    driver->screenResized({320, 200});
    EXPECT_EQ(standin.log().count("Reset"), resets + 1);
    EXPECT_EQ(standin.device()->presentParameters().backBufferWidth, 320u);
    EXPECT_EQ(standin.device()->presentParameters().backBufferHeight, 200u);
    EXPECT_EQ(driver->screenSize(), core::size2du(320, 200));
    EXPECT_EQ(driver->renderTargetSize(), core::size2du(320, 200));
}

TEST_F(D3D9Frames, SmallQueries)
{
    EXPECT_EQ(std::u16string(driver->driverName()), u"Direct3D 9.0");
    EXPECT_EQ(static_cast<s32>(driver->driverType()), 4);
    EXPECT_EQ(driver->maxPrimitiveCount(), standin.config().caps.maxPrimitiveCount);
    EXPECT_EQ(driver->maxLights(), standin.config().caps.maxActiveLights);
    // The cast may move the pointer to the base part of the object, so the comparison is made with
    // the converted address.
    EXPECT_EQ(driver->gpuProgramming(), static_cast<IGPUProgrammingServices*>(driver));
    EXPECT_EQ(driver->platformHandles().Window, D3D9Standin::window());
    EXPECT_NE(driver->platformHandles().Direct3D, nullptr);
}

TEST(D3D9Features, AnswersFollowTheCaps)
{
    struct SCase
    {
        const char* name;
        void (*setCaps)(SCaps&);
        bool stencil;
        // The feature numbers that must answer true; the loop below expects false for every other
        // number it asks.
        std::vector<s32> on;
    };
    const SCase cases[] = {
        {"ordinary", [](SCaps&) {}, true, {0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 19, 20, 21}},
        {"bare",
         [](SCaps& c) {
             c = SCaps();
             c.maxSimultaneousTextures = 1;
             c.textureCaps = PTEXTURECAPS_POW2 | PTEXTURECAPS_SQUAREONLY;
         },
         false,
         {2, 3}},
        {"shader 2.0, 1.3",
         [](SCaps& c) {
             // Only these four fields differ from the ordinary row. Together they cost features 0,
             // 1, 9, 13, 14 and 15.
             c.vertexShaderVersion = shaderVersion(2, 0);
             c.pixelShaderVersion = shaderVersion(1, 3);
             c.numSimultaneousRTs = 0;
             c.devCaps = 0;
         },
         true,
         {2, 3, 4, 6, 7, 8, 10, 11, 12, 19, 20, 21}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        D3D9Standin standin;
        c.setCaps(standin.config().caps);
        auto* d = static_cast<CD3D9Driver*>(makeDirect3D9Driver({64, 64}, D3D9Standin::window(), 32, false,
                                                                c.stencil, nullptr, false, false, false, false,
                                                                nullptr));
        ASSERT_NE(d, nullptr);
        // Starts at -1 and runs past 21, the highest number in any row, so numbers outside the
        // known features must answer false too.
        for (s32 f = -1; f < 30; ++f) {
            const bool expected = std::find(c.on.begin(), c.on.end(), f) != c.on.end();
            EXPECT_EQ(d->supportsFeature(f), expected) << f;
        }
        // Feature 2 is on in all three rows, so this shows a real change from true to false.
        // Feature 4 is already off in the bare row and must simply stay off.
        d->setFeatureDisabled(2, true);
        EXPECT_FALSE(d->supportsFeature(2));
        d->setFeatureDisabled(4, true);
        EXPECT_FALSE(d->supportsFeature(4));
        d->releaseReference();
    }
}

} // namespace
} // namespace ulx::video
