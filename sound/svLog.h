#pragma once
// How the sound library reports: every message goes through logMessage or
// logMessageDetail to the shared logger, which writes what passes its level
// to the debugger and/or the console. Levels in use: 0 information and
// most failures, 1 "Invalid sound driver specified.", 2 plug-in failures.
//
// The shared logger and the two output flags are process-wide and touched
// by every engine and its update thread.

namespace sonavert {
class ILogger;
}

namespace sv_internal {

// Forward to the shared logger; nothing happens without one.
void logMessage(const char* text, int level, bool lineEnd = true);
void logMessageDetail(const char* text, const char* detail, int level, bool lineEnd = true);

// The text as it is (a '%' is no directive), followed by a line break when
// lineEnd is set: to standard error when debugger output is on (standing in
// for the debugger), to standard output when console output is on.
void writeLogText(const char* text, bool lineEnd);

// An engine's construction step: takes a reference to the shared logger, or
// creates it when there is none. Switches debugger output on when the
// options ask for it (it is never switched off again) and sets console
// output to what they say. Answers the logger when this call created it
// (the engine's own logger), else null.
sonavert::ILogger* attachSharedLogger(unsigned options);

// An engine's destruction step, given what attachSharedLogger answered:
// the creating engine drops its logger, and the shared pointer is cleared
// when that destroyed it. Engines that took a reference to an existing
// logger keep it.
void detachSharedLogger(sonavert::ILogger* ownLogger);

// The shared logger, or null before the first engine; no reference added.
sonavert::ILogger* sharedLogger();

void setDebuggerOutput(bool on);
void setConsoleOutput(bool on);
bool isDebuggerOutputOn();
bool isConsoleOutputOn();

} // namespace sv_internal
