/*
 * Sets up a script engine on a stub device, so that a test can run JavaScript and see what came
 * back and what was logged. A script calls a probe native, the engine calls the matching template
 * instance, and that passes the engine on to the function the test stored for it. Log lines travel
 * through the device's logger into a plain list, which the fixture empties once its set-up is
 * over. The stored functions are static and shared by all engines in the process, so the fixture
 * clears them before and after each test.
 */
#pragma once
// What the script engine tests share: a device that hands out a recording
// logger and a real file system, and natives whose handlers tests set.

#include "foundation/core/ulxString.h"
#include "foundation/device/OstriluxDevice.h"
#include "foundation/io/IFileSystem.h"
#include "foundation/os/ILogger.h"
#include "player/CSpidermonkeyScriptEngine.h"
#include "scene/ISceneManager.h"
#include "sound/ISoundEngine.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// A namespace of their own: other test programs' doubles share names.
namespace ulx::test::script {

// Every overload ends in the last one, which appends the line and its level, so the two lists grow
// together.
class RecordingLogger : public ILogger
{
public:
    ELogLevel logLevel() const override { return ELL_INFORMATION; }
    void setLogLevel(ELogLevel) override {}
    void log(const wchar* text, ELogLevel level) override
    {
        core::stringc narrow;
        narrow.assignWideText(text);
        log(narrow.c_str(), level);
    }
    void log(const wchar* text, const wchar* hint, ELogLevel level) override
    {
        core::stringc a, b;
        a.assignWideText(text);
        b.assignWideText(hint);
        log(a.c_str(), b.c_str(), level);
    }
    // Text "a" with hint "b" is kept as "a: b". Both go into a std::string, so neither may be
    // null.
    void log(const char* text, const char* hint, ELogLevel level) override
    {
        log((std::string(text) + ": " + hint).c_str(), level);
    }
    void log(const char* text, ELogLevel level) override
    {
        Lines.push_back(text);
        Levels.push_back(level);
    }

    std::vector<std::string> Lines;
    std::vector<ELogLevel> Levels;
};

// A device with a recording logger, a real file system and a settable
// scene manager; the window operations do nothing.
class FakeDevice : public OstriluxDevice
{
public:
    FakeDevice() : Logger(new RecordingLogger()), FileSystem(io::createFileSystem()) {}
    ~FakeDevice() override
    {
        FileSystem->releaseReference();
        Logger->releaseReference();
    }

    bool run() override { return false; }
    void yield() override {}
    void sleep(u32, bool) override {}
    video::IVideoDriver* videoDriver() override { return nullptr; }
    io::IFileSystem* fileSystem() override { return FileSystem; }
    gui::IGUIEnvironment* guiEnvironment() override { return nullptr; }
    scene::ISceneManager* sceneManager() override { return SceneManager; }
    gui::ICursorControl* cursorControl() override { return nullptr; }
    ILogger* logger() override { return Logger; }
    video::IVideoModeList* videoModeList() override { return nullptr; }
    IOSOperator* osOperator() override { return nullptr; }
    ITimer* timer() override { return nullptr; }
    void setWindowCaption(const wchar*) override {}
    bool isWindowActive() override { return true; }
    bool isWindowFocused() override { return true; }
    bool isWindowMinimized() override { return false; }
    bool isFullscreen() const override { return false; }
    s32 constantOne() const override { return 1; }
    void closeDevice() override {}
    const char* version() const override { return ENGINE_VERSION_TEXT; }
    void setEventReceiver(IEventReceiver*) override {}
    IEventReceiver* eventReceiver() override { return nullptr; }
    bool postEvent(const SEngineEvent&) override { return false; }
    void setInputSceneManager(scene::ISceneManager*) override {}
    void setResizable(bool) override {}
    bool constantFalse() const override { return false; }

    RecordingLogger* Logger;
    io::IFileSystem* FileSystem;
    // The destructor does not release this pointer, so whoever sets it has to look after its
    // lifetime.
    scene::ISceneManager* SceneManager = nullptr;
};

// Natives "probe0" .. "probe3" run whatever the test puts in Handlers.
struct Natives
{
    static inline std::function<void(IScriptEngine*)> Handlers[4];

    // Each N gives a separate plain function, which is how a bare function pointer can tell which
    // probe was called.
    template <int N>
    static s32 run(IScriptEngine* engine)
    {
        // Calling an empty std::function throws, so a probe without a handler has to be skipped
        // here and does nothing.
        if (Handlers[N])
            Handlers[N](engine);
        return 0;
    }

    // A failed ASSERT leaves only this function: the remaining probes stay unregistered, but the
    // calling SetUp carries on.
    static void registerOn(IScriptEngine& engine)
    {
        ASSERT_TRUE(engine.registerNativeFunction(&run<0>, "probe0"));
        ASSERT_TRUE(engine.registerNativeFunction(&run<1>, "probe1"));
        ASSERT_TRUE(engine.registerNativeFunction(&run<2>, "probe2"));
        ASSERT_TRUE(engine.registerNativeFunction(&run<3>, "probe3"));
    }

    static void clear()
    {
        for (auto& h : Handlers)
            h = nullptr;
    }
};

// An engine with the prelude, the probe natives and a recording device.
class ScriptEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Natives::clear();
        Device = new FakeDevice();
        Engine = new CSpidermonkeyScriptEngine(Device, nullptr, 1, true, false);
        Natives::registerOn(*Engine);
        // Drops whatever construction and registration logged, so a test starts from an empty
        // list.
        Device->Logger->Lines.clear();
    }

    void TearDown() override
    {
        Natives::clear();
        // The engine was built on the device, so it goes first, while the fixture still holds the
        // device.
        Engine->releaseReference();
        Device->releaseReference();
    }

    const std::vector<std::string>& lines() const { return Device->Logger->Lines; }

    // Runs the text and expects it to finish without an error line.
    void expectScript(const std::string& text)
    {
        // Comparing against the count from before, not against zero, lets a test call this after
        // lines it expected.
        const size_t before = lines().size();
        EXPECT_TRUE(Engine->executeScript(text.c_str())) << text;
        EXPECT_EQ(lines().size(), before) << text << "\n" << (lines().empty() ? "" : lines().back());
    }

    FakeDevice* Device = nullptr;
    CSpidermonkeyScriptEngine* Engine = nullptr;
};

} // namespace ulx::test::script
