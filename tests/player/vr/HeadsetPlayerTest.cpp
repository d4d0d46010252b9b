// The player's start-up with the real VR support on the simulated head-set,
// over the player's test device: when the hardware cannot take the VR
// frame, whether render-to-texture or the shaders are missing, the player
// shows its box and runs on without VR, and lets the support go cleanly.

#include "tests/player/PlayerTestSupport.h"

#include "platform/vr/sim/SimulatedHeadset.h"
#include "player/PlayerCreatorHooks.h"
#include "player/vr/CHeadsetSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace ulx;
using namespace ulx::test;
using namespace ulx::test::playerkit;
namespace sim = ulx::vr::sim;

namespace {

TEST(HeadsetPlayer, HardwareThatCannotTakeTheFrameGetsTheBoxAndRunsWithoutVR)
{
    struct Case
    {
        const char* name;
        bool renderToTexture;
    } cases[] = {{"no render to texture", false}, {"no shaders", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerWorld world;
        // The player's device answers render-to-texture or not; its null
        // driver has no shader programs either way.
        world.makeDriver = [&](io::IFileSystem* fileSystem, const core::size2du& size) {
            auto* driver = new RecordingNullDriver(fileSystem, size);
            driver->features.set(0, c.renderToTexture);
            return driver;
        };
        const VRSupportCreator previousVR = setVRSupportCreator(&createHeadsetSupport);
        sim::install();
        PlayerExecutable executable(std::string("HeadsetPlayer") + (c.renderToTexture ? "Shaders" : "Target"));
        TestDocument document;
        document.scenes.push_back({"only"});
        executable.write(&document);
        RecordingMessageBoxes boxes;
        {
            CPlayer player(false, false, true, nullptr);
            ASSERT_NE(player.device, nullptr);
            EXPECT_FALSE(player.vrEnabled);
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].text, "The 3D hardware in this system doesn't seem to be capable of "
                                           "rendering for the Oculus Rift, sorry.");
            EXPECT_EQ(sim::record().attachedWindows.size(), 1u) << "prepare got as far as the window";
            ASSERT_GE(world.attempts.size(), 1u);
            EXPECT_EQ(world.attempts.back().driverType, EDT_OPENGL) << "the record the support asked for";

            // Frames are the plain ones.
            world.trace.clear();
            world.device->TurnsLeft = 1;
            player.run();
            EXPECT_TRUE(world.traced("beginFrame"));
            EXPECT_TRUE(world.traced("drawAll device+")) << "the scene, not the head-set, draws";
            EXPECT_EQ(sim::record().framesBegun, 0u) << "the head-set draws nothing";
        }
        EXPECT_EQ(sim::record().liveHeadsets, 0) << "the support went with the player";
        EXPECT_EQ(sim::record().shutdownCalls, 1u);
        sim::remove();
        setVRSupportCreator(previousVR);
    }
}

} // namespace
