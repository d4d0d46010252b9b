#pragma once
// The process-wide logger: filters by level, offers each message to the
// event receiver as a log-text event and prints what nobody took.

#include "foundation/os/ILogger.h"

namespace ulx {

class IEventReceiver;

class CLogger : public ILogger
{
public:
    // The receiver is not counted and may be null.
    explicit CLogger(IEventReceiver* receiver = nullptr);
    // Clears the process-wide logger when it is this one.
    ~CLogger() override;

    ELogLevel logLevel() const override;
    void setLogLevel(ELogLevel level) override;

    void log(const wchar* text, ELogLevel level = ELL_INFORMATION) override;
    void log(const wchar* text, const wchar* hint, ELogLevel level = ELL_INFORMATION) override;
    void log(const char* text, const char* hint, ELogLevel level = ELL_INFORMATION) override;
    void log(const char* text, ELogLevel level = ELL_INFORMATION) override;

    void setReceiver(IEventReceiver* receiver);

private:
    bool silenced(ELogLevel level) const;

    ELogLevel minimumLevel = ELL_INFORMATION;
    IEventReceiver* receiver = nullptr;
};

} // namespace ulx
