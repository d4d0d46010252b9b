// The player's start-up: the order of its steps, the driver fallback, the
// desktop probe, VR, the window icon, the loading screen and the start-up
// scripts.

#include "tests/player/PlayerTestSupport.h"

#include "platform/window/CHeadlessWindowSystem.h"
#include "player/CKestoDocument.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace ulx;
using namespace ulx::test;
using namespace ulx::test::playerkit;

namespace {

const char noDevice[] = "Could not create device.\nUpdating your 3D drivers or using different settings might help.";

// A test changes the settings, the document or the world first and then calls start(), which
// writes the executable and constructs the player on it. The start-up runs inside that
// constructor, so the trace can be checked as soon as start() returns. The player is a local of
// the test body and dies before these members, while the trace its doubles write into still
// exists.
class PlayerStartup : public ::testing::Test
{
protected:
    // The running test's name goes into the file name, so two tests of one process do not write to
    // the same path; PlayerExecutable adds the process id.
    PlayerStartup() : executable(::testing::UnitTest::GetInstance()->current_test_info()->name())
    {
        document.scenes.push_back({"lobby"});
    }

    std::unique_ptr<CPlayer> start(bool debug = false, bool windowed = false, bool vr = false,
                                   const char* script = nullptr)
    {
        // The file must be complete before the constructor runs, since the player reads it there.
        // It is written again on each call, which lets a loop over cases change the settings
        // between two players.
        executable.write(&document);
        return std::make_unique<CPlayer>(debug, windowed, vr, script);
    }

    // The trace without the calls of the frames and scenes that tests of
    // the start-up do not look at.
    std::vector<std::string> steps(const std::vector<std::string>& wanted) const
    {
        // A wanted word is matched as a prefix: "script" keeps "script engine 1 api sound" but not
        // "execute script".
        std::vector<std::string> out;
        for (const std::string& t : world.trace)
            for (const std::string& w : wanted)
                if (t.rfind(w, 0) == 0) {
                    out.push_back(t);
                    break;
                }
        return out;
    }

    PlayerWorld world;
    PlayerExecutable executable;
    TestDocument document;
    RecordingMessageBoxes boxes;
};

TEST_F(PlayerStartup, RunsItsStepsInOrder)
{
    executable.settings.flags = SPublishedSettings::FLAG_DESKTOP_RESOLUTION;
    world.withVR = true;
    document.title = "T";
    document.globalScript = "global();";
    document.worldScale = 2.5f;
    // Kind 8 marks a script. The file of kind 1 sits between the two scripts to show that it is
    // passed over and that the scripts keep their order.
    document.files = {{8, "one.js", "one();"}, {1, "texture.png", "not a script"}, {8, "two.js", "two();"}};

    std::unique_ptr<CPlayer> player = start(true, false, true);
    ASSERT_NE(player->device, nullptr);
    EXPECT_EQ(thePlayer, player.get());

    // The numbers beside the entries count the start-up steps; 11, 12 and 14 leave nothing in the
    // filtered trace and are checked through the player's members further down. The sound entry
    // reads driver 0, options 61, no device id, version 1.5.0.
    const std::vector<std::string> expected = {
        "device 0",                       // 3. the desktop probe
        "vr created", "vr detect",        // 4.
        "vr adjust",                      // 5.
        "device 5",                       // 6.
        "vr prepare",                     // 7.
        "beginFrame", "endFrame",         // 9. the loading screen
        // The document and its title come later.
        "caption Quindlebox Engine, Loading...",
        "sound 0 61 - 1.5.0",             // 10.
        "addListBox",                     // 15.
        "caption T - Testing. Press ESCAPE to close", // 16.
        "script engine 1 api sound",      // 17. and its three glue scripts
        "execute script", "execute script", "execute script",
        "script scene manager",           // 18.
        "default camera",
        "execute script",                 // 20. the global script
        "execute one.js", "execute two.js", // 21.
        "vr scale",                       // 23.
    };
    EXPECT_EQ(steps({"device", "vr", "beginFrame", "endFrame", "caption", "sound", "addListBox", "script",
                     "execute", "default camera"}),
              expected);

    // 11., 12., 14.
    ulxedit::CUlxEditServices* services = ulxedit::getUlxEditServices();
    ASSERT_EQ(services, player->services);
    EXPECT_EQ(services->controlInterface(), player.get());
    EXPECT_EQ(services->document(), player->document);
    EXPECT_EQ(services->device(), player->device);
    EXPECT_EQ(services->soundEngine(), player->soundEngine);
    EXPECT_NE(player->networkSupport, nullptr);
    EXPECT_EQ(player->document->sceneCount(), 1);
    EXPECT_TRUE(player->closeOnEscape);
    EXPECT_TRUE(player->debugMode);
    EXPECT_TRUE(player->vrEnabled);
    EXPECT_FLOAT_EQ(world.vr->WorldScale, 2.5f);

    // Three glue scripts, the global script and two embedded files make six runs. The global
    // script runs under the name "script" like the glue, so the trace cannot tell them apart and
    // its text is checked at index 3.
    ASSERT_EQ(world.script->Runs.size(), 6u);
    EXPECT_EQ(world.script->Runs[3].text, "global();");
    EXPECT_EQ(world.script->Runs[4].text, "one();");
    EXPECT_EQ(world.script->Runs[5].text, "two();");
    EXPECT_TRUE(boxes.shown.empty());

    player.reset();
    EXPECT_EQ(thePlayer, nullptr) << "the destructor clears the process's player";
    EXPECT_EQ(ulxedit::getUlxEditServices(), nullptr);
}

TEST_F(PlayerStartup, TheRecordFollowsTheTrailer)
{
    // Width, height, fullscreen and stencil differ from what PlayerExecutable puts in, so a field
    // that is not carried into the creation record shows up.
    SPublishedSettings& s = executable.settings;
    s.driverType = static_cast<s8>(EDT_OPENGL);
    s.windowWidth = 1024;
    s.windowHeight = 768;
    s.colorBits = 32;
    s.depthBits = 24;
    s.fullscreen = 1;
    // Neither 0 nor 1, yet the record must say true: a value other than zero counts as on.
    s.stencilBuffer = 2;
    s.verticalSync = 1;
    s.antialiasing = 1;
    std::unique_ptr<CPlayer> player = start();
    ASSERT_EQ(world.attempts.size(), 1u);
    const SDeviceCreationRecord& r = world.attempts[0];
    EXPECT_EQ(r.driverType, EDT_OPENGL);
    EXPECT_EQ(r.windowWidth, 1024u);
    EXPECT_EQ(r.windowHeight, 768u);
    EXPECT_EQ(r.colourBits, 32);
    EXPECT_EQ(r.depthBits, 24);
    EXPECT_TRUE(r.fullscreen);
    EXPECT_TRUE(r.stencilBuffer);
    EXPECT_TRUE(r.verticalSync);
    EXPECT_TRUE(r.antialias);
    EXPECT_FALSE(r.highPrecisionFloat);
    // The player passes itself as the event receiver. The device hook relies on this to tell the
    // player's device from the probe's.
    EXPECT_EQ(r.eventReceiver, player.get());
    EXPECT_EQ(r.externalWindow, nullptr);
    EXPECT_EQ(r.displayDeviceName, nullptr);
    EXPECT_TRUE(r.framedWindow);
    EXPECT_STREQ(r.engineVersion, "1.5");
}

// Which drivers are tried, in which order and with which flags, until one
// works (F fullscreen, S stencil).
TEST_F(PlayerStartup, TheDriverFallbackAsksLessEachPass)
{
    // With nothing succeeding, "5FS 3FS 5FS 3S 5S 3 5 " is the configured driver followed by three
    // passes of 3 and then 5: with both flags, without fullscreen, and without stencil as well. A
    // windowed start clears fullscreen beforehand, so its first two passes look alike. The
    // configured type is not left out of the passes although it has failed already.
    struct Case
    {
        const char* name;
        s8 driver;
        bool windowed;
        bool vr;
        // The attempt (counted from 0) that succeeds; -1 none.
        s32 succeedsAt;
        const char* attempts;
        s32 madeWith;
    } cases[] = {
        {"configured works", 4, false, false, 0, "4FS ", 4},
        {"Direct3D 8 of pass 0 ends it", 4, false, false, 1, "4FS 3FS ", 3},
        {"OpenGL of pass 1", 4, false, false, 4, "4FS 3FS 5FS 3S 5S ", 5},
        {"nothing works", 5, false, false, -1, "5FS 3FS 5FS 3S 5S 3 5 ", -1},
        {"windowed from the start", 5, true, false, -1, "5S 3S 5S 3S 5S 3 5 ", -1},
        {"no fallback with VR", 5, false, true, -1, "5FS ", -1},
        {"an unknown driver type falls back", 9, false, false, 1, "9FS 3FS ", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // While this world lives its hooks answer instead of the fixture's, so the checks below
        // read local and not world. It is new in each round, which starts the attempts and the
        // trace from empty.
        PlayerWorld local;
        local.withVR = c.vr;
        s32 attempt = 0;
        // The counter is compared before it grows: with succeedsAt 4 the calls numbered 0 to 3
        // fail and the fifth makes a device. A value of -1 matches no call.
        local.deviceSucceeds = [&](const SDeviceCreationRecord&) { return attempt++ == c.succeedsAt; };
        executable.settings.driverType = c.driver;
        executable.settings.fullscreen = 1;
        executable.settings.stencilBuffer = 1;
        boxes.shown.clear();
        std::unique_ptr<CPlayer> player = start(false, c.windowed, c.vr);
        EXPECT_EQ(local.attemptText(), c.attempts);
        if (c.madeWith < 0) {
            EXPECT_EQ(player->device, nullptr);
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].text, noDevice);
            EXPECT_EQ(boxes.shown[0].title, "");
            EXPECT_EQ(boxes.shown[0].buttons, os::EMBB_OK);
            EXPECT_EQ(boxes.shown[0].icon, os::EMBI_NONE);
            // Nothing after the device exists.
            EXPECT_EQ(player->services, nullptr);
            EXPECT_EQ(player->document, nullptr);
            player->run();
        } else {
            ASSERT_NE(player->device, nullptr);
            EXPECT_EQ(local.device->Driver->driverType(), c.madeWith);
            EXPECT_TRUE(boxes.shown.empty());
        }
    }
}

TEST_F(PlayerStartup, TheDesktopProbeSetsTheWindowUnlessWindowed)
{
    // A desktop size with one unusable side is dropped as a whole: {0, 1080} leaves 800 x 600 from
    // the trailer and does not give 800 x 1080.
    struct Case
    {
        const char* name;
        bool flag;
        bool windowed;
        core::size2di desktop;
        u32 width, height;
        bool probed;
    } cases[] = {
        {"probed", true, false, {1920, 1080}, 1920, 1080, true},
        {"a zero side keeps the trailer's", true, false, {0, 1080}, 800, 600, true},
        {"a negative side keeps the trailer's", true, false, {1920, -1}, 800, 600, true},
        {"windowed skips it", true, true, {1920, 1080}, 800, 600, false},
        {"no flag, no probe", false, false, {1920, 1080}, 800, 600, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerWorld local;
        local.desktop = c.desktop;
        executable.settings.flags = c.flag ? SPublishedSettings::FLAG_DESKTOP_RESOLUTION : 0;
        executable.settings.fullscreen = 1;
        std::unique_ptr<CPlayer> player = start(false, c.windowed);
        ASSERT_EQ(local.attempts.size(), c.probed ? 2u : 1u);
        if (c.probed) {
            // The probe goes through the same device hook as the player's device and is therefore
            // the first of two attempts. It has no event receiver, so its events cannot reach the
            // player.
            const SDeviceCreationRecord& probe = local.attempts[0];
            EXPECT_EQ(probe.driverType, EDT_NULL);
            EXPECT_EQ(probe.windowWidth, 640u);
            EXPECT_EQ(probe.windowHeight, 480u);
            EXPECT_EQ(probe.colourBits, 16);
            EXPECT_FALSE(probe.fullscreen || probe.stencilBuffer || probe.verticalSync);
            EXPECT_EQ(probe.eventReceiver, nullptr);
        }
        const SDeviceCreationRecord& made = local.attempts.back();
        EXPECT_EQ(made.windowWidth, c.width);
        EXPECT_EQ(made.windowHeight, c.height);
        EXPECT_EQ(made.fullscreen, !c.windowed) << "-windowed overrides a fullscreen trailer";
    }
}

TEST_F(PlayerStartup, VRNeedsTheMainBuildADetectedHeadSetAndCapableHardware)
{
    // The option or the trailer bit alone is enough to ask for VR. Quitting in the dialog ends the
    // start-up without a device and without a message, whereas hardware that cannot serve a
    // detected headset leaves a normal player with VR switched off and a message.
    struct Case
    {
        const char* name;
        EPlayerBuild build;
        bool option, flag, detects, quits, prepares;
        bool deviceMade, enabled, message;
    } cases[] = {
        {"by option", EPB_QBXPLAY, true, false, true, false, true, true, true, false},
        {"by trailer bit", EPB_QBXPLAY, false, true, true, false, true, true, true, false},
        {"not detected", EPB_QBXPLAY, true, false, false, false, true, true, false, false},
        {"quit in the dialog", EPB_QBXPLAY, true, false, false, true, true, false, false, false},
        {"hardware not capable", EPB_QBXPLAY, true, false, true, false, false, true, false, true},
        {"second build ignores both", EPB_QBXPLAY8, true, true, true, false, true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerWorld local;
        local.withVR = true;
        local.setUpVR = [&](RecordingVRSupport& vr) {
            vr.Detects = c.detects;
            vr.Quit = c.quits;
            vr.Prepares = c.prepares;
        };
        // Set before start(), because the start-up depends on the build. The destructor of local
        // puts the main build back, so the cases do not affect one another.
        setPlayerBuild(c.build);
        boxes.shown.clear();
        executable.settings.flags = c.flag ? SPublishedSettings::FLAG_VR : 0;
        std::unique_ptr<CPlayer> player = start(false, false, c.option);
        EXPECT_EQ(player->device != nullptr, c.deviceMade);
        EXPECT_EQ(player->vrEnabled, c.enabled);
        EXPECT_EQ(local.traced("vr created"), c.build == EPB_QBXPLAY);
        EXPECT_EQ(!boxes.shown.empty(), c.message);
        if (c.message) {
            EXPECT_EQ(boxes.shown[0].text, "The 3D hardware in this system doesn't seem to be capable of rendering "
                                           "for the Oculus Rift, sorry.");
        }
        // The world scale is handed over late in the start-up and needs VR to be still on by then,
        // so a quit or a failed prepare leaves no "vr scale".
        EXPECT_EQ(local.traced("vr scale"), c.enabled);
    }
}

TEST_F(PlayerStartup, TheIconGoesOnTheWindowOfTheHardwareDrivers)
{
    std::ifstream in(std::string(ULX_FIXTURES_DIR) + "/icons/ostrilux.ico", std::ios::binary);
    const std::vector<u8> icon((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An empty vector would make the rounds with an icon the same as those without. The check
    // stands before the window system is replaced, so leaving here changes no global state.
    ASSERT_FALSE(icon.empty());
    os::CHeadlessWindowSystem windows;
    os::IWindowSystem* previous = os::setWindowSystem(&windows);
    windows.registerWindowClass("test", [](WindowHandle, u32, u64, s64) -> s64 { return 0; });

    for (s8 driver = 0; driver <= 5; ++driver) {
        for (bool withIcon : {true, false}) {
            SCOPED_TRACE(std::to_string(driver) + (withIcon ? " with icon" : " without icon"));
            setMainIconResource(withIcon ? icon.data() : nullptr, withIcon ? icon.size() : 0);
            os::SWindowDesc desc;
            desc.outer = core::recti(0, 0, 100, 100);
            WindowHandle window = windows.createWindow("test", desc);
            PlayerWorld local;
            local.exposedWindow = window;
            executable.settings.driverType = driver;
            std::unique_ptr<CPlayer> player = start();
            // Types 3, 4 and 5 get the icon and types 0 to 2 do not. The device hook lets the
            // first attempt succeed here, so no fallback changes the type set above.
            EXPECT_EQ(windows.hasIcon(window), withIcon && driver >= 3);
            windows.destroyWindow(window);
        }
    }
    // The icon resource and the window system are process-wide and the fixture does not restore
    // them. The window system must be put back before the local windows object dies.
    setMainIconResource(nullptr, 0);
    os::setWindowSystem(previous);
}

TEST_F(PlayerStartup, TheLoadingScreenDrawsTheTrailersTextWithoutItsPlaceholder)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        // Removing both placeholders from the first text leaves its two inner spaces side by side.
        // In the cut case the final \xc3 opens a two-byte sequence whose second byte is absent, so
        // 254 letters remain of 255 bytes.
        std::u16string drawn;
    } cases[] = {
        {"placeholder removed", "Loading $PROGRESS$ now$PROGRESS$", u"Loading  now"},
        {"UTF-8 decoded", "Gr\xc3\xbc\xc3\x9f" "e", u"Gr\u00fc\u00dfe"},
        {"a sequence cut by the field's end", std::string(254, 'a') + "\xc3", std::u16string(254, u'a')},
        {"a whole field without a zero", std::string(255, 'b'), std::u16string(255, u'b')},
        {"empty", "", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerWorld local;
        executable.settings.loadingColor = 0xff204060u;
        executable.setLoadingText(c.bytes);
        std::unique_ptr<CPlayer> player = start();
        ASSERT_NE(local.device, nullptr);
        ASSERT_EQ(local.device->GUI->Font->Draws.size(), 1u);
        const RecordingFont::Draw& d = local.device->GUI->Font->Draws[0];
        EXPECT_EQ(d.text, c.drawn);
        EXPECT_EQ(d.rect, core::recti(0, 0, 800, 600));
        EXPECT_EQ(d.colour.color, 0xffffffffu);
        EXPECT_TRUE(d.centreHorizontally && d.centreVertically);
        EXPECT_FALSE(d.clipped);
        const auto& frames = local.device->Driver->frameCalls;
        ASSERT_GE(frames.size(), 2u);
        EXPECT_TRUE(frames[0].begin && frames[0].clearBackBuffer && frames[0].clearZBuffer);
        EXPECT_EQ(frames[0].color.color, 0xff204060u);
        EXPECT_FALSE(frames[1].begin);
    }

    // The engine's decoder ends the text at an invalid sequence.
    PlayerWorld local;
    executable.setLoadingText("a\xff\xfe" "b");
    std::unique_ptr<CPlayer> player = start();
    ASSERT_EQ(local.device->GUI->Font->Draws.size(), 1u);
    EXPECT_EQ(local.device->GUI->Font->Draws[0].text, u"a");
}

TEST_F(PlayerStartup, WithoutAGUIThereIsNoLoadingTextAndNoConsole)
{
    world.withGUI = false;
    std::unique_ptr<CPlayer> player = start(true);
    ASSERT_NE(player->device, nullptr);
    EXPECT_EQ(player->debugConsole, nullptr);
    EXPECT_TRUE(player->closeOnEscape);
    player->printToConsole(u"nothing to print to", true);
}

TEST_F(PlayerStartup, WithoutATrailerTheDefaultsStandAndTheDocumentIsEmpty)
{
    // Written directly, because start() would put a valid trailer into the file. The temporary
    // stream closes at the end of this statement, so the file is complete before the player reads
    // it.
    std::ofstream(executable.path, std::ios::binary) << "not a published player";
    CPlayer player(false, false, false, nullptr);
    ASSERT_NE(player.device, nullptr);
    EXPECT_EQ(world.attempts[0].driverType, EDT_DIRECT3D9) << "the default driver";
    ASSERT_NE(player.document, nullptr);
    EXPECT_EQ(player.document->sceneCount(), 0);
    EXPECT_EQ(player.currentSceneManager, nullptr);
}

TEST_F(PlayerStartup, WithoutASoundEngineEveryoneGetsNone)
{
    world.withSound = false;
    std::unique_ptr<CPlayer> player = start();
    EXPECT_TRUE(world.traced("sound 0 61 - 1.5.0"));
    EXPECT_EQ(player->soundEngine, nullptr);
    EXPECT_EQ(player->services->soundEngine(), nullptr);
    // traced() compares whole entries: the missing " sound" at the end shows that the script
    // engine was handed null.
    EXPECT_TRUE(world.traced("script engine 1 api"));
}

// ---- the script file of the command line ---------------------------------------------

class PlayerScriptFile : public PlayerStartup
{
protected:
    // Builds a path and creates nothing, so scratch("missing") names a file that is not there. The
    // process id keeps parallel runs apart; within a run the same name gives the same path.
    std::string scratch(const std::string& name) const
    {
        return (std::filesystem::temp_directory_path() / ("ulx_player_script_" + name + std::to_string(::getpid())))
            .string();
    }
    // Needs a player started in debug mode on a device with a GUI, otherwise debugConsole is null.
    // The cast holds because the test environment makes no other kind of list box.
    std::vector<std::string> consoleLines(CPlayer& player) const
    {
        return static_cast<RecordingListBox*>(player.debugConsole)->lines();
    }
    bool consoleHas(CPlayer& player, const std::string& line) const
    {
        for (const std::string& l : consoleLines(player))
            if (l == line)
                return true;
        return false;
    }
};

TEST_F(PlayerScriptFile, ReplacesTheGlobalScriptUnlessItIsEmptyOrDoesNotOpen)
{
    document.globalScript = "documents();";
    const std::string empty = scratch("empty");
    const std::string text = scratch("text");
    const std::string folder = scratch("folder");
    const std::string fifo = scratch("fifo");
    const std::string huge = scratch("huge");
    std::ofstream(empty, std::ios::binary).flush();
    // Sparse: its size is there without its bytes.
    std::ofstream(huge, std::ios::binary).flush();
    // 64u << 20 is 67108864 bytes, and the one added makes the file a single byte larger than 64
    // MiB.
    std::filesystem::resize_file(huge, (64u << 20) + 1);
    std::ofstream(text, std::ios::binary) << "fromFile();";
    std::filesystem::create_directories(folder);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    // The field runs is the global script that must be executed. An empty file keeps the
    // document's script just as the failures do, but without a warning.
    struct Case
    {
        std::string name, path, runs;
        bool warned;
    } cases[] = {
        {"a text replaces it", text, "fromFile();", false},
        {"an empty file keeps it", empty, "documents();", false},
        {"a missing file warns", scratch("missing"), "documents();", true},
        // A pipe would block its reader until someone writes: it is no file.
        {"a pipe is no file", fifo, "documents();", true},
        {"a folder is no file", folder, "documents();", true},
        {"a file beyond any script's size", huge, "documents();", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerWorld local;
        std::unique_ptr<CPlayer> player = start(true, false, false, c.path.c_str());
        ASSERT_EQ(local.script->Runs.size(), 4u);
        EXPECT_EQ(local.script->Runs[3].text, c.runs);
        EXPECT_EQ(local.script->Runs[3].name, "script");
        EXPECT_EQ(consoleHas(*player, "Warning: could not open script file " + c.path), c.warned);
        // The file's text takes the place of the script held by the document, so afterwards the
        // document's script equals what was run.
        EXPECT_EQ(player->document->globalScript()->c_str(), c.runs);
    }
    std::filesystem::remove(empty);
    std::filesystem::remove(text);
    std::filesystem::remove(fifo);
    std::filesystem::remove(huge);
    std::filesystem::remove_all(folder);
}

TEST_F(PlayerScriptFile, ANulInTheFileEndsTheScriptThere)
{
    const std::string path = scratch("nul");
    // The length is given because the text contains a zero: 8 characters, the zero and 9 more make
    // 18. Without it the string would end at the zero and the test would prove nothing.
    std::ofstream(path, std::ios::binary) << std::string("first();\0second();", 18);
    std::unique_ptr<CPlayer> player = start(false, false, false, path.c_str());
    ASSERT_EQ(world.script->Runs.size(), 4u);
    EXPECT_EQ(world.script->Runs[3].text, "first();");
    std::filesystem::remove(path);
}

TEST_F(PlayerScriptFile, NoGlobalScriptRunsNothing)
{
    std::unique_ptr<CPlayer> player = start();
    // An empty global script is skipped and not executed as an empty text, which would have been a
    // fourth run.
    EXPECT_EQ(world.script->Runs.size(), 3u) << "only the glue";
}

} // namespace
