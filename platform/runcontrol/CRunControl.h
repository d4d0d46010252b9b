#pragma once
// Scripted runs of the programs, for the end-to-end tests and the headless
// demo: input injected at given frame numbers, message boxes answered from a
// list, frames saved as pictures, and a report of every frame with its clear
// colour, every caption and every message box. The script is a small text
// file, one command a line ('#' starts a comment line):
//
//   report PATH                   the report goes there (truncated first)
//   picture FRAME PATH            the back buffer of that frame, as PNG
//   key-down FRAME KEY            KEY: escape, return, space, tab, left, up,
//   key-up FRAME KEY                right, down, f1..f12, a..z, 0..9 or 0xNN
//   mouse-down FRAME BUTTON X Y   BUTTON: left, right or middle; X and Y in
//   mouse-up FRAME BUTTON X Y       client coordinates
//   mouse-move FRAME X Y
//   close FRAME                   the window is closed
//   quit FRAME                    the thread's quit message
//   answer ANSWER                 the next message box's answer: ok, cancel,
//                                   try-again or continue
//
// Frame 0 is the first frame begun; a frame number that never comes (a
// negative one, say) never fires. Input of a frame goes in when that frame
// ends: to the window as Windows messages, or, without a window, straight to
// the windowless procedure, which turns them into the device's events. A line
// that cannot be read is reported on standard error and skipped. Main thread
// only.

#include "platform/dialogs/IMessageBoxes.h"
#include "platform/window/IWindowSystem.h"

#include <cstdio>
#include <string>
#include <vector>

namespace ulx::os {

class CRunControl : public IMessageBoxes
{
public:
    struct SInput
    {
        enum EKind {
            KEY_DOWN,
            KEY_UP,
            MOUSE_DOWN,
            MOUSE_UP,
            MOUSE_MOVE,
            WINDOW_CLOSE,
            THREAD_QUIT
        };
        s64 frame = 0;
        EKind kind = KEY_DOWN;
        u32 key = 0;
        // 0 left, 1 right, 2 middle.
        s32 button = 0;
        s32 x = 0;
        s32 y = 0;
    };

    struct SPicture
    {
        s64 frame = 0;
        std::string path;
    };

    // Reads the script; messages are posted through `windows`, windowless
    // input goes to `windowlessProc` (may be null: such input is dropped).
    CRunControl(const std::string& script, IWindowSystem& windows, WindowProc windowlessProc);
    ~CRunControl() override;

    CRunControl(const CRunControl&) = delete;
    CRunControl& operator=(const CRunControl&) = delete;

    // ---- what the script held -------------------------------------------
    const std::vector<SInput>& inputs() const { return Inputs; }
    const std::vector<SPicture>& pictures() const { return Pictures; }
    const std::vector<EMessageBoxAnswer>& answers() const { return Answers; }
    const std::string& reportPath() const { return ReportPath; }
    // One text per line skipped, with its line number.
    const std::vector<std::string>& errors() const { return Errors; }

    // ---- the program's side -----------------------------------------------
    void frameBegun(u32 clearColour);
    // The file the frame being drawn goes to, or null.
    const char* picturePath() const;
    void pictureSaved(bool saved);
    // Sends the input of the frame that ends; `window` is the driver's
    // window, null for none.
    void frameEnded(WindowHandle window);
    void captionSet(const char* utf8);

    EMessageBoxAnswer showMessageBox(const char* title, const char* text, EMessageBoxButtons buttons,
                                     EMessageBoxIcon icon) override;

    // The frame being drawn or last drawn; -1 before the first.
    s64 currentFrame() const { return Frame; }

private:
    void readLine(const std::string& line, s32 number);
    void deliver(const SInput& input, WindowHandle window);
    void report(const std::string& line);

    IWindowSystem& Windows;
    WindowProc WindowlessProc;
    std::vector<SInput> Inputs;
    std::vector<SPicture> Pictures;
    std::vector<EMessageBoxAnswer> Answers;
    size_t NextAnswer = 0;
    std::string ReportPath;
    std::FILE* Report = nullptr;
    std::vector<std::string> Errors;
    s64 Frame = -1;
    // Buttons pressed by the script and not yet released, as Windows flags.
    u64 HeldButtons = 0;
};

} // namespace ulx::os
