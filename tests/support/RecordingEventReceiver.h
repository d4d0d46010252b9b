#pragma once
// An event receiver for tests: it keeps every event it is offered (log texts
// copied, since they live only during the call), answers as told, and can
// note its name into a trace shared with other doubles to show call order.

#include "scene/device/IEventReceiver.h"

#include <string>
#include <vector>

namespace ulx {

class RecordingEventReceiver : public IEventReceiver
{
public:
    explicit RecordingEventReceiver(std::vector<std::string>* sharedTrace = nullptr, const char* traceName = "receiver")
        : trace(sharedTrace), name(traceName)
    {
    }

    bool handleEvent(const SEngineEvent& event) override
    {
        events.push_back(event);
        if (event.kind == EEK_LOG_TEXT)
            logs.push_back({event.log.text ? event.log.text : "", event.log.level});
        if (trace)
            trace->push_back(name);
        return consume;
    }

    struct LogEntry
    {
        std::string text;
        ELogLevel level;
    };

    // The log texts only.
    std::vector<std::string> logTexts() const
    {
        std::vector<std::string> texts;
        for (const LogEntry& entry : logs)
            texts.push_back(entry.text);
        return texts;
    }

    bool consume = false;
    std::vector<SEngineEvent> events; // log texts in here are stale
    std::vector<LogEntry> logs;
    std::vector<std::string>* trace;
    std::string name;
};

} // namespace ulx
