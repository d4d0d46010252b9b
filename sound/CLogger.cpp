/*
 * Keeps one logger and two output switches for the whole process and writes log lines to stderr
 * and stdout. A message goes from logMessage to the published logger, which compares its level
 * with the threshold, and on to writeLogText, which looks at the switches. Until
 * attachSharedLogger has published a logger, logMessage and logMessageDetail drop their text
 * silently. What attachSharedLogger returns is meant to go back through detachSharedLogger.
 */
#include "sound/CLogger.h"

#include "sound/ESoundEngineOption.h"
#include "sound/svLog.h"
#include "sound/svString.h"

#include <atomic>
#include <cstdio>

namespace sv_internal {

namespace {

std::atomic<sonavert::ILogger*> theSharedLogger{nullptr};
std::atomic<bool> debuggerOutput{false};
std::atomic<bool> consoleOutput{false};

void writeTo(std::FILE* stream, const sonavert::stringc& text)
{
    // Flushed at once, so the line is out even if the process dies right after it.
    std::fputs(text.c_str(), stream);
    std::fflush(stream);
}

} // namespace

int CLogger::getLevel()
{
    return threshold;
}

void CLogger::setLevel(int level)
{
    threshold = level;
}

void CLogger::logDetail(const char* text, const char* detail, int level, bool lineEnd)
{
    // With a threshold of 1, a level 0 message is dropped and a level 1 message is written.
    if (level < threshold)
        return;
    sonavert::stringc line(text);
    line.appendText(": ");
    line.appendText(detail);
    writeLogText(line.c_str(), lineEnd);
}

void CLogger::log(const char* text, int level, bool lineEnd)
{
    if (level >= threshold)
        writeLogText(text, lineEnd);
}

void logMessage(const char* text, int level, bool lineEnd)
{
    if (sonavert::ILogger* logger = theSharedLogger.load())
        logger->log(text, level, lineEnd);
}

void logMessageDetail(const char* text, const char* detail, int level, bool lineEnd)
{
    if (sonavert::ILogger* logger = theSharedLogger.load())
        logger->logDetail(text, detail, level, lineEnd);
}

void writeLogText(const char* text, bool lineEnd)
{
    const bool toDebugger = debuggerOutput.load();
    const bool toConsole = consoleOutput.load();
    if (!toDebugger && !toConsole)
        return;
    // One write per stream, so lines of several threads do not interleave.
    sonavert::stringc line(text);
    if (lineEnd)
        line.appendText("\n");
    if (toDebugger)
        writeTo(stderr, line);
    if (toConsole)
        writeTo(stdout, line);
}

sonavert::ILogger* attachSharedLogger(unsigned options)
{
    sonavert::ILogger* own = nullptr;
    sonavert::ILogger* existing = theSharedLogger.load();
    // Runs twice at most: a failed exchange stores the winner's pointer in existing, which the
    // second pass grabs.
    for (;;) {
        if (existing) {
            existing->grab();
            break;
        }
        auto* created = new CLogger();
        if (theSharedLogger.compare_exchange_strong(existing, created)) {
            own = created;
            break;
        }
        // Another engine published one first: use that one.
        created->drop();
    }
    // The debugger switch is only turned on here, while the console switch takes this caller's
    // choice either way.
    if (options & sonavert::SEO_DEBUGGER_OUTPUT)
        debuggerOutput.store(true);
    consoleOutput.store((options & sonavert::SEO_CONSOLE_OUTPUT) != 0);
    return own;
}

void detachSharedLogger(sonavert::ILogger* ownLogger)
{
    if (!ownLogger)
        return;
    // Unpublished before the last drop, so nobody finds a freed logger.
    if (ownLogger->getReferenceCount() == 1) {
        // The exchange overwrites its first argument on failure, hence the copy. It clears the
        // pointer only while it still names this logger.
        sonavert::ILogger* expected = ownLogger;
        theSharedLogger.compare_exchange_strong(expected, nullptr);
    }
    ownLogger->drop();
}

sonavert::ILogger* sharedLogger()
{
    // No reference is added for the caller.
    return theSharedLogger.load();
}

void setDebuggerOutput(bool on)
{
    debuggerOutput.store(on);
}

void setConsoleOutput(bool on)
{
    consoleOutput.store(on);
}

bool isDebuggerOutputOn()
{
    return debuggerOutput.load();
}

bool isConsoleOutputOn()
{
    return consoleOutput.load();
}

} // namespace sv_internal
