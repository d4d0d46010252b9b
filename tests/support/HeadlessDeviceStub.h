#pragma once
// A device stub for tests that need no window: it never waits, and its
// window counts as focused and shown. Each run is one turn of a main loop:
// it calls OnTurn (the messages of that turn) and answers false once the
// device was closed or TurnsLeft ran out (negative: no limit). Sleeps and
// captions are noted, and whether the window is active can be set.

#include "foundation/core/ulxString.h"
#include "foundation/device/CUlxDeviceStub.h"

#include <functional>
#include <vector>

namespace ulx::test {

class HeadlessDeviceStub : public CUlxDeviceStub
{
public:
    explicit HeadlessDeviceStub(const SDeviceCreationRecord& record) : CUlxDeviceStub(record) {}

    bool run() override
    {
        if (Closed || TurnsLeft == 0)
            return false;
        if (TurnsLeft > 0)
            --TurnsLeft;
        if (OnTurn)
            OnTurn();
        return !Closed;
    }
    void yield() override {}
    void sleep(u32 timeMs, bool) override { Sleeps.push_back(timeMs); }
    void setWindowCaption(const wchar* text) override { Captions.push_back(core::stringw(text ? text : u"")); }
    bool isWindowActive() override { return Active; }
    bool isWindowFocused() override { return true; }
    bool isWindowMinimized() override { return false; }
    void closeDevice() override { Closed = true; }
    void setResizable(bool) override {}

    s32 TurnsLeft = -1;
    std::function<void()> OnTurn;
    bool Active = true;
    bool Closed = false;
    std::vector<u32> Sleeps;
    std::vector<core::stringw> Captions;
};

} // namespace ulx::test
