/*
 * Keeps the one run control in force for the process and passes the program's frame, picture and
 * caption reports on to it. A control comes either from the file the environment names, and is
 * then owned here, or from a caller of setRunControl, who keeps ownership. While none is
 * installed, the reports fall through.
 */
#include "platform/runcontrol/ulxRunControl.h"

#include "platform/runcontrol/CRunControl.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

namespace ulx::os {

namespace {

CRunControl* running = nullptr;
// The boxes that were in use before the run control took them over.
IMessageBoxes* boxesBefore = nullptr;
std::unique_ptr<CRunControl> started;

} // namespace

CRunControl* setRunControl(CRunControl* control)
{
    CRunControl* before = running;
    // The earlier boxes go back before the new control takes over; otherwise boxesBefore would
    // hold the outgoing control and a later restore would bring that back.
    if (running)
        setMessageBoxes(boxesBefore);
    running = control;
    if (running)
        boxesBefore = setMessageBoxes(running);
    return before;
}

bool startRunControl(IWindowSystem& windows, WindowProc windowlessProc)
{
    if (started)
        return true;
    const char* path = std::getenv("QBX_RUN_CONTROL");
    if (!path || !*path)
        return false;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "run control: could not read the control file %s: %s\n", path, std::strerror(errno));
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    started = std::make_unique<CRunControl>(text.str(), windows, windowlessProc);
    setRunControl(started.get());
    return true;
}

void stopRunControl()
{
    if (!started)
        return;
    // Another control may have replaced ours, and then it stays installed. If ours still runs, it
    // must be uninstalled before the reset destroys it.
    if (running == started.get())
        setRunControl(nullptr);
    started.reset();
}

bool runControlRunning() { return running != nullptr; }

void runControlFrameBegun(u32 clearColour)
{
    if (running)
        running->frameBegun(clearColour);
}

const char* runControlPicturePath() { return running ? running->picturePath() : nullptr; }

void runControlPictureSaved(bool saved)
{
    if (running)
        running->pictureSaved(saved);
}

void runControlFrameEnded(WindowHandle window)
{
    if (running)
        running->frameEnded(window);
}

void runControlCaptionSet(const char* utf8)
{
    if (running)
        running->captionSet(utf8);
}

} // namespace ulx::os
