// The programs' entry: the four options of the command line and one run.

#include "tests/player/PlayerTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ulx;
using namespace ulx::test::playerkit;

namespace {

// Builds an argument list as a program receives it, with the program path at index 0, so the table
// below lists only the options. The vector comes in by value, so the insertion changes a copy and
// leaves the case untouched for its failure label.
SPlayerOptions parse(std::vector<const char*> arguments)
{
    arguments.insert(arguments.begin(), "qbxplay.exe");
    return parsePlayerCommandLine(static_cast<int>(arguments.size()), arguments.data());
}

TEST(PlayerCommandLine, ReadsFourOptionsExactly)
{
    // The last script option wins, even an empty one: "-script:a.js" followed by "-script:" leaves
    // the empty string. Matching is exact, so a capital letter, a leading blank or a trailing
    // digit makes an argument count for nothing.
    struct Case
    {
        std::vector<const char*> arguments;
        bool debug, windowed, vr;
        const char* script;
    } cases[] = {
        {{}, false, false, false, ""},
        {{"-debug", "-windowed", "-oculusrift"}, true, true, true, ""},
        {{"-Debug", "-DEBUG", "-debug2", " -debug", "debug"}, false, false, false, ""},
        {{"-script:"}, false, false, false, ""},
        {{"-script:a.js", "-script:b.js"}, false, false, false, "b.js"},
        {{"-script:a.js", "-script:"}, false, false, false, ""},
        {{"-script:C:\\dir with blanks\\x.js"}, false, false, false, "C:\\dir with blanks\\x.js"},
        {{"-SCRIPT:a.js", "x-script:a.js", "-scrip:a.js"}, false, false, false, ""},
        {{"-script:-debug"}, false, false, false, "-debug"},
        // Bytes stay as they are.
        {{"-script:\xc3\xa9t\xe9.js"}, false, false, false, "\xc3\xa9t\xe9.js"},
    };
    for (const Case& c : cases) {
        const SPlayerOptions o = parse(c.arguments);
        const std::string name = c.arguments.empty() ? "(none)" : c.arguments[0];
        EXPECT_EQ(o.debug, c.debug) << name;
        EXPECT_EQ(o.windowed, c.windowed) << name;
        EXPECT_EQ(o.vr, c.vr) << name;
        EXPECT_STREQ(o.scriptPath.c_str(), c.script) << name;
    }
    // The program path itself is never an option.
    const char* onlyPath[] = {"-debug"};
    // The count of one covers only index 0, so the text "-debug" there must be skipped as the
    // program path.
    EXPECT_FALSE(parsePlayerCommandLine(1, onlyPath).debug);
    // With a count of zero the array may be null and must not be read.
    EXPECT_FALSE(parsePlayerCommandLine(0, nullptr).debug);
}

TEST(PlayerCommandLine, ARunAnswersZeroWithAndWithoutADevice)
{
    PlayerExecutable executable("entry");
    TestDocument document;
    document.scenes.push_back({"only"});
    executable.write(&document);
    RecordingMessageBoxes boxes;

    {
        PlayerWorld world;
        world.deviceTurns = 3;
        const char* arguments[] = {"qbxplay.exe", "-windowed", "-script:none.js"};
        EXPECT_EQ(runPlayer(3, arguments), 0);
        // The next check indexes the first attempt, so an empty list has to end the test here.
        ASSERT_FALSE(world.attempts.empty());
        EXPECT_FALSE(world.attempts[0].fullscreen);
        EXPECT_TRUE(world.traced("beginFrame"));
    }
    {
        PlayerWorld world;
        // Refuses each device request. The run must still answer 0 and tell the user through a
        // message box.
        world.deviceSucceeds = [](const SDeviceCreationRecord&) { return false; };
        const char* arguments[] = {"qbxplay.exe"};
        EXPECT_EQ(runPlayer(1, arguments), 0);
        // The recorder outlives both blocks, so exactly one box also proves that the first run,
        // which had a device, showed none.
        EXPECT_EQ(boxes.shown.size(), 1u);
    }
    // Both runs must have cleared the global player pointer by the time they return.
    EXPECT_EQ(thePlayer, nullptr);
}

} // namespace
