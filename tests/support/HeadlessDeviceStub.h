#pragma once
// A device stub for tests that need no window: it always runs, never waits,
// and its window counts as active, focused and shown.

#include "foundation/device/CUlxDeviceStub.h"

namespace ulx::test {

class HeadlessDeviceStub : public CUlxDeviceStub
{
public:
    explicit HeadlessDeviceStub(const SDeviceCreationRecord& record) : CUlxDeviceStub(record) {}

    bool run() override { return true; }
    void yield() override {}
    void sleep(u32, bool) override {}
    void setWindowCaption(const wchar*) override {}
    bool isWindowActive() override { return true; }
    bool isWindowFocused() override { return true; }
    bool isWindowMinimized() override { return false; }
    void closeDevice() override {}
    void setResizable(bool) override {}
};

} // namespace ulx::test
