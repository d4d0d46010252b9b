/*
 * Checks the sound library's threads, lock, reference counting and shared logger. Threads report
 * back through the fields of a RecordingThread, which the test reads after a join or a future has
 * ordered the two sides. Logger tests send messages through the free functions and compare what
 * arrives on standard output and standard error. The shared logger and its output flags are state
 * of the whole process, so each logger test has to end with no logger attached and both outputs
 * off, or the next one fails at its first assertion.
 */
#include "sound/CLogger.h"
#include "sound/ESoundEngineOption.h"
#include "sound/ICriticalSection.h"
#include "sound/svLog.h"
#include "sound/svThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>

namespace {

using namespace sv_internal;

TEST(SoundThread, PriorityLevelsMapToThePlatformPriorities)
{
    // Levels 0 to 4 map to the level minus 2, so 3 gives 1. Anything outside that range gives the
    // normal priority 0: 5 does not become 3, nor -1 become -3.
    const std::pair<int, int> levels[] = {{0, -2}, {1, -1}, {2, 0}, {3, 1}, {4, 2}, {7, 0}, {-1, 0}, {5, 0}};
    for (const auto& [level, priority] : levels)
        EXPECT_EQ(priority, toWin32ThreadPriority(level)) << "level " << level;
}

// Writes down what the started thread was given. The fields are plain, so the test may read them
// only after join or after waiting on done.
class RecordingThread : public IThread
{
public:
    void run(SThreadStartRecord* record) override
    {
        EXPECT_EQ(this, record->thread);
        argument = record->argument;
        priority = record->priority;
        ranOn = std::this_thread::get_id();
        // Set after the other fields, so that a thread waiting on the future sees their final
        // values.
        done.set_value();
    }

    // The start values are ones no test expects, so a run that did not happen shows up in the
    // comparison.
    int argument = -1;
    int priority = -99;
    std::thread::id ranOn;
    std::promise<void> done;
};

TEST(SoundThread, StartedThreadsRunWithTheirRecord)
{
    RecordingThread joined;
    std::thread handle;
    // The record carries the mapped priority, not the level: 4 arrives as 2.
    ASSERT_TRUE(startThread(&joined, 17, 4, &handle));
    ASSERT_TRUE(handle.joinable());
    handle.join();
    EXPECT_EQ(17, joined.argument);
    EXPECT_EQ(2, joined.priority);
    EXPECT_NE(std::this_thread::get_id(), joined.ranOn);

    // A handle that still holds a thread is refused.
    RecordingThread refused;
    // A thread object stays joinable until it is joined, even when its function has already
    // returned, so this handle counts as occupied.
    std::thread busy([] {});
    EXPECT_FALSE(startThread(&refused, 0, 2, &busy));
    busy.join();
    EXPECT_FALSE(startThread(nullptr, 0, 2));

    RecordingThread detached;
    auto finished = detached.done.get_future();
    // No handle is passed, so there is nothing to join and the future is the way to learn that run
    // has finished. Level 0 arrives as -2.
    ASSERT_TRUE(startThread(&detached, 3, 0));
    finished.wait();
    EXPECT_EQ(3, detached.argument);
    EXPECT_EQ(-2, detached.priority);
}

// The main thread enters twice and leaves twice, setting stage to 1 before the first leave and to
// 2 before the second. The other thread copies stage once it gets in. A lock that opened at the
// first leave could let it see 1; one that counts its entries gives 2.
TEST(SoundLock, ReentersOnItsThreadWhileAnotherThreadWaits)
{
    ICriticalSection* lock = createCriticalSection();
    std::atomic<int> stage{0};
    std::atomic<bool> waiting{false};
    // A plain int is enough, because it is read after join.
    int seenByOther = -1;

    lock->enter();
    lock->enter();
    std::thread other([&] {
        // Set just before enter, so the main thread knows the other one has started, not that it
        // is already blocked. The expected result holds either way.
        waiting = true;
        lock->enter();
        seenByOther = stage.load();
        lock->leave();
    });
    while (!waiting)
        std::this_thread::yield();
    stage = 1;
    lock->leave();
    // Still held once: the other thread must not get in yet.
    stage = 2;
    lock->leave();
    other.join();
    EXPECT_EQ(2, seenByOther);
    EXPECT_TRUE(lock->drop());
}

TEST(SoundRefCounted, DropAnswersTrueOnlyWhenItDeleted)
{
    // The destructor reports through a reference to a flag outside the object, so the flag can
    // still be read after the object is gone.
    struct Counted : sonavert::IRefCounted
    {
        explicit Counted(bool& gone) : gone(gone) {}
        ~Counted() override { gone = true; }
        bool& gone;
    };
    bool gone = false;
    auto* counted = new Counted(gone);
    // Construction counts as one reference and grab makes it two. The first drop goes back to 1
    // and answers false; the second deletes the object, which must not be touched afterwards.
    counted->grab();
    EXPECT_EQ(2, counted->getReferenceCount());
    EXPECT_FALSE(counted->drop());
    EXPECT_FALSE(gone);
    EXPECT_TRUE(counted->drop());
    EXPECT_TRUE(gone);
}

// Output flags and the shared logger are process-wide: each test starts
// with a shared logger of its own and both outputs off, and leaves them so.
class SoundLogger : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A logger left by an earlier test would make the attach below return null, since it would
        // only add a reference.
        ASSERT_EQ(nullptr, sharedLogger());
        own = attachSharedLogger(0);
        ASSERT_NE(nullptr, own);
        // Attaching with 0 clears the console flag but leaves debugger output as it was, so both
        // are set here explicitly.
        setDebuggerOutput(false);
        setConsoleOutput(false);
    }

    void TearDown() override
    {
        setDebuggerOutput(false);
        setConsoleOutput(false);
        // Ends the sharing only when this is the last reference, so a test that attaches more has
        // to drop the extra ones itself.
        detachSharedLogger(own);
        EXPECT_EQ(nullptr, sharedLogger());
    }

    // What the block writes to standard output and standard error.
    template <typename F>
    static std::pair<std::string, std::string> captured(F&& block)
    {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        // Both streams are captured at once, so a text that goes to the wrong one is seen too.
        block();
        std::string err = ::testing::internal::GetCapturedStderr();
        std::string out = ::testing::internal::GetCapturedStdout();
        return {out, err};
    }

    sonavert::ILogger* own = nullptr;
};

TEST_F(SoundLogger, TheLevelThresholdDropsLowerLevels)
{
    setConsoleOutput(true);
    // The threshold is inclusive: with 1 set, levels 1 and 2 pass and 0 is dropped, for plain and
    // detail messages alike.
    own->setLevel(1);
    EXPECT_EQ(1, own->getLevel());
    const auto [out, err] = captured([] {
        logMessage("zero", 0);
        logMessage("one", 1);
        logMessage("two", 2);
        logMessageDetail("detail zero", "x", 0);
        logMessageDetail("detail two", "x", 2);
    });
    EXPECT_EQ("one\ntwo\ndetail two: x\n", out);
    EXPECT_EQ("", err);
}

TEST_F(SoundLogger, DetailTextsAndVerbatimWriting)
{
    setConsoleOutput(true);
    const auto [out, err] = captured([] {
        logMessageDetail("Loaded plugin", nullptr, 0);
        logMessageDetail("Could not load plugin", "svpbad.dll", 2);
        logMessage("%s %d", 0);
        logMessage("no line end ", 0, false);
        logMessage(nullptr, 0);
    });
    // A null detail still leaves the colon and the space. Text is not treated as a format, so "%s
    // %d" comes out unchanged. The message without a line end is closed by the null message, which
    // writes an empty line.
    EXPECT_EQ("Loaded plugin: \nCould not load plugin: svpbad.dll\n%s %d\nno line end \n", out);
    EXPECT_EQ("", err);
}

TEST_F(SoundLogger, EachOutputFlagPicksItsStream)
{
    const auto none = captured([] { logMessage("silent", 2); });
    EXPECT_EQ("", none.first);
    EXPECT_EQ("", none.second);

    // Debugger output arrives on standard error here and console output on standard output.
    setDebuggerOutput(true);
    const auto debugger = captured([] { logMessage("to the debugger", 0); });
    EXPECT_EQ("", debugger.first);
    EXPECT_EQ("to the debugger\n", debugger.second);

    setDebuggerOutput(false);
    setConsoleOutput(true);
    const auto console = captured([] { writeLogText("straight", false); });
    EXPECT_EQ("straight", console.first);
    EXPECT_EQ("", console.second);
}

TEST_F(SoundLogger, LaterEnginesShareTheFirstLoggerAndSetTheFlags)
{
    EXPECT_EQ(own, sharedLogger());
    // A later attach returns null, takes a reference on the existing logger and applies its
    // options to the shared flags.
    sonavert::ILogger* second = attachSharedLogger(sonavert::SEO_DEBUGGER_OUTPUT | sonavert::SEO_CONSOLE_OUTPUT);
    EXPECT_EQ(nullptr, second);
    EXPECT_EQ(own, sharedLogger());
    EXPECT_EQ(2, own->getReferenceCount());
    EXPECT_TRUE(isDebuggerOutputOn());
    EXPECT_TRUE(isConsoleOutputOn());

    // The next engine's options set the console flag; debugger output stays.
    EXPECT_EQ(nullptr, attachSharedLogger(0));
    EXPECT_TRUE(isDebuggerOutputOn());
    EXPECT_FALSE(isConsoleOutputOn());
    EXPECT_EQ(3, own->getReferenceCount());

    // Engines that only took a reference never give it back; the creator's
    // drop leaves the logger shared while they may still use it.
    own->drop();
    own->drop();
    EXPECT_EQ(1, own->getReferenceCount());
    detachSharedLogger(nullptr);
    EXPECT_EQ(own, sharedLogger());
}

// Runs without the fixture because it detaches the logger itself. The count goes 1, 2, 1, 0, and
// the shared pointer is cleared at the last step.
TEST(SoundLoggerLifecycle, TheCreatorsDropClearsTheSharedLogger)
{
    ASSERT_EQ(nullptr, sharedLogger());
    sonavert::ILogger* first = attachSharedLogger(0);
    ASSERT_NE(nullptr, first);
    sonavert::ILogger* later = attachSharedLogger(0);
    EXPECT_EQ(nullptr, later);
    detachSharedLogger(first);
    // The later engine still holds it.
    EXPECT_EQ(first, sharedLogger());
    EXPECT_EQ(1, first->getReferenceCount());
    // This gives back the last reference, so first must not be used after it.
    detachSharedLogger(first);
    EXPECT_EQ(nullptr, sharedLogger());
    // The flags outlast the logger and have to be reset for the tests that follow.
    setDebuggerOutput(false);
    setConsoleOutput(false);
    // Nothing to forward to now.
    logMessage("nobody hears this", 2);
}

} // namespace
