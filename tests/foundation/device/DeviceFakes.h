#pragma once
// Doubles of the services a device base creates or is handed: a GUI
// environment and scene managers that note their calls into a shared trace,
// and a device with the platform half filled in, whose cursor control notes
// its end in the same trace. The GUI and scene creators are installed
// through the device's creator hooks.

#include "foundation/device/COSOperator.h"
#include "foundation/device/CUlxDeviceStub.h"
#include "foundation/device/DeviceCreatorHooks.h"
#include "gui/IGUIEnvironment.h"
#include "support/FakeCursorControl.h"
#include "support/FakeSceneManager.h"
#include "support/FakeVideoDriver.h"
#include "support/GUIEnvironmentDoubles.h"
#include "support/HeadlessDeviceStub.h"

#include <functional>
#include <string>
#include <vector>

namespace ulx::test {

// Names of destroyed doubles, in order.
inline std::vector<std::string> destroyed;

class FakeGUIEnvironment : public NullGUIEnvironment
{
public:
    FakeGUIEnvironment(std::vector<std::string>* trace, bool consumes) : Trace(trace), Consumes(consumes) {}
    ~FakeGUIEnvironment() override { destroyed.push_back("gui"); }

    bool postEvent(const SEngineEvent&) override
    {
        if (Trace)
            Trace->push_back("gui");
        return Consumes;
    }
    void setUserEventReceiver(IEventReceiver* receiver) override { UserReceiver = receiver; }

    std::vector<std::string>* Trace;
    bool Consumes;
    IEventReceiver* UserReceiver = nullptr;
    // What the creator was given.
    io::IFileSystem* FileSystem = nullptr;
    video::IVideoDriver* Driver = nullptr;
    IOSOperator* Operator = nullptr;
};

// The scene library's double, noting the events it is offered.
class TracingSceneManager : public scene::FakeSceneManager
{
public:
    TracingSceneManager(std::vector<std::string>* trace, const char* name, bool consumes)
        : Trace(trace), Name(name), Consumes(consumes)
    {
    }
    ~TracingSceneManager() override { destroyed.push_back(Name); }

    bool postEvent(const SEngineEvent& event) override
    {
        if (Trace)
            Trace->push_back(Name);
        if (OnEvent)
            OnEvent(event);
        return Consumes;
    }

    std::vector<std::string>* Trace;
    std::string Name;
    bool Consumes;
    std::function<void(const SEngineEvent&)> OnEvent;
    // What the creator was given.
    video::IVideoDriver* Driver = nullptr;
    io::IFileSystem* FileSystem = nullptr;
    gui::ICursorControl* CursorControl = nullptr;
    gui::IGUIEnvironment* GUIEnvironment = nullptr;
};

class TracedVideoDriver : public video::FakeVideoDriver
{
public:
    ~TracedVideoDriver() override { destroyed.push_back("driver"); }
};

class TracedOSOperator : public COSOperator
{
public:
    TracedOSOperator() : COSOperator(core::stringw(u"Test OS")) {}
    ~TracedOSOperator() override { destroyed.push_back("operator"); }
};

// What the creator hooks make next, and what they made last.
struct FakeServices
{
    std::vector<std::string>* trace = nullptr;
    bool makeGUI = true;
    bool guiConsumes = false;
    bool makeScene = true;
    bool sceneConsumes = false;
    FakeGUIEnvironment* lastGUI = nullptr;
    TracingSceneManager* lastScene = nullptr;
    int guiCalls = 0;
    int sceneCalls = 0;
};
inline FakeServices services;

inline gui::IGUIEnvironment* createFakeGUI(io::IFileSystem* fileSystem, video::IVideoDriver* driver,
                                           IOSOperator* osOperator)
{
    ++services.guiCalls;
    if (!services.makeGUI)
        return nullptr;
    auto* gui = new FakeGUIEnvironment(services.trace, services.guiConsumes);
    gui->FileSystem = fileSystem;
    gui->Driver = driver;
    gui->Operator = osOperator;
    services.lastGUI = gui;
    return gui;
}

inline scene::ISceneManager* createFakeScene(video::IVideoDriver* driver, io::IFileSystem* fileSystem,
                                             gui::ICursorControl* cursorControl, gui::IGUIEnvironment* guiEnvironment)
{
    ++services.sceneCalls;
    if (!services.makeScene)
        return nullptr;
    auto* scene = new TracingSceneManager(services.trace, "scene", services.sceneConsumes);
    scene->Driver = driver;
    scene->FileSystem = fileSystem;
    scene->CursorControl = cursorControl;
    scene->GUIEnvironment = guiEnvironment;
    services.lastScene = scene;
    return scene;
}

// Installs the fake creators for its lifetime and restores what was there.
class ScopedFakeServices
{
public:
    ScopedFakeServices()
        : previousGUI(setGUIEnvironmentCreator(createFakeGUI)), previousScene(setSceneManagerCreator(createFakeScene))
    {
        services = FakeServices();
        destroyed.clear();
    }
    ~ScopedFakeServices()
    {
        setGUIEnvironmentCreator(previousGUI);
        setSceneManagerCreator(previousScene);
    }

private:
    GUIEnvironmentCreator previousGUI;
    SceneManagerCreator previousScene;
};

// A device whose platform half does nothing. With a driver it does what the
// platform device does once its driver exists.
class TestDevice : public HeadlessDeviceStub
{
public:
    explicit TestDevice(const SDeviceCreationRecord& record, bool withDriver = true) : HeadlessDeviceStub(record)
    {
        Operator = new TracedOSOperator();
        auto* cursor = new FakeCursorControl();
        cursor->onDestroyed = [] { destroyed.push_back("cursor"); };
        CursorControl = cursor;
        if (withDriver)
            VideoDriver = new TracedVideoDriver();
        createEnvironmentAndSceneManager();
    }

    // The platform device calls this once; calling it again must not replace
    // or leak what exists.
    void createServicesAgain() { createEnvironmentAndSceneManager(); }
};

inline SDeviceCreationRecord recordWith(IEventReceiver* receiver, const char* version = "1.5")
{
    SDeviceCreationRecord record;
    record.eventReceiver = receiver;
    record.engineVersion = version;
    return record;
}

inline SEngineEvent clickEvent()
{
    SEngineEvent event{};
    event.kind = EEK_MOUSE;
    event.mouse.mouseKind = EMK_LEFT_PRESSED;
    event.mouse.x = 10;
    event.mouse.y = 20;
    return event;
}

} // namespace ulx::test
