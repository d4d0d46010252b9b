#pragma once
// The process's run control (see CRunControl.h): off unless the program
// starts it and the environment variable QBX_RUN_CONTROL names its control
// file. The video driver base reports each frame's beginning and end and the
// device every caption; while no run control runs these calls do nothing.
// Main thread only.

#include "platform/window/IWindowSystem.h"

namespace ulx::os {

class CRunControl;

// Reads the control file QBX_RUN_CONTROL names and runs it: from now on its
// answers serve the message boxes. False when the variable is unset or
// empty, or the file cannot be read (reported on standard error); a second
// start changes nothing and answers whether one runs.
bool startRunControl(IWindowSystem& windows, WindowProc windowlessProc);

// Installs a run control (not owned; null ends it) and answers the one
// before. It serves the message boxes until it is replaced; the boxes that
// were installed before come back then.
CRunControl* setRunControl(CRunControl* control);

// Ends the run control that startRunControl made.
void stopRunControl();

bool runControlRunning();

// ---- the reports ---------------------------------------------------------
void runControlFrameBegun(u32 clearColour);
// The file the frame being drawn is to be saved to as PNG, or null.
const char* runControlPicturePath();
void runControlPictureSaved(bool saved);
// `window`: the window the driver draws into, null for none.
void runControlFrameEnded(WindowHandle window);
void runControlCaptionSet(const char* utf8);

} // namespace ulx::os
