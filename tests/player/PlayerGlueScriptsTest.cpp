// The glue scripts the player installs in the real script engine: the frame
// functions run by every frame, and the HTTP and shader-callback glue that
// calls natives only when used.

#include "tests/player/PlayerTestSupport.h"

#include "foundation/io/IAttributes.h"
#include "tests/support/FakeClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace ulx;
using namespace ulx::test;
using namespace ulx::test::playerkit;

namespace {

// report() is registered as a plain function and has no object to keep state in, so its lines land
// here. The fixture empties the list so that a test sees only its own lines.
std::vector<std::string> reports;

// "report"(...): its arguments as texts, one line per call.
s32 report(IScriptEngine* engine)
{
    io::IAttributes* arguments = engine->argumentsAsAttributes();
    std::string line;
    for (u32 i = 0; i < arguments->count(); ++i)
        line += (i ? " " : "") + std::string(arguments->fetchStringAt(static_cast<s32>(i)).c_str());
    arguments->releaseReference();
    reports.push_back(line);
    return 0;
}

class PlayerGlueScripts : public ::testing::Test
{
protected:
    PlayerGlueScripts() : executable(::testing::UnitTest::GetInstance()->current_test_info()->name())
    {
        // The flag and the written document must be in place before the player is constructed. The
        // native is registered last because it needs the engine the player has made by then.
        world.realScriptEngine = true;
        TestDocument document;
        document.scenes.push_back({"only"});
        executable.write(&document);
        player = std::make_unique<CPlayer>(false, false, false, nullptr);
        reports.clear();
        player->scriptEngine->registerNativeFunction(&report, "report");
    }

    FakeClock clock;
    PlayerWorld world;
    PlayerExecutable executable;
    // Declared last and so destroyed first, while the clock, the world and the executable still
    // exist.
    std::unique_ptr<CPlayer> player;
};

// Three turns give three passes over the registered functions. Pass 1 runs both. In pass 2 n
// becomes 2 and first leaves, so second slides into the slot the loop has just finished and is
// missed. Pass 3 runs second alone, which makes four reports. Unregistering a function that was
// not registered takes nothing off the list.
TEST_F(PlayerGlueScripts, FrameFunctionsRunInEveryFrameInTheirOrder)
{
    ASSERT_TRUE(player->scriptEngine->executeScript(
        "var n = 0;"
        "function first() { report('first', ++n); if (n == 2) qbxUnregisterOnFrameEvent(first); }"
        "function second() { report('second'); }"
        "qbxRegisterOnFrameEvent(first); qbxRegisterOnFrameEvent(second);"
        "qbxUnregisterOnFrameEvent(function never() {});"));
    world.device->OnTurn = [&] { clock.advanceMs(16); };
    world.device->TurnsLeft = 3;
    player->run();
    // A function that leaves during the frame makes the next one skip it.
    EXPECT_EQ(reports, (std::vector<std::string>{"first 1", "second", "first 2", "second"}));
}

TEST_F(PlayerGlueScripts, TheHttpAndShaderGlueIsInPlace)
{
    ASSERT_TRUE(player->scriptEngine->executeScript(
        "report(typeof qbxDoHTTPRequest, typeof qbxDoHTTPRequestFinishImpl, typeof qbxCreateMaterial,"
        "       typeof qbxCallShaderCallbackImpl, qbxRegisteredHTTPCallbackArray.length,"
        "       qbxShaderCallbackArray.length);"
        "qbxRegisteredHTTPCallbackArray.push({id: 5, func: function(d) { report('first', d); }});"
        "qbxRegisteredHTTPCallbackArray.push({id: 5, func: function(d) { report('second', d); }});"
        "qbxShaderCallbackArray.push(function() { report('shader'); });"));
    // Both entries carry id 5. The first match runs with the 4 bytes of "data" and is taken off
    // the array, so the second does not report and the length read below is 1.
    EXPECT_TRUE(player->scriptEngine->callFunction("qbxDoHTTPRequestFinishImpl", 5, "data", 4));
    EXPECT_TRUE(player->scriptEngine->callFunction("qbxCallShaderCallbackImpl", 0));
    EXPECT_TRUE(player->scriptEngine->executeScript("report(qbxRegisteredHTTPCallbackArray.length);"));
    EXPECT_EQ(reports,
              (std::vector<std::string>{"function function function function 0 0", "first data", "shader", "1"}));
}

} // namespace
