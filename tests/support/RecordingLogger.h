#pragma once
// A logger for tests that keeps what it is given, installed as the process
// logger for its lifetime.

#include "foundation/os/ILogger.h"
#include "foundation/os/ulxOs.h"

#include <string>
#include <vector>

namespace ulx::test {

// Keeps "text: hint" lines with their levels; wide texts are narrowed a
// character at a time (the tests log ASCII).
class RecordingLogger : public ILogger
{
public:
    RecordingLogger() : previous(os::getProcessLogger()) { os::setProcessLogger(this); }
    ~RecordingLogger() override { os::setProcessLogger(previous); }

    ELogLevel logLevel() const override { return ELL_INFORMATION; }
    void setLogLevel(ELogLevel) override {}
    void log(const wchar* text, ELogLevel level) override { record(narrow(text), level); }
    void log(const wchar* text, const wchar* hint, ELogLevel level) override
    {
        record(narrow(text) + ": " + narrow(hint), level);
    }
    void log(const char* text, const char* hint, ELogLevel level) override
    {
        record(std::string(text) + ": " + (hint ? hint : ""), level);
    }
    void log(const char* text, ELogLevel level) override { record(text, level); }

    bool has(const std::string& line, ELogLevel level) const
    {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i] == line && levels[i] == level)
                return true;
        return false;
    }

    std::vector<std::string> lines;
    std::vector<ELogLevel> levels;

private:
    static std::string narrow(const wchar* t)
    {
        std::string s;
        while (t && *t)
            s += static_cast<char>(*t++);
        return s;
    }
    void record(const std::string& line, ELogLevel level)
    {
        lines.push_back(line);
        levels.push_back(level);
    }
    ILogger* previous;
};

} // namespace ulx::test
