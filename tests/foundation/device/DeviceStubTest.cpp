// The device base: services, version check, the shared logger, the event
// chain and the input scene manager.
#include "foundation/device/CUlxDeviceStub.h"

#include "DeviceFakes.h"
#include "foundation/io/IFileSystem.h"
#include "foundation/os/CLogger.h"
#include "foundation/os/ITimer.h"
#include "foundation/os/ulxOs.h"
#include "support/RecordingEventReceiver.h"

#include <gtest/gtest.h>

namespace ulx::test {
namespace {

// Each test builds devices on the heap, drives them and drops its reference before returning. The
// process-wide logger lives as long as something holds it, so one leaked device would carry its
// logger and receiver into later tests; the null checks before and after each test catch that.
class DeviceStubTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(os::getProcessLogger(), nullptr) << "a device of an earlier test is alive"; }
    void TearDown() override { EXPECT_EQ(os::getProcessLogger(), nullptr); }

    // Constructed before SetUp runs and destroyed after TearDown, so the fake creators are in
    // place for every device a test makes. Its constructor also resets `services` and `destroyed`,
    // which are globals and would otherwise carry over from the previous test.
    ScopedFakeServices hooks;
    // Stays unused until a test points `services.trace` or a double at it; with a null trace the
    // doubles note nothing.
    std::vector<std::string> trace;
};

// Compared as a whole with the logged text, so the wording, the order of the two versions (library
// first, application second) and the spacing are all part of what is tested.
const char* const versionWarning14 =
    "Warning: The library version of the Ostrilux Engine (1.5) does not match the version the application "
    "was compiled with (1.4). This may cause problems.";

// Each row gives a version text and the exact log lines the constructor must send. Versions are
// compared as text, not as numbers: "1.50" differs from "1.5" and brings the warning, and a null
// version appears as empty brackets.
TEST_F(DeviceStubTest, LogsItsVersionAndWarnsOfAnotherOne)
{
    struct Case
    {
        const char* given;
        std::vector<std::string> logs;
    };
    const Case cases[] = {
        {"1.5", {"Ostrilux Engine version 1.5"}},
        {"1.4", {"Ostrilux Engine version 1.5", versionWarning14}},
        {"1.50", {"Ostrilux Engine version 1.5",
                  "Warning: The library version of the Ostrilux Engine (1.5) does not match the version the "
                  "application was compiled with (1.50). This may cause problems."}},
        // Every caller should name one; a missing text is a mismatch, not a crash.
        {nullptr, {"Ostrilux Engine version 1.5",
                   "Warning: The library version of the Ostrilux Engine (1.5) does not match the version the "
                   "application was compiled with (). This may cause problems."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given ? c.given : "(null)");
        RecordingEventReceiver receiver;
        TestDevice* device = new TestDevice(recordWith(&receiver, c.given));
        EXPECT_EQ(receiver.logTexts(), c.logs);
        // Stops the test here if nothing was logged, because front() and back() on an empty vector
        // are undefined.
        ASSERT_FALSE(receiver.logs.empty());
        EXPECT_EQ(receiver.logs.front().level, ELL_INFORMATION);
        if (c.logs.size() > 1) {
            EXPECT_EQ(receiver.logs.back().level, ELL_WARNING);
        }

        // The device works either way.
        EXPECT_STREQ(device->version(), "1.5");
        EXPECT_NE(device->fileSystem(), nullptr);
        EXPECT_NE(device->timer(), nullptr);
        EXPECT_NE(device->sceneManager(), nullptr);
        // Log messages also reach the receiver as events, so the start-up ones are dropped to
        // leave the click as the only event counted below.
        receiver.events.clear();
        // False because the fake GUI and scene manager are made with their default of not
        // consuming.
        EXPECT_FALSE(device->postEvent(clickEvent()));
        EXPECT_EQ(receiver.events.size(), 1u);
        // The device goes before `receiver` does at the end of the loop body, so it has no chance
        // to report to a dead receiver.
        device->releaseReference();
    }
}

TEST_F(DeviceStubTest, AnswersItsConstantsAndTheRecordsFullscreenFlag)
{
    // Both values are tried so that a getter returning a fixed answer would fail on one of them.
    for (const bool fullscreen : {false, true}) {
        SDeviceCreationRecord record = recordWith(nullptr);
        record.fullscreen = fullscreen;
        TestDevice* device = new TestDevice(record);
        EXPECT_EQ(device->isFullscreen(), fullscreen);
        EXPECT_EQ(device->constantOne(), 1);
        EXPECT_FALSE(device->constantFalse());
        EXPECT_EQ(device->videoModeList()->modeCount(), 0);
        EXPECT_NE(device->logger(), nullptr);
        device->releaseReference();
    }
}

// The logger is reference counted, one reference per device, and has a single receiver that the
// latest device replaces. Releasing the older device must disturb neither the logger nor that
// receiver.
TEST_F(DeviceStubTest, TwoDevicesShareOneLoggerThatReportsToTheNewerOnesReceiver)
{
    RecordingEventReceiver first, second;
    TestDevice* a = new TestDevice(recordWith(&first));
    ILogger* shared = a->logger();
    ASSERT_EQ(os::getProcessLogger(), shared);

    TestDevice* b = new TestDevice(recordWith(&second));
    EXPECT_EQ(b->logger(), shared);
    EXPECT_EQ(shared->getReferenceCount(), 2);
    // The second device's own start-up messages already went to its receiver.
    EXPECT_EQ(second.logTexts(), std::vector<std::string>{"Ostrilux Engine version 1.5"});

    first.logs.clear();
    os::logMessage("after both");
    EXPECT_TRUE(first.logs.empty());
    // The version line from start-up plus "after both" make two.
    ASSERT_EQ(second.logs.size(), 2u);
    EXPECT_EQ(second.logs.back().text, "after both");

    a->releaseReference();
    EXPECT_EQ(os::getProcessLogger(), shared);
    os::logMessage("first gone");
    EXPECT_EQ(second.logs.back().text, "first gone");

    // This drops the last reference, and the process logger pointer must become null with it
    // rather than dangle.
    b->releaseReference();
    EXPECT_EQ(os::getProcessLogger(), nullptr);
}

TEST_F(DeviceStubTest, LoggerThatOutlivesTheNewerDeviceStopsReportingToItsReceiver)
{
    RecordingEventReceiver first;
    TestDevice* a = new TestDevice(recordWith(&first));
    {
        RecordingEventReceiver second;
        TestDevice* b = new TestDevice(recordWith(&second));
        b->releaseReference();
        // `second` dies here; the shared logger must not call it afterwards.
    }
    EXPECT_EQ(os::getProcessLogger(), a->logger());
    // With no receiver left, the text is expected on standard output exactly once with a newline,
    // so the capture has to start before the message is logged.
    testing::internal::CaptureStdout();
    os::logMessage("still logging");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "still logging\n");

    // Setting the receiver again hands the logger to it.
    first.logs.clear();
    a->setEventReceiver(&first);
    os::logMessage("back");
    EXPECT_EQ(first.logTexts(), std::vector<std::string>{"back"});
    a->releaseReference();
}

// A logger that is already installed is used instead of a new one, and the device still directs it
// to its own receiver.
TEST_F(DeviceStubTest, AdoptsALoggerSomeoneElseInstalled)
{
    CLogger* own = new CLogger();
    os::setProcessLogger(own);
    RecordingEventReceiver receiver;
    TestDevice* device = new TestDevice(recordWith(&receiver));
    EXPECT_EQ(device->logger(), own);
    EXPECT_EQ(receiver.logTexts(), std::vector<std::string>{"Ostrilux Engine version 1.5"});
    device->releaseReference();
    // Our reference keeps it, and it stays the process logger.
    EXPECT_EQ(os::getProcessLogger(), own);
    // The one reference left is the test's own: the device returned what it took, and being the
    // process logger adds none. Releasing it below must also clear the process pointer, which
    // TearDown checks.
    EXPECT_EQ(own->getReferenceCount(), 1);
    own->releaseReference();
}

TEST_F(DeviceStubTest, OffersEventsToReceiverThenGUIThenSceneManagerUntilOneTakesIt)
{
    struct Case
    {
        const char* name;
        bool withReceiver, receiverTakes, withGUI, guiTakes, sceneTakes;
        // Lists who was asked, in order, so it also proves who was not: when all three would take
        // the event, only "receiver" may appear.
        std::vector<std::string> expectedTrace;
        bool expected;
    };
    const Case cases[] = {
        {"receiver takes all", true, true, true, true, true, {"receiver"}, true},
        {"GUI takes it", true, false, true, true, true, {"receiver", "gui"}, true},
        {"scene takes it", true, false, true, false, true, {"receiver", "gui", "scene"}, true},
        {"nobody takes it", true, false, true, false, false, {"receiver", "gui", "scene"}, false},
        {"GUI element keeps a click from the scene", false, false, true, true, true, {"gui"}, true},
        {"no receiver, GUI passes", false, false, true, false, true, {"gui", "scene"}, true},
        {"no GUI", true, false, false, false, true, {"receiver", "scene"}, true},
        {"no GUI, nobody takes it", false, false, false, false, false, {"scene"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        trace.clear();
        // Must come before the device is built, since the creators read these settings during its
        // construction. The reset also drops the pointers to the previous row's destroyed doubles.
        services = FakeServices();
        services.trace = &trace;
        services.makeGUI = c.withGUI;
        services.guiConsumes = c.guiTakes;
        services.sceneConsumes = c.sceneTakes;
        // The receiver writes to the same trace as the GUI and scene doubles, which makes the
        // order between them visible.
        RecordingEventReceiver receiver(&trace);
        receiver.consume = c.receiverTakes;
        TestDevice* device = new TestDevice(recordWith(c.withReceiver ? &receiver : nullptr));
        // Clears what the start-up log message left in the trace through the receiver, so that
        // only the click is compared.
        trace.clear();
        EXPECT_EQ(device->postEvent(clickEvent()), c.expected);
        EXPECT_EQ(trace, c.expectedTrace);
        device->releaseReference();
    }
}

// The service creation step still runs in the constructor, but without a driver it must not call
// either creator. Event dispatch then has to pass over both null services and answer false.
TEST_F(DeviceStubTest, EventsReachTheReceiverAloneWithoutADriver)
{
    services.trace = &trace;
    RecordingEventReceiver receiver(&trace);
    TestDevice* device = new TestDevice(recordWith(&receiver), false);
    EXPECT_EQ(services.guiCalls, 0);
    EXPECT_EQ(services.sceneCalls, 0);
    EXPECT_EQ(device->guiEnvironment(), nullptr);
    EXPECT_EQ(device->sceneManager(), nullptr);
    trace.clear();
    EXPECT_FALSE(device->postEvent(clickEvent()));
    EXPECT_EQ(trace, std::vector<std::string>{"receiver"});
    device->releaseReference();
}

TEST_F(DeviceStubTest, EmptyCreatorHooksLeaveTheDeviceWithoutGUIAndSceneManager)
{
    // Set before the device is built, because the hooks are consulted during construction. The
    // fixture's `hooks` member puts the earlier creators back afterwards.
    setGUIEnvironmentCreator(nullptr);
    setSceneManagerCreator(nullptr);
    RecordingEventReceiver receiver;
    TestDevice* device = new TestDevice(recordWith(&receiver));
    EXPECT_NE(device->videoDriver(), nullptr);
    EXPECT_EQ(device->guiEnvironment(), nullptr);
    EXPECT_EQ(device->sceneManager(), nullptr);
    EXPECT_FALSE(device->postEvent(clickEvent()));
    // Log messages count as events too: the version line and the click give 2 events, less 1 log,
    // leaving the click.
    EXPECT_EQ(receiver.events.size() - receiver.logs.size(), 1u);
    device->releaseReference();
}

TEST_F(DeviceStubTest, CreatesGUIAndSceneManagerFromItsServices)
{
    RecordingEventReceiver receiver;
    TestDevice* device = new TestDevice(recordWith(&receiver));
    FakeGUIEnvironment* gui = services.lastGUI;
    TracingSceneManager* scene = services.lastScene;
    ASSERT_NE(gui, nullptr);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(device->guiEnvironment(), gui);
    EXPECT_EQ(device->sceneManager(), scene);

    EXPECT_EQ(gui->FileSystem, device->fileSystem());
    EXPECT_EQ(gui->Driver, device->videoDriver());
    EXPECT_EQ(gui->Operator, device->osOperator());
    EXPECT_EQ(scene->Driver, device->videoDriver());
    EXPECT_EQ(scene->FileSystem, device->fileSystem());
    EXPECT_EQ(scene->CursorControl, device->cursorControl());
    // The scene manager receives the finished GUI environment, so the GUI has to be created first.
    EXPECT_EQ(scene->GUIEnvironment, gui);
    // The GUI reports its elements' events to the device's receiver.
    EXPECT_EQ(gui->UserReceiver, &receiver);

    // A second call keeps what exists.
    device->createServicesAgain();
    // Still 1 after two requests, the constructor's and the repeated one. The reference count
    // below shows that the repeat took no extra reference either.
    EXPECT_EQ(services.guiCalls, 1);
    EXPECT_EQ(services.sceneCalls, 1);
    EXPECT_EQ(gui->getReferenceCount(), 1);

    RecordingEventReceiver other;
    device->setEventReceiver(&other);
    EXPECT_EQ(device->eventReceiver(), &other);
    // Changing the device's receiver must pass the new one on to the GUI, null included; otherwise
    // the GUI would keep reporting to the old one.
    EXPECT_EQ(gui->UserReceiver, &other);
    device->setEventReceiver(nullptr);
    EXPECT_EQ(gui->UserReceiver, nullptr);
    device->releaseReference();
}

TEST_F(DeviceStubTest, InputSceneManagerTakesTheEventsInPlaceOfTheOwnOne)
{
    services.trace = &trace;
    TestDevice* device = new TestDevice(recordWith(nullptr));
    TracingSceneManager* other = new TracingSceneManager(&trace, "other", false);

    device->setInputSceneManager(other);
    // One reference belongs to the test and one to the device.
    EXPECT_EQ(other->getReferenceCount(), 2);
    // Setting the same one again keeps one reference for the device.
    device->setInputSceneManager(other);
    EXPECT_EQ(other->getReferenceCount(), 2);
    // The input scene manager only redirects events; the device's own scene manager is still the
    // one it returns.
    EXPECT_EQ(device->sceneManager(), services.lastScene);

    trace.clear();
    device->postEvent(clickEvent());
    // "scene" is absent because the input scene manager replaces the own one in the chain instead
    // of preceding it. The extra parentheses keep the macro from splitting the braced list at its
    // comma.
    EXPECT_EQ(trace, (std::vector<std::string>{"gui", "other"}));

    device->setInputSceneManager(nullptr);
    EXPECT_EQ(other->getReferenceCount(), 1);
    trace.clear();
    device->postEvent(clickEvent());
    EXPECT_EQ(trace, (std::vector<std::string>{"gui", "scene"}));

    // The device releases the input scene manager when it goes.
    device->setInputSceneManager(other);
    device->releaseReference();
    EXPECT_EQ(other->getReferenceCount(), 1);
    other->releaseReference();
}

// The device has to hold an extra reference while it dispatches. Without one, the switch inside
// the callback would destroy the scene manager while its postEvent is running, and that method
// still reads its `Consumes` member after the callback returns.
TEST_F(DeviceStubTest, SceneSwitchWhileTheInputSceneManagerHandlesAnEvent)
{
    TestDevice* device = new TestDevice(recordWith(nullptr));
    TracingSceneManager* leaving = new TracingSceneManager(nullptr, "leaving", true);
    device->setInputSceneManager(leaving);
    leaving->releaseReference(); // the device holds the only reference now

    // An action run by the event switches to the device's own scene manager,
    // dropping the device's reference to the one still handling the event.
    leaving->OnEvent = [&](const SEngineEvent&) {
        device->setInputSceneManager(nullptr);
        EXPECT_TRUE(destroyed.empty());
    };
    EXPECT_TRUE(device->postEvent(clickEvent()));
    // Destruction is put off until dispatch ends, not skipped: by the time postEvent has returned,
    // the scene manager is gone.
    EXPECT_EQ(destroyed, std::vector<std::string>{"leaving"});
    device->releaseReference();
}

TEST_F(DeviceStubTest, ReleasesItsServicesInOrder)
{
    TestDevice* device = new TestDevice(recordWith(nullptr));
    TracingSceneManager* input = new TracingSceneManager(nullptr, "input", false);
    device->setInputSceneManager(input);
    // Leaves the device as the only owner, so that "input" is recorded when the device lets go of
    // it.
    input->releaseReference();
    destroyed.clear();
    device->releaseReference();
    // Each double adds its name in its destructor, so this is the order in which last references
    // are dropped. The GUI goes first, and the own scene manager goes before the input one;
    // reordering the releases in the device changes this list.
    EXPECT_EQ(destroyed, (std::vector<std::string>{"gui", "driver", "scene", "input", "cursor", "operator"}));
}

} // namespace
} // namespace ulx::test
