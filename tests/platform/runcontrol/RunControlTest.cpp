// The run control: its script, the messages it posts when a frame ends, the
// windowless input, the message boxes it answers and its report.

#include "platform/runcontrol/CRunControl.h"
#include "platform/runcontrol/ulxRunControl.h"

#include "platform/dialogs/CHeadlessMessageBoxes.h"
#include "platform/window/CHeadlessWindowSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace ulx::os {
namespace {

// The same record serves messages taken from the queue and calls to the windowless procedure, so
// both routes are checked alike.
struct SSeen
{
    WindowHandle window;
    u32 message;
    u64 wParam;
    s64 lParam;
};

// The procedure is a plain function with no context argument, so its calls are gathered in a
// global. SetUp clears it, or calls from an earlier test would be counted.
std::vector<SSeen> windowless;

s64 windowlessProc(WindowHandle window, u32 message, u64 wParam, s64 lParam)
{
    windowless.push_back({window, message, wParam, lParam});
    return 0;
}

// The tests take messages out of the queue and do not dispatch them, so the window class only
// needs some procedure to name.
s64 plainProc(WindowHandle, u32, u64, s64) { return 0; }

std::filesystem::path scratch(const std::string& name)
{
    // The process id keeps test processes running side by side from writing to the same file.
    return std::filesystem::temp_directory_path() /
           ("ulx_runcontrol_" + std::to_string(::getpid()) + "_" + name);
}

std::vector<std::string> linesOf(const std::filesystem::path& path)
{
    std::vector<std::string> lines;
    // A file that cannot be opened gives no lines, so a missing report shows up as an empty list.
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class RunControlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        windowless.clear();
        ASSERT_TRUE(windows.registerWindowClass("test", &plainProc));
        SWindowDesc desc;
        desc.outer = core::recti(0, 0, 320, 240);
        window = windows.createWindow("test", desc);
        ASSERT_NE(window, nullptr);
        // Whatever creating the window has queued is thrown away, so that queued() later returns
        // only what the run control caused.
        while (windows.peekMessage(drained, true)) {
        }
    }
    // Most tests write no report; removing a file that does not exist is not an error.
    void TearDown() override { std::filesystem::remove(reportPath); }

    // Every message waiting in the queue, taken out.
    std::vector<SSeen> queued()
    {
        std::vector<SSeen> out;
        SWindowMessage m;
        while (windows.peekMessage(m, true))
            out.push_back({m.window, m.message, m.wParam, m.lParam});
        return out;
    }

    // Runs frames 0..last, the window given to each frame's end.
    void runFrames(CRunControl& control, s64 last, WindowHandle target)
    {
        // The control counts frames itself, one per frameBegun and the first being 0. The value
        // passed is what the report prints for the frame, not its number. On a control that has
        // already run, these frames continue from where it stood.
        for (s64 f = 0; f <= last; ++f) {
            control.frameBegun(0xff000000u + static_cast<u32>(f));
            control.frameEnded(target);
        }
    }

    CHeadlessWindowSystem windows;
    WindowHandle window = nullptr;
    SWindowMessage drained;
    std::filesystem::path reportPath = scratch("report.txt");
};

TEST_F(RunControlTest, ScriptLinesAreReadAndBadOnesSkipped)
{
    // Ten input lines are good, counting "quit -5" and the closing "quit 32", and fourteen are
    // bad. The bad ones cover words that are no number, numbers out of range, trailing characters,
    // missing or extra fields, and unknown names. The last line proves that reading goes on after
    // them.
    const std::string script = "# a comment\n"
                               "\n"
                               "report " + reportPath.string() + "\n"
                               "key-down 10 escape\n"
                               "KEY-UP 11 Escape\n"
                               "key-down 2 0x41\n"
                               "key-down 2 f12\n"
                               "mouse-down 3 right 10 -20\n"
                               "mouse-move 4 32767 -32768\n"
                               "close 30\n"
                               "quit 31\n"
                               "picture 20 /tmp/a picture.png\n"
                               "answer try-again\n"
                               "answer OK\n"
                               "quit -5\n"
                               // Each of these is skipped, the lines after still read.
                               "key-down ten escape\n"
                               "key-down 1 escapes\n"
                               "key-down 1 0x100\n"
                               "key-down 1 f13\n"
                               "key-down 99999999999999999999 escape\n"
                               "mouse-down 1 left 40000 0\n"
                               "mouse-down 1 left 4 5x\n"
                               "mouse-move 1 4\n"
                               "mouse-up 1 sideways 4 5\n"
                               "quit 1 2\n"
                               "answer maybe\n"
                               "picture 3\n"
                               "report\n"
                               "jump 4\n"
                               "quit 32\n";
    CRunControl control(script, windows, &windowlessProc);

    EXPECT_EQ(control.reportPath(), reportPath.string());
    const auto& inputs = control.inputs();
    // Inputs keep the order of the script and are not sorted by frame: 10 and 11 come before 2.
    ASSERT_EQ(inputs.size(), 10u);
    using I = CRunControl::SInput;
    EXPECT_EQ(inputs[0].kind, I::KEY_DOWN);
    EXPECT_EQ(inputs[0].frame, 10);
    EXPECT_EQ(inputs[0].key, EVK_ESCAPE);
    EXPECT_EQ(inputs[1].kind, I::KEY_UP);
    EXPECT_EQ(inputs[2].key, 0x41u);
    // Function keys follow one another, so f12 is F1 + 11; f13 is among the refused lines.
    EXPECT_EQ(inputs[3].key, EVK_F1 + 11);
    EXPECT_EQ(inputs[4].kind, I::MOUSE_DOWN);
    EXPECT_EQ(inputs[4].button, 1);
    EXPECT_EQ(inputs[4].x, 10);
    EXPECT_EQ(inputs[4].y, -20);
    // Coordinates span a signed 16-bit range because each is packed into one half of lParam. That
    // is why 40000 is refused above.
    EXPECT_EQ(inputs[5].x, 32767);
    EXPECT_EQ(inputs[5].y, -32768);
    EXPECT_EQ(inputs[6].kind, I::WINDOW_CLOSE);
    EXPECT_EQ(inputs[7].kind, I::THREAD_QUIT);
    // A negative frame is no error in the script. It is kept but never comes up, as
    // FramesThatNeverComeNeverFire shows.
    EXPECT_EQ(inputs[8].frame, -5);
    EXPECT_EQ(inputs[9].frame, 32);
    ASSERT_EQ(control.pictures().size(), 1u);
    EXPECT_EQ(control.pictures()[0].frame, 20);
    // The path runs to the end of the line, so it may contain spaces.
    EXPECT_EQ(control.pictures()[0].path, "/tmp/a picture.png");
    EXPECT_EQ(control.answers(), (std::vector<EMessageBoxAnswer>{EMBA_TRY_AGAIN, EMBA_OK}));
    EXPECT_EQ(control.errors().size(), 14u);
    for (const std::string& error : control.errors())
        EXPECT_EQ(error.rfind("line ", 0), 0u) << error;
}

TEST_F(RunControlTest, InputGoesToTheWindowWhenItsFrameEnds)
{
    CRunControl control("key-down 2 escape\n"
                        "key-up 2 escape\n"
                        "mouse-down 3 left 10 20\n"
                        "mouse-move 3 -1 30\n"
                        "mouse-up 4 left 11 21\n"
                        "mouse-down 4 middle 0 0\n"
                        "close 5\n"
                        "quit 6\n",
                        windows, &windowlessProc);
    // Frames 0 and 1 pass with nothing scripted for them, so the queue has to stay empty until
    // frame 2 ends.
    control.frameBegun(0);
    control.frameEnded(window);
    control.frameBegun(0);
    control.frameEnded(window);
    EXPECT_TRUE(queued().empty());

    control.frameBegun(0);
    EXPECT_TRUE(queued().empty()) << "nothing goes in before its frame has ended";
    control.frameEnded(window);
    auto seen = queued();
    // Inputs of the same frame go in together, in script order, so the press comes before the
    // release.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].window, window);
    EXPECT_EQ(seen[0].message, EWM_KEYDOWN);
    EXPECT_EQ(seen[0].wParam, EVK_ESCAPE);
    EXPECT_EQ(seen[1].message, EWM_KEYUP);
    EXPECT_EQ(seen[1].wParam, EVK_ESCAPE);

    control.frameBegun(0);
    control.frameEnded(window);
    seen = queued();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].message, EWM_LBUTTONDOWN);
    // A press already counts its own button as held.
    EXPECT_EQ(seen[0].wParam, EMKF_LBUTTON);
    EXPECT_EQ(seen[0].lParam, makeLParam(10, 20));
    EXPECT_EQ(seen[1].message, EWM_MOUSEMOVE);
    EXPECT_EQ(seen[1].wParam, EMKF_LBUTTON) << "the button pressed before is held";
    // The x of -1 sits in the low word as 0xFFFF; without the cast to a signed type it would read
    // as 65535.
    EXPECT_EQ(static_cast<s16>(lowWord(static_cast<u64>(seen[1].lParam))), -1);
    EXPECT_EQ(highWord(static_cast<u64>(seen[1].lParam)), 30);

    control.frameBegun(0);
    control.frameEnded(window);
    seen = queued();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].message, EWM_LBUTTONUP);
    // The release clears the button before the message is built, so no button is held any more.
    // The middle press that follows therefore carries its own flag alone.
    EXPECT_EQ(seen[0].wParam, 0u);
    EXPECT_EQ(seen[1].message, EWM_MBUTTONDOWN);
    EXPECT_EQ(seen[1].wParam, EMKF_MBUTTON);

    control.frameBegun(0);
    control.frameEnded(window);
    seen = queued();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].message, EWM_CLOSE);

    control.frameBegun(0);
    control.frameEnded(window);
    seen = queued();
    ASSERT_EQ(seen.size(), 1u);
    // A quit is posted with no window, while the close one frame earlier named the window.
    EXPECT_EQ(seen[0].window, nullptr);
    EXPECT_EQ(seen[0].message, EWM_QUIT);
    EXPECT_TRUE(windowless.empty());
}

TEST_F(RunControlTest, WithoutAWindowInputGoesToTheWindowlessProcedure)
{
    CRunControl control("key-down 1 escape\nmouse-down 1 right 5 6\nclose 1\nquit 1\n", windows, &windowlessProc);
    // Ends frame 0 only; the script waits for frame 1, so the procedure must not have been called
    // yet.
    runFrames(control, 0, nullptr);
    EXPECT_TRUE(windowless.empty());
    control.frameBegun(0);
    control.frameEnded(nullptr);
    // Key and mouse input is handed straight to the procedure and skips the queue. Of the four
    // inputs of this frame, two arrive here, one goes to the queue and the close is dropped.
    ASSERT_EQ(windowless.size(), 2u);
    EXPECT_EQ(windowless[0].window, nullptr);
    EXPECT_EQ(windowless[0].message, EWM_KEYDOWN);
    EXPECT_EQ(windowless[0].wParam, EVK_ESCAPE);
    EXPECT_EQ(windowless[1].message, EWM_RBUTTONDOWN);
    EXPECT_EQ(windowless[1].lParam, makeLParam(5, 6));
    // A close has no window to go to; the quit needs none.
    const auto seen = queued();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].message, EWM_QUIT);

    // A window that is gone counts as none.
    windowless.clear();
    CRunControl later("key-down 0 space\n", windows, &windowlessProc);
    // The handle stays non-null after this, so the control has to find out whether the window
    // still exists and cannot rely on a null check.
    windows.destroyWindow(window);
    // Discards what destroying the window may have queued, so that the last check sees only the
    // control's doing.
    queued();
    later.frameBegun(0);
    later.frameEnded(window);
    ASSERT_EQ(windowless.size(), 1u);
    EXPECT_EQ(windowless[0].wParam, EVK_SPACE);
    EXPECT_TRUE(queued().empty());
}

TEST_F(RunControlTest, FramesThatNeverComeNeverFire)
{
    // Besides -1, these are the largest and the smallest signed 64-bit numbers. Both are valid
    // frame numbers in a script, but frames 0 to 50 match neither.
    CRunControl control("quit -1\nquit 9223372036854775807\nkey-down -9223372036854775808 a\n", windows,
                        &windowlessProc);
    runFrames(control, 50, window);
    EXPECT_TRUE(queued().empty());
    EXPECT_TRUE(windowless.empty());
}

TEST_F(RunControlTest, ReportHoldsFramesCaptionsBoxesAndPictures)
{
    const std::string script = "report " + reportPath.string() + "\n"
                               "picture 1 /nowhere/frame1.png\n"
                               "answer try-again\n"
                               "answer ok\n"
                               "answer cancel\n";
    {
        // The inner block destroys the control before the report is compared in full. A null
        // windowless procedure will do here, as the script holds no input.
        CRunControl control(script, windows, nullptr);
        // Before the first frame the number is -1, so the first frameBegun makes it 0.
        EXPECT_EQ(control.currentFrame(), -1);
        EXPECT_EQ(control.picturePath(), nullptr);
        control.frameBegun(0x00102030u);
        // The path is offered only during the frame it was scripted for: none in frame 0, one in
        // frame 1.
        EXPECT_EQ(control.picturePath(), nullptr);
        control.captionSet("E2EQuindlebox Engine, Loading...");
        control.frameEnded(nullptr);
        control.frameBegun(0xff204080u);
        ASSERT_NE(control.picturePath(), nullptr);
        EXPECT_STREQ(control.picturePath(), "/nowhere/frame1.png");
        // The caller reports whether saving worked; false turns into the word "failed" in the
        // picture line.
        control.pictureSaved(false);
        control.frameEnded(nullptr);
        control.captionSet("say \"hi\"\tnow\\\x01");

        // Answers in order, each one the box offers; an answer it does not
        // offer, and any box past the list, get the screenless answer.
        EXPECT_EQ(control.showMessageBox("Oculus Rift Detection", "Not found.", EMBB_CANCEL_TRY_CONTINUE,
                                         EMBI_WARNING),
                  EMBA_TRY_AGAIN);
        EXPECT_EQ(control.showMessageBox("", "Could not create device.\nUpdating", EMBB_OK, EMBI_NONE), EMBA_OK);
        // This box meets `cancel`, which an OK box does not offer, so it gets OK. Null title and
        // text are reported as empty strings.
        EXPECT_EQ(control.showMessageBox(nullptr, nullptr, EMBB_OK, EMBI_NONE), EMBA_OK);
        // This box does offer cancel, yet gets the screenless answer: the unsuitable `cancel` was
        // used up by the box before and is not saved for a later one.
        EXPECT_EQ(control.showMessageBox("t", "x", EMBB_CANCEL_TRY_CONTINUE, EMBI_NONE), EMBA_CONTINUE);

        // The lines are on disk as they happen.
        EXPECT_EQ(linesOf(reportPath).size(), 9u);
    }
    // Two frames, two captions, one picture and four boxes make nine lines, as many as before the
    // control was destroyed, so its end adds none. The frame value is padded to eight hex digits,
    // as in 00102030.
    EXPECT_EQ(linesOf(reportPath), (std::vector<std::string>{
                                       "frame 0 00102030",
                                       "caption \"E2EQuindlebox Engine, Loading...\"",
                                       "frame 1 ff204080",
                                       "picture 1 failed \"/nowhere/frame1.png\"",
                                       "caption \"say \\\"hi\\\"\\tnow\\\\\\x01\"",
                                       "box try-again \"Oculus Rift Detection\" \"Not found.\"",
                                       "box ok \"\" \"Could not create device.\\nUpdating\"",
                                       "box ok \"\" \"\"",
                                       "box continue \"t\" \"x\"",
                                   }));
}

TEST_F(RunControlTest, ProcessRunControlServesTheBoxesOnlyWhileInstalled)
{
    std::FILE* sink = std::tmpfile();
    CHeadlessMessageBoxes quiet(sink);
    // A known object is put underneath first, so the test can tell that removing the run control
    // brings back exactly what was there before.
    IMessageBoxes* outer = setMessageBoxes(&quiet);
    {
        CRunControl control("answer cancel\n", windows, nullptr);
        // Constructing a control does not install it; setRunControl does.
        EXPECT_FALSE(runControlRunning());
        EXPECT_EQ(setRunControl(&control), nullptr);
        EXPECT_TRUE(runControlRunning());
        EXPECT_EQ(&messageBoxes(), &control);
        runControlFrameBegun(1);
        // The free function passes the frame on to the installed control, whose count moves from
        // -1 to 0.
        EXPECT_EQ(control.currentFrame(), 0);
        EXPECT_EQ(messageBoxes().showMessageBox("t", "x", EMBB_CANCEL_TRY_CONTINUE, EMBI_NONE), EMBA_CANCEL);
        // The control is local to this block, so it is taken out before the block ends; otherwise
        // the process would go on pointing at a destroyed object.
        EXPECT_EQ(setRunControl(nullptr), &control);
    }
    EXPECT_FALSE(runControlRunning());
    EXPECT_EQ(&messageBoxes(), &quiet);
    // Off, the reports do nothing.
    runControlFrameBegun(1);
    runControlCaptionSet("x");
    runControlFrameEnded(nullptr);
    EXPECT_EQ(runControlPicturePath(), nullptr);
    // `quiet` is a local and writes to `sink`, so it is uninstalled first and the file closed
    // after it.
    setMessageBoxes(outer);
    std::fclose(sink);
}

TEST_F(RunControlTest, StartNeedsTheVariableAndAReadableFile)
{
    // The value is copied before the variable changes, and the pointer then serves only to tell
    // whether it was set at all.
    const char* before = std::getenv("QBX_RUN_CONTROL");
    const std::string saved = before ? before : "";
    // Unset, empty and naming a file that does not exist are three ways to get no run control, and
    // none of them may leave one installed.
    unsetenv("QBX_RUN_CONTROL");
    EXPECT_FALSE(startRunControl(windows, nullptr));
    setenv("QBX_RUN_CONTROL", "", 1);
    EXPECT_FALSE(startRunControl(windows, nullptr));
    setenv("QBX_RUN_CONTROL", "/nonexistent/control.txt", 1);
    EXPECT_FALSE(startRunControl(windows, nullptr));
    EXPECT_FALSE(runControlRunning());

    const auto controlPath = scratch("control.txt");
    {
        std::ofstream out(controlPath);
        out << "report " << reportPath.string() << "\nquit 0\n";
    }
    setenv("QBX_RUN_CONTROL", controlPath.c_str(), 1);
    ASSERT_TRUE(startRunControl(windows, nullptr));
    EXPECT_TRUE(runControlRunning());
    // Frame 0 begins and ends once, which is enough for the script's "quit 0" to fire.
    runControlFrameBegun(0xff000000u);
    runControlFrameEnded(nullptr);
    stopRunControl();
    EXPECT_FALSE(runControlRunning());
    // The report line holds only the frame; a posted quit is not recorded there.
    EXPECT_EQ(linesOf(reportPath), std::vector<std::string>{"frame 0 ff000000"});
    // The quit was posted to the window system given to startRunControl and is still queued after
    // the control has stopped. It got there with no window and a null windowless procedure.
    const auto seen = queued();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].message, EWM_QUIT);

    std::filesystem::remove(controlPath);
    if (before)
        setenv("QBX_RUN_CONTROL", saved.c_str(), 1);
    else
        unsetenv("QBX_RUN_CONTROL");
}

} // namespace
} // namespace ulx::os
