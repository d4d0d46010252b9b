/*
 * Checks that a CLogger filters messages by level, offers those that pass to an event receiver,
 * and prints them to standard output unless the receiver consumes them. A recording receiver keeps
 * what arrives, so a test can compare it with the captured output. The free logging functions
 * reach a logger through a process-wide pointer. That pointer outlives a single test, so it has to
 * be null again whenever one ends.
 */
#include "foundation/os/CLogger.h"

#include "foundation/os/ulxOs.h"
#include "scene/device/IEventReceiver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ulx;

// Entry holds its text as a std::string, so it can still be compared after the log call has
// returned.
struct RecordingReceiver : IEventReceiver
{
    struct Entry { EEventKind kind; std::string text; ELogLevel level; };

    // Returning true tells the logger that the message is handled, which keeps it off standard
    // output.
    bool handleEvent(const SEngineEvent& event) override
    {
        entries.push_back({event.kind, event.log.text, event.log.level});
        return consume;
    }

    bool consume = false;
    std::vector<Entry> entries;
};

// Runs `body` and answers what it wrote to standard output.
template <typename Body>
std::string capturedOutput(Body body)
{
    // GoogleTest allows one stdout capture at a time, so `body` must not call capturedOutput
    // itself.
    testing::internal::CaptureStdout();
    body();
    return testing::internal::GetCapturedStdout();
}

class Logger : public testing::Test
{
protected:
    void TearDown() override
    {
        // Null when a test has already given up the last reference itself.
        if (logger)
            logger->releaseReference();
        // Checked after the release, because destroying an installed logger is what clears the
        // pointer.
        EXPECT_EQ(os::getProcessLogger(), nullptr);
    }

    // Declared before `logger`, so it is already constructed when its address goes to the CLogger
    // constructor.
    RecordingReceiver receiver;
    CLogger* logger = new CLogger(&receiver);
};

TEST_F(Logger, MinimumLevelFiltersReceiverAndOutput)
{
    const ELogLevel levels[] = {ELL_INFORMATION, ELL_WARNING, ELL_ERROR, ELL_NONE};
    const ELogLevel minimums[] = {ELL_INFORMATION, ELL_WARNING, ELL_ERROR, ELL_NONE};
    for (bool withReceiver : {true, false}) {
        logger->setReceiver(withReceiver ? &receiver : nullptr);
        for (ELogLevel minimum : minimums) {
            logger->setLogLevel(minimum);
            EXPECT_EQ(logger->logLevel(), minimum);
            for (ELogLevel level : levels) {
                receiver.entries.clear();
                const std::string out = capturedOutput([&] {
                    logger->log("m", level);
                    logger->log("m", "h", level);
                    logger->log(u"m", level);
                    logger->log(u"m", u"h", level);
                });
                // The second condition matters when both are ELL_NONE: the comparison alone would
                // let that message through, yet a minimum of ELL_NONE silences everything.
                const bool shown = level >= minimum && minimum != ELL_NONE;
                SCOPED_TRACE(testing::Message() << "minimum " << minimum << " level " << level
                                                << (withReceiver ? " receiver" : ""));
                // Four entries, one for each overload called above: narrow and wide, with and
                // without a hint.
                EXPECT_EQ(receiver.entries.size(), shown && withReceiver ? 4u : 0u);
                EXPECT_EQ(out, shown ? "m\nm: h\nm\nm: h\n" : "");
            }
        }
    }
}

TEST_F(Logger, ReceiverGetsLogTextEventsAndMayConsumeThem)
{
    receiver.consume = true;
    std::string out = capturedOutput([&] { logger->log("kept off", ELL_WARNING); });
    EXPECT_EQ(out, "");
    ASSERT_EQ(receiver.entries.size(), 1u);
    EXPECT_EQ(receiver.entries[0].kind, EEK_LOG_TEXT);
    EXPECT_EQ(receiver.entries[0].text, "kept off");
    EXPECT_EQ(receiver.entries[0].level, ELL_WARNING);

    receiver.consume = false;
    out = capturedOutput([&] { logger->log("passed on", ELL_ERROR); });
    EXPECT_EQ(out, "passed on\n");
    // The entries were not cleared, so the second message sits at index 1.
    ASSERT_EQ(receiver.entries.size(), 2u);
    EXPECT_EQ(receiver.entries[1].text, "passed on");
    EXPECT_EQ(receiver.entries[1].level, ELL_ERROR);
}

TEST_F(Logger, HintIsJoinedIntoOneMessage)
{
    logger->log("Loaded mesh", "a.x", ELL_INFORMATION);
    logger->log(u"Loaded mesh", u"b.x", ELL_ERROR);
    // A null hint counts as an empty one: the separator is still added, giving "no hint: ".
    logger->log("no hint", static_cast<const char*>(nullptr), ELL_INFORMATION);
    // The cast picks the narrow overload. Null text still arrives, as an empty message.
    logger->log(static_cast<const char*>(nullptr), ELL_INFORMATION);
    ASSERT_EQ(receiver.entries.size(), 4u);
    EXPECT_EQ(receiver.entries[0].text, "Loaded mesh: a.x");
    EXPECT_EQ(receiver.entries[1].text, "Loaded mesh: b.x");
    EXPECT_EQ(receiver.entries[1].level, ELL_ERROR);
    EXPECT_EQ(receiver.entries[2].text, "no hint: ");
    EXPECT_EQ(receiver.entries[3].text, "");
}

// The joined messages are 3000 + 2 + 1500 = 4502 and 2000 + 2 + 2000 = 4002 characters long, so
// cutting at a smaller fixed size would show.
TEST_F(Logger, LongTextAndHintAreKeptWhole)
{
    const std::string text(3000, 't');
    const std::string hint(1500, 'h');
    const std::u16string wide(2000, u'w');
    logger->log(text.c_str(), hint.c_str(), ELL_INFORMATION);
    logger->log(wide.c_str(), wide.c_str(), ELL_INFORMATION);
    ASSERT_EQ(receiver.entries.size(), 2u);
    EXPECT_EQ(receiver.entries[0].text, text + ": " + hint);
    EXPECT_EQ(receiver.entries[1].text, std::string(2000, 'w') + ": " + std::string(2000, 'w'));
}

TEST_F(Logger, WideTextKeepsOnlyLowBytes)
{
    logger->log(u"\u0141\u00E9Z\u2041", ELL_INFORMATION);
    ASSERT_EQ(receiver.entries.size(), 1u);
    // U+0141 and U+2041 both end in the byte 0x41, and U+00E9 becomes the single byte 0xE9, not a
    // UTF-8 pair.
    EXPECT_EQ(receiver.entries[0].text, "\x41\xE9Z\x41");
}

TEST_F(Logger, FormatDirectivesArePrintedVerbatim)
{
    logger->setReceiver(nullptr);
    const std::string out = capturedOutput([&] {
        logger->log("%d %s %n %%", ELL_INFORMATION);
        logger->log("%s", "%n", ELL_INFORMATION);
        os::debugPrint("100%");
    });
    // The "%s" text must not pull in its hint as an argument, and debugPrint ends its line with a
    // newline.
    EXPECT_EQ(out, "%d %s %n %%\n%s: %n\n100%\n");
}

TEST_F(Logger, FreeFunctionsForwardOnlyWhileAProcessLoggerExists)
{
    ASSERT_EQ(os::getProcessLogger(), nullptr);
    const std::string silent = capturedOutput([] {
        os::logMessage("before", ELL_ERROR);
        os::logMessageWithHint("before", "hint", ELL_ERROR);
        os::logWideMessage(u"before", ELL_ERROR);
    });
    EXPECT_EQ(silent, "");
    EXPECT_TRUE(receiver.entries.empty());

    // Installing takes no reference: the count goes 1, 2, 1, 0 through the calls below, and the
    // second release is the last.
    os::setProcessLogger(logger);
    os::logMessage("one");
    os::logMessageWithHint("two", "hint", ELL_WARNING);
    os::logWideMessage(u"three", ELL_ERROR);
    ASSERT_EQ(receiver.entries.size(), 3u);
    EXPECT_EQ(receiver.entries[0].text, "one");
    EXPECT_EQ(receiver.entries[0].level, ELL_INFORMATION);
    EXPECT_EQ(receiver.entries[1].text, "two: hint");
    EXPECT_EQ(receiver.entries[1].level, ELL_WARNING);
    EXPECT_EQ(receiver.entries[2].text, "three");

    // The last release of the process logger clears the process-wide pointer.
    logger->addReference();
    EXPECT_FALSE(logger->releaseReference());
    EXPECT_EQ(os::getProcessLogger(), logger);
    EXPECT_TRUE(logger->releaseReference());
    // Keeps TearDown from releasing the destroyed logger again.
    logger = nullptr;
    EXPECT_EQ(os::getProcessLogger(), nullptr);
    EXPECT_EQ(capturedOutput([] { os::logMessage("after", ELL_ERROR); }), "");
}

TEST_F(Logger, DestroyingAnotherLoggerLeavesTheProcessLoggerAlone)
{
    os::setProcessLogger(logger);
    CLogger* other = new CLogger(nullptr);
    // `other` was never installed, so its destruction must not reset the pointer to `logger`.
    other->releaseReference();
    EXPECT_EQ(os::getProcessLogger(), logger);
    os::setProcessLogger(nullptr);
}

} // namespace
