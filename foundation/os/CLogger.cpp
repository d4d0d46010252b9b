/*
 * Filters messages by level, then offers each to the event receiver and prints it if that
 * declines. The wide and the hinted overloads build narrow strings and end in the plain narrow
 * `log`, where delivery happens. They test the level first themselves, so a dropped message costs
 * no string building.
 */
#include "foundation/os/CLogger.h"

#include "foundation/core/ulxString.h"
#include "foundation/os/ulxOs.h"
#include "scene/device/IEventReceiver.h"

namespace ulx {

namespace {
const char emptyText[] = "";
}

bool CLogger::silenced(ELogLevel level) const
{
    // A minimum above the error level silences everything, even a message
    // that claims a level as high.
    return level < minimumLevel || minimumLevel > ELL_ERROR;
}

CLogger::CLogger(IEventReceiver* eventReceiver) : receiver(eventReceiver)
{
    setDebugName("CLogger");
}

CLogger::~CLogger()
{
    // A different logger may have been registered since, and its registration must survive this
    // one's end.
    if (os::getProcessLogger() == this)
        os::setProcessLogger(nullptr);
}

ELogLevel CLogger::logLevel() const
{
    return minimumLevel;
}

void CLogger::setLogLevel(ELogLevel level)
{
    minimumLevel = level;
}

void CLogger::setReceiver(IEventReceiver* eventReceiver)
{
    receiver = eventReceiver;
}

void CLogger::log(const char* text, ELogLevel level)
{
    if (silenced(level))
        return;
    if (!text)
        text = emptyText;

    if (receiver) {
        SEngineEvent event{};
        event.kind = EEK_LOG_TEXT;
        // For joined or narrowed messages this text lives only until the outer `log` returns, so a
        // receiver must not keep the pointer.
        event.log.text = text;
        event.log.level = level;
        if (receiver->handleEvent(event))
            return;
    }
    os::debugPrint(text);
}

void CLogger::log(const char* text, const char* hint, ELogLevel level)
{
    if (silenced(level))
        return;
    core::stringc joined(text);
    joined += ": ";
    joined += hint;
    log(joined.c_str(), level);
}

// Wide text is narrowed by the engine string's rule: the low byte of each unit.
void CLogger::log(const wchar* text, ELogLevel level)
{
    if (silenced(level))
        return;
    const core::stringc narrow(text);
    log(narrow.c_str(), level);
}

void CLogger::log(const wchar* text, const wchar* hint, ELogLevel level)
{
    if (silenced(level))
        return;
    const core::stringc narrowText(text);
    const core::stringc narrowHint(hint);
    log(narrowText.c_str(), narrowHint.c_str(), level);
}

} // namespace ulx
