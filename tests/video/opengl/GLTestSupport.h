/*
 * Gives a driver test its log and its window. RecordingLogger makes itself the process logger,
 * stores messages as narrow text with their level, and lets a test search them afterwards.
 * makeGLWindow creates the window through the process-wide window system, and recordFor describes
 * it to the driver as an external window. The window's size and the record's size are passed
 * separately, so the caller must keep them equal.
 */
#pragma once
// Shared pieces of the OpenGL driver tests: a logger that keeps what it is
// told, and a window made for OpenGL on SDL's offscreen display.

#include "foundation/os/ILogger.h"
#include "foundation/os/ulxOs.h"
#include "platform/window/IWindowSystem.h"
#include "scene/device/SDeviceCreationRecord.h"

#include <string>
#include <vector>

namespace ulx::video::gltest {

class RecordingLogger : public ILogger
{
public:
    struct SEntry
    {
        std::string text;
        ELogLevel level;
    };
    std::vector<SEntry> entries;

    // Construction and destruction set one process-wide pointer, so two of these must not overlap:
    // the end of either leaves no logger installed.
    RecordingLogger() { os::setProcessLogger(this); }
    ~RecordingLogger() override { os::setProcessLogger(nullptr); }

    ELogLevel logLevel() const override { return ELL_INFORMATION; }
    void setLogLevel(ELogLevel) override {}
    void log(const wchar* text, ELogLevel level) override
    {
        std::string narrow;
        // Keeps the low byte of each character, so ASCII survives unchanged. Null text is stored
        // as an empty entry.
        for (const wchar* p = text; p && *p; ++p)
            narrow += static_cast<char>(*p);
        entries.push_back({narrow, level});
    }
    // This overload stores nothing, so has and hasPrefix cannot find such messages.
    void log(const wchar*, const wchar*, ELogLevel) override {}
    void log(const char* text, const char* hint, ELogLevel level) override
    {
        // Text and hint become one entry, "text: hint"; levelOf needs that whole string, hasPrefix
        // just the start.
        entries.push_back({std::string(text) + ": " + hint, level});
    }
    void log(const char* text, ELogLevel level) override { entries.push_back({text, level}); }

    // The level of the first entry with that text, or -1.
    s32 levelOf(const std::string& text) const
    {
        for (const SEntry& e : entries)
            if (e.text == text)
                return e.level;
        return -1;
    }
    bool has(const std::string& text) const { return levelOf(text) >= 0; }
    bool hasPrefix(const std::string& prefix) const
    {
        // A text shorter than the prefix compares unequal.
        for (const SEntry& e : entries)
            if (e.text.compare(0, prefix.size(), prefix) == 0)
                return true;
        return false;
    }
};

inline s64 plainWindowProc(WindowHandle w, u32 message, u64 wParam, s64 lParam)
{
    return os::windowSystem().defaultWindowProc(w, message, wParam, lParam);
}

// A shown pop-up window of that client size that can take an OpenGL context.
inline WindowHandle makeGLWindow(s32 width, s32 height, bool stencil = true)
{
    os::IWindowSystem& windows = os::windowSystem();
    windows.registerWindowClass("gl driver test", &plainWindowProc);
    os::SWindowDesc desc;
    desc.style = os::EWS_POPUP;
    desc.outer = core::recti(0, 0, width, height);
    desc.openGL = true;
    desc.glFormat.colourBits = 32;
    desc.glFormat.alphaBits = 8;
    desc.glFormat.depthBits = 24;
    desc.glFormat.stencilBits = stencil ? 8 : 0;
    return windows.createWindow("gl driver test", desc);
}

inline SDeviceCreationRecord recordFor(WindowHandle window, u32 width, u32 height)
{
    SDeviceCreationRecord record;
    record.driverType = EDT_OPENGL;
    record.windowWidth = width;
    record.windowHeight = height;
    record.colourBits = 32;
    record.depthBits = 24;
    record.stencilBuffer = true;
    record.externalWindow = window;
    return record;
}

} // namespace ulx::video::gltest
