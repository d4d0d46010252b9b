// Creating engines: the driver table and its messages, the version check,
// the NULL engine, device lists over a stand-in "dsound.dll", plug-ins,
// and the update thread and shared logger across engines.
#include "sound/CSonavertNULLSoundEngine.h"
#include "sound/CSoundDeviceList.h"
#include "sound/ILogger.h"
#include "sound/ISoundSource.h"
#include "sound/ISoundStopReceiver.h"
#include "sound/sonavert.h"

#include "EngineTestSupport.h"
#include "../SoundTestSupport.h"
#include "../StreamTestSupport.h"
#include "../plugins/TestPluginLoader.h"
#include "platform/audio/CWavFilePcmBackend.h"
#include "platform/modules/ulxModules.h"
#include "support/ScratchFolder.h"
#include "support/sound/RecordingSoundEngine.h"
#include "support/sound/WavWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

namespace {

using namespace sonavert;
using namespace sonavert::test;

const std::string Invalid = "Invalid sound driver specified.\n";
// The start of a log from an engine whose version text matches: the library line comes before the
// driver line.
const std::string NullStart = "Sonavert sound library version 1.5.0\nUsing NULL driver\n";

TEST(SoundEngineCreation, EachDriverValueGivesItsEngineOrItsMessages)
{
    // waveOut finds no output: its engine is made, but not ready.
    ulx::os::CWavFilePcmBackend refusing("unused-", false);
    refusing.setRefusing(true);
    // The refusing backend has to be installed before the waveOut case creates its engine, and the
    // previous one is put back once the table is done.
    ulx::os::IPcmBackend* previous = ulx::os::setPcmBackend(&refusing);
    struct SCase
    {
        int driver;
        bool engine;
        std::string log;
    };
    // Three kinds of refusal: a known driver that fails to start logs the version line first, one
    // this system does not support logs its own line and then the general one, and an unknown
    // number gives just the general one. The waveOut engine even announces itself, yet the caller
    // gets null.
    const SCase cases[] = {
        // No "dsound.dll" registered: the DirectSound engines have no device.
        {ESD_AUTO, false, "Sonavert sound library version 1.5.0\nCould not create DirectSound8 object\n"},
        {ESD_DIRECTSOUND8, false, "Sonavert sound library version 1.5.0\nCould not create DirectSound8 object\n"},
        {ESD_DIRECTSOUND, false, "Sonavert sound library version 1.5.0\nCould not create DirectSound object\n"},
        {ESD_WINMM, false,
         "Sonavert sound library version 1.5.0\nCould not start up winMM device: No device driver is present.\n"
         "Using winMM driver\n"},
        {ESD_ALSA, false, "ALSA is not supported on this system.\n" + Invalid},
        {ESD_COREAUDIO, false, "CoreAudio is not supported on this system.\n" + Invalid},
        {ESD_NULL, true, NullStart},
        {7, false, Invalid},
        {-1, false, Invalid},
    };
    for (const SCase& c : cases) {
        ISoundEngine* engine = nullptr;
        const std::string log = logOf([&] { engine = createSoundEngine(c.driver, Logged, nullptr, "1.5.0"); });
        EXPECT_EQ(c.log, log) << c.driver;
        EXPECT_EQ(c.engine, engine != nullptr) << c.driver;
        if (engine)
            engine->drop();
    }
    ulx::os::setPcmBackend(previous);
}

TEST(SoundEngineCreation, TheInvalidDriverMessageIsLevelOne)
{
    // At level 1 the ALSA line is already filtered out and the general message remains; at level 2
    // that is gone as well. So the two messages are logged at different levels.
    for (int level : {1, 2}) {
        const std::string log = logOf([&] {
            sv_internal::sharedLogger()->setLevel(level);
            EXPECT_EQ(nullptr, createSoundEngine(ESD_ALSA, 0, nullptr, "1.5.0"));
            // The level belongs to the shared logger, not to one engine, so it is set back before
            // the block ends.
            sv_internal::sharedLogger()->setLevel(0);
        });
        EXPECT_EQ(level == 1 ? Invalid : "", log);
    }
    // Zero given to the factory itself is DirectSound.
    CSonavertSoundEngine* engine = nullptr;
    // The factory does not check that the driver works: it returns an engine here although no
    // device can be opened, and logs nothing. The messages and the null result in the table above
    // come from createSoundEngine.
    EXPECT_EQ("", logOf([&] { engine = createEngineForDriver(0, 0, nullptr, nullptr); }));
    ASSERT_NE(nullptr, engine);
    EXPECT_STREQ("DirectSound", engine->driverName());
    engine->drop();
}

TEST(SoundEngineCreation, TheNullEngineHasTheDefaultListener)
{
    ISoundEngine* engine = nullptr;
    // A device name means nothing to the NULL driver, and passing one does not stop the engine
    // from being created.
    logOf([&] { engine = createSoundEngine(ESD_NULL, 0, "some device", "1.5.0"); });
    ASSERT_NE(nullptr, engine);
    EXPECT_STREQ("NULL", engine->driverName());
    // The listener state is read through the common engine class, as the test has only the public
    // interface in hand.
    auto* common = static_cast<CSonavertSoundEngine*>(engine);
    EXPECT_EQ(ulx::core::vector3df(1, 1, 0), common->listenerLookNow());
    EXPECT_EQ(ulx::core::vector3df(0, 0, 0), common->listenerPositionNow());
    EXPECT_EQ(ulx::core::vector3df(0, 0, 0), common->listenerVelocityNow());
    EXPECT_EQ(ulx::core::vector3df(0, 1, 0), common->listenerUpNow());
    EXPECT_FALSE(engine->isThreaded());
    engine->drop();
}

TEST(SoundEngineCreation, AnotherVersionTextWritesTheWarningToTheOutputsThatAreOn)
{
    const std::string warning = "Warning: The library version of Sonavert (1.5.0) does not match the version the "
                                "application was compiled with (1.4.0). This may cause problems.\n";
    ISoundEngine* engine = nullptr;
    // The mismatch is only a warning: it comes before the normal start lines and the engine is
    // still created.
    const std::string log = logOf([&] { engine = createSoundEngine(ESD_NULL, Logged, nullptr, "1.4.0"); });
    EXPECT_EQ(warning + NullStart, log);
    ASSERT_NE(nullptr, engine);
    engine->drop();

    // With both outputs off (as before the first engine) it goes nowhere.
    sv_internal::setConsoleOutput(false);
    // checkLibraryVersion needs no engine, so the output switches alone decide whether its text
    // appears anywhere.
    EXPECT_EQ("", stdoutOf([&] { checkLibraryVersion("1.4.0"); }));
    // The caller's text is written byte for byte, a '%' included.
    EXPECT_NE(std::string::npos, logOf([&] { checkLibraryVersion("%s 2"); }).find("compiled with (%s 2)."));
    EXPECT_EQ("", logOf([&] { checkLibraryVersion("1.5.0"); }));
}

TEST(SoundEngineCreation, TheNullEngineDecodesButMakesNoSound)
{
    const std::string path = (ulx::test::scratchFolder() / "short.wav").string();
    ASSERT_TRUE(writeWav(path, {1, 16, 8000, 800}));
    ISoundEngine* engine = nullptr;
    logOf([&] { engine = createSoundEngine(ESD_NULL, 0, nullptr, "1.5.0"); });
    ASSERT_NE(nullptr, engine);
    // The play calls return null even though a sound object is asked for, but they still register
    // the file as a source, which is what findSource finds afterwards.
    EXPECT_EQ(nullptr, engine->playFile2D(path.c_str(), false, false, true, ESM_AUTO, false));
    EXPECT_EQ(nullptr, engine->playFile3D(path.c_str(), {1, 2, 3}, true, true, true, ESM_AUTO, true));
    EXPECT_FALSE(engine->isFilePlaying(path.c_str()));
    ISoundSource* source = engine->findSource(path.c_str(), false);
    ASSERT_NE(nullptr, source);
    EXPECT_NE(nullptr, source->getSampleData());
    // 800 frames at 8000 Hz are 100 ms, so the length comes from the decoded file and does not
    // depend on playback.
    EXPECT_EQ(100, source->getPlayLength());
    engine->drop();
}

// A stand-in "dsound.dll" whose enumeration reports the primary device
// (null GUID) and two others.
int fakeEnumerate(DirectSoundEnumerateCallback callback, void* context)
{
    // The GUIDs are locals of this function. A list that kept their addresses would be left with
    // dangling pointers as soon as the enumeration returns.
    SDeviceGuid guid;
    guid.data1 = 0x3F2504E0;
    guid.data2 = 0x4F89;
    guid.data3 = 0x11D3;
    const uint8_t tail[8] = {0x9A, 0x0C, 0x03, 0x05, 0xE8, 0x2C, 0x33, 0x01};
    std::memcpy(guid.data4, tail, 8);
    SDeviceGuid zeroes;
    // A null pointer marks the primary device. The GUID of zeros passed two lines further down is
    // a real pointer and has to be listed as a device of its own.
    callback(nullptr, "Primary Sound Driver", "", context);
    callback(&guid, "Speakers", "driver.sys", context);
    callback(&zeroes, "Null card", "null.sys", context);
    return 0;
}

template <typename TList>
void expectDeviceLists()
{
    // Starts from a known state, so the first list is built without a module to enumerate. It must
    // then still offer the default device with an empty id.
    ulx::os::unregisterModule("dsound.dll");
    {
        Dropped<TList> bare(new TList());
        EXPECT_EQ(1, bare->getCount());
        EXPECT_STREQ("", bare->getId(0));
        EXPECT_STREQ("default device", bare->getDescription(0));
        EXPECT_EQ(nullptr, bare->getId(1));
        EXPECT_EQ(nullptr, bare->getDescription(-1));
    }
    const ulx::os::SModuleEntry entries[] = {
        {"DirectSoundEnumerateA", reinterpret_cast<ulx::os::ModuleEntryPoint>(&fakeEnumerate)}};
    // The registration has to come before the list is constructed, because the constructor is what
    // runs the enumeration.
    ulx::os::registerModule("dsound.dll", entries, 1);
    Dropped<TList> list(new TList());
    // Unregistering before the checks shows that the list keeps its own data and does not call the
    // module again when it is read.
    ulx::os::unregisterModule("dsound.dll");
    // The default entry and the two devices with a GUID make three. The primary device adds no
    // fourth, as the default entry already stands for it.
    ASSERT_EQ(3, list->getCount());
    EXPECT_STREQ("", list->getId(0));
    EXPECT_STREQ("3f2504e0-4f89-11d3-9a0c-0305e82c3301", list->getId(1));
    EXPECT_STREQ("Speakers", list->getDescription(1));
    EXPECT_STREQ("00000000-0000-0000-0000-000000000000", list->getId(2));
    EXPECT_STREQ("Null card", list->getDescription(2));
    EXPECT_EQ(nullptr, list->getId(3));
    ASSERT_NE(nullptr, list->getGuid(1));
    // Read after the enumeration has returned, so the value comes from a copy held by the list.
    EXPECT_EQ(0x3F2504E0u, list->getGuid(1)->data1);
    EXPECT_EQ(nullptr, list->getGuid(3));
}

TEST(SoundDeviceLists, BothDirectSoundListsEnumerateThroughTheModule)
{
    expectDeviceLists<CSonavertDS8SoundDeviceList>();
    expectDeviceLists<CSonavertDSSoundDeviceList>();
    // The base list has no driver to ask and offers the default entry alone.
    Dropped<CSoundDeviceList> plain(new CSoundDeviceList());
    EXPECT_EQ(1, plain->getCount());
}

TEST(SoundDeviceLists, GuidsAreLowerCaseWithoutBraces)
{
    SDeviceGuid guid;
    guid.data1 = 0xABCDEF01;
    guid.data2 = 0x0002;
    guid.data3 = 0xFFFF;
    const uint8_t tail[8] = {0, 1, 0xAB, 0xCD, 0xEF, 0x10, 0x20, 0xFF};
    std::memcpy(guid.data4, tail, 8);
    // The small numbers check the zero padding: 0x0002 is written as 0002. The eight tail bytes
    // are split into two and six, in the order they are stored.
    EXPECT_STREQ("abcdef01-0002-ffff-0001-abcdef1020ff", formatDeviceGuid(guid).c_str());
}

TEST(SoundEnginePlugins, APluginLoadedAtCreationDecodesItsOwnFiles)
{
    const auto folder = ulx::test::scratchFolder();
    const std::string path = (folder / "tune.svptest").string();
    // The stream is a temporary that closes at the end of the statement, so the text is in the
    // file before an engine opens it.
    std::ofstream(path) << "whatever the plug-in reads";
    // The test plug-ins are in the working folder.
    WorkingFolderGuard back;
    // Has to happen before the engine is created, since plug-ins are searched for during creation.
    std::filesystem::current_path(ULX_SOUND_PLUGIN_DIR);
    ISoundEngine* engine = nullptr;
    const std::string log = logOf([&] {
        engine = createSoundEngine(ESD_NULL, SEO_LOAD_PLUGINS | Logged, nullptr, "1.5.0");
    });
    ASSERT_NE(nullptr, engine);
    EXPECT_NE(std::string::npos, log.find("Loaded plugin: svptest.dll")) << log;
    EXPECT_EQ(nullptr, engine->playFile2D(path.c_str(), false, false, true, ESM_AUTO, false));
    ISoundSource* source = engine->findSource(path.c_str(), false);
    ASSERT_NE(nullptr, source);
    // The frame count and rate are the constants of the test plug-in. They cannot come from the
    // file, which holds plain text, so they show that the plug-in made the stream.
    EXPECT_EQ(PluginStreamFrames, source->getFormat().frameCount);
    EXPECT_EQ(PluginStreamRate, source->getFormat().sampleRate);
    EXPECT_NE(nullptr, source->getSampleData());
    // The engine was made with console output on, so its last messages are captured here to keep
    // them out of the test report. The switch outlives the engine and is turned off by hand.
    stdoutOf([&] { engine->drop(); });
    sv_internal::setConsoleOutput(false);
}

// The shared logger's life runs over the whole process, so these run in a
// fresh process each (a death test in the threadsafe style re-runs the
// program for the one test).
class SharedLogger : public ::testing::Test
{
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Short form for the tests below, with the matching version text so that no warning mixes with the
// messages they read.
ISoundEngine* nullEngine(unsigned options = 0)
{
    return createSoundEngine(ESD_NULL, options, nullptr, "1.5.0");
}

TEST_F(SharedLogger, OneEngineAloneCreatesItAndTakesItAway)
{
    // The block runs in a child process, where failed expectations would not reach this test. The
    // results are gathered in ok and handed over as the exit code.
    EXPECT_EXIT(
        {
            bool ok = sv_internal::sharedLogger() == nullptr;
            ISoundEngine* engine = nullEngine();
            ok = ok && sv_internal::sharedLogger() != nullptr;
            engine->drop();
            ok = ok && sv_internal::sharedLogger() == nullptr;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Only the creating engine drops its reference: a second engine's grab
// keeps the logger for the rest of the process, in either order.
TEST_F(SharedLogger, TwoEnginesShareItAndItOutlivesBoth)
{
    // The outcome must not depend on which engine goes first, so both orders run, each in a
    // process of its own.
    for (bool creatorFirst : {true, false}) {
        EXPECT_EXIT(
            {
                ISoundEngine* first = nullEngine();
                ILogger* logger = sv_internal::sharedLogger();
                ISoundEngine* second = nullEngine(Logged);
                bool ok = logger && sv_internal::sharedLogger() == logger && logger->getReferenceCount() == 2;
                const std::string log = stdoutOf([&] {
                    // The first engine was made without console output, yet its message is
                    // expected as well: the switch belongs to the logger they share, and the
                    // second engine turned it on.
                    first->removeSourceByName("one");
                    second->removeSourceByName("two");
                });
                ok = ok && log == "Cannot find sound source to remove: one\nCannot find sound source to remove: two\n";
                if (creatorFirst) {
                    // Two references exist before the drops and one after them. The third engine
                    // then finds a logger in place, so it is not the creator and its drop leaves
                    // the logger alive too.
                    first->drop();
                    second->drop();
                } else {
                    second->drop();
                    first->drop();
                }
                ok = ok && sv_internal::sharedLogger() == logger && logger->getReferenceCount() == 1;
                ISoundEngine* third = nullEngine();
                ok = ok && sv_internal::sharedLogger() == logger;
                third->drop();
                ok = ok && sv_internal::sharedLogger() == logger;
                std::exit(ok ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << (creatorFirst ? "creator dropped first" : "creator dropped last");
    }
}

TEST(SoundEngineOutputs, ConsoleFollowsTheLatestEngineAndTheDebuggerStaysOn)
{
    // Earlier tests may have left the debugger switch on, which would make the checks on it below
    // meaningless.
    sv_internal::setDebuggerOutput(false);
    ISoundEngine* a = nullptr;
    ISoundEngine* b = nullptr;
    ISoundEngine* c = nullptr;
    ::testing::internal::CaptureStderr();
    stdoutOf([&] { a = nullEngine(SEO_CONSOLE_OUTPUT); });
    EXPECT_TRUE(sv_internal::isConsoleOutputOn());
    // An engine made without the console option turns the console off for everyone. The debugger
    // switch works differently: engine c does not ask for it and it stays on.
    b = nullEngine(SEO_DEBUGGER_OUTPUT);
    EXPECT_FALSE(sv_internal::isConsoleOutputOn());
    EXPECT_TRUE(sv_internal::isDebuggerOutputOn());
    stdoutOf([&] { c = nullEngine(SEO_CONSOLE_OUTPUT); });
    EXPECT_TRUE(sv_internal::isConsoleOutputOn());
    EXPECT_TRUE(sv_internal::isDebuggerOutputOn());
    stdoutOf([&] {
        for (ISoundEngine* e : {a, b, c})
            e->drop();
    });
    EXPECT_TRUE(sv_internal::isDebuggerOutputOn());
    // Debugger output goes to standard error here. The start message of b must be in it, as b was
    // created with that output.
    const std::string debugger = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, debugger.find("Using NULL driver"));
    // Both switches outlast the engines, so they are reset to keep later tests quiet.
    sv_internal::setDebuggerOutput(false);
    sv_internal::setConsoleOutput(false);
}

TEST(SoundEngineThread, ThreadedEnginesMadeAndDroppedAtOnce)
{
    // Dropping at once lets the stop request meet the thread at many points of its start. A
    // request lost before the first turn would leave the drop waiting for ever, and the repetition
    // makes such a rare order likely to show.
    for (int i = 0; i < 500; ++i) {
        ISoundEngine* engine = nullEngine(SEO_UPDATE_THREAD);
        ASSERT_NE(nullptr, engine);
        ASSERT_TRUE(engine->isThreaded());
        engine->drop();
    }
}

TEST(SoundEngineThread, TheThreadCountsAsRunningFromItsStartUntilItIsJoined)
{
    Dropped<RecordingSoundEngine> engine(new RecordingSoundEngine(SEO_UPDATE_THREAD));
    EXPECT_FALSE(engine->isUpdateThreadRunning()); // not started by construction
    engine->startUpdateThread();
    EXPECT_TRUE(engine->isUpdateThreadRunning());
    // No update has to finish for the state to change: it is set when the start call returns and
    // cleared when the stop call returns, so callers need not poll.
    engine->stopUpdateThread();
    EXPECT_FALSE(engine->isUpdateThreadRunning());

    Dropped<RecordingSoundEngine> unthreaded(new RecordingSoundEngine(0));
    // Without the thread option the start call does nothing and the update count stays at 0.
    // Updates then happen only when the caller asks for one.
    unthreaded->startUpdateThread();
    EXPECT_FALSE(unthreaded->isUpdateThreadRunning());
    EXPECT_EQ(0, unthreaded->updates.load());
    unthreaded->update();
    EXPECT_EQ(1, unthreaded->updates.load());
}

// A driver whose update turn holds on until the engine is being stopped,
// then takes a while: stopping must wait for that turn to end.
class SlowTurnEngine : public RecordingSoundEngine
{
public:
    SlowTurnEngine() : RecordingSoundEngine(SEO_UPDATE_THREAD) {}
    // Runs on the update thread. The turn cannot end before stopFlag is set, and the 30 ms after
    // that leave a stop call that does not wait ample time to return while left is still false.
    void driverUpdate() override
    {
        entered.store(true);
        while (!stopFlag.load())
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        left.store(true);
    }
    std::atomic<bool> entered{false};
    std::atomic<bool> left{false};
};

TEST(SoundEngineThread, StoppingWaitsForTheTurnInProgress)
{
    auto* engine = new SlowTurnEngine();
    engine->startUpdateThread();
    // Stopping before the first turn has begun could let the thread end without entering it, and
    // left would stay false for the wrong reason.
    while (!engine->entered.load())
        std::this_thread::yield();
    engine->stopUpdateThread();
    EXPECT_TRUE(engine->left.load());
    EXPECT_FALSE(engine->isUpdateThreadRunning());
    engine->drop();
}

// Calls back into the engine from within the stop notification. If the engine held a lock there
// that its own calls need, the notification would not return and done would never be set. The
// mutex covers the results, which the test thread reads.
class CallingBackReceiver : public ISoundStopReceiver
{
public:
    explicit CallingBackReceiver(ISoundEngine* engine) : engine(engine) {}
    void notifySoundStopped(ISound* sound, EStopReason reason, void*) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        thread = std::this_thread::get_id();
        this->reason = reason;
        // Asked while the sound is being reported as stopped; the expected answer is that its
        // source no longer plays.
        stillPlaying = engine->isSourcePlaying(sound->getSource());
        // The replay starts paused, so it cannot run to its end and cause a second notification.
        replay = engine->playSource2D(sound->getSource(), false, true, false, false);
        // Set last, after the other results, because the waiting test takes it as the sign that
        // all of them are there.
        done = true;
        wake.notify_all();
    }
    ISoundEngine* engine;
    std::mutex mutex;
    std::condition_variable wake;
    std::thread::id thread;
    EStopReason reason = ESR_STOPPED;
    bool stillPlaying = true;
    ISound* replay = nullptr;
    bool done = false;
};

TEST(SoundEngineThread, AReceiverOnTheUpdateThreadCallsTheEngine)
{
    auto* engine = new RecordingSoundEngine(SEO_UPDATE_THREAD);
    engine->startUpdateThread();
    static const char frames[16] = {};
    ISoundSource* source = engine->addPCMSource(frames, 16, "pcm", formatOf(1, 16, 8000, ESF_U8), false);
    CallingBackReceiver receiver(engine);
    ISound* sound = engine->playSource2D(source, false, false, true, false);
    ASSERT_NE(nullptr, sound);
    // The receiver is attached before the record reports the end of the data. The other way round
    // the update thread could finish the sound with nobody to notify.
    sound->setStopReceiver(&receiver, nullptr);
    engine->lastRecord()->endOfData.store(true);
    {
        std::unique_lock<std::mutex> guard(receiver.mutex);
        // The condition is checked before waiting, so a notification that came early is not
        // missed. Twenty seconds is only the limit for a failure.
        ASSERT_TRUE(receiver.wake.wait_for(guard, std::chrono::seconds(20), [&] { return receiver.done; }));
        // The call must come from the update thread, as the test thread never updates the engine
        // itself.
        EXPECT_NE(std::this_thread::get_id(), receiver.thread);
        EXPECT_EQ(ESR_FINISHED, receiver.reason);
        EXPECT_FALSE(receiver.stillPlaying);
        ASSERT_NE(nullptr, receiver.replay);
    }
    receiver.replay->drop();
    sound->drop();
    // The drop ends the update thread while the receiver, a local of this test, still exists, so a
    // late notification cannot reach a dead object.
    engine->drop();
}

} // namespace
