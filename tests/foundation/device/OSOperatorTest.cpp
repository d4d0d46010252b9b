// The OS operator: clipboard, version text, processor speed and memory, and
// the parsers of the /proc texts behind them.
#include "foundation/device/COSOperator.h"

#include "platform/os/CInProcessClipboard.h"
#include "platform/os/ulxSystemInfo.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace ulx {
namespace {

// Inserting the stream buffer copies until end of file without asking for a size first. This
// matters for /proc files, which report a size of 0. A path that cannot be opened gives an empty
// string, not an error.
std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A missing fixture reads as an empty text, so it shows up as a failed parse in the test and not
// as a file error.
std::string fixture(const char* name)
{
    return fileText(std::string(ULX_FIXTURES_DIR) + "/os/" + name);
}

// A fresh in-process clipboard for each test.
class OSOperatorTest : public testing::Test
{
protected:
    // The installed clipboard is shared by the whole process. setClipboard hands back the one it
    // replaces, and that must be kept for TearDown.
    void SetUp() override { previous = os::setClipboard(&clipboard); }
    // Runs before the fixture's members are destroyed, so the process is not left with a pointer
    // to a dead clipboard. It also undoes a clipboard that a test body installed over the
    // fixture's own.
    void TearDown() override { os::setClipboard(previous); }

    os::CInProcessClipboard clipboard;
    os::IClipboard* previous = nullptr;
    COSOperator op{core::stringw(u"Linux 6.1.0 x86_64")};
};

TEST_F(OSOperatorTest, ClipboardRoundTrip)
{
    // A clipboard that was never filled answers null, not an empty string.
    EXPECT_EQ(op.clipboardText(), nullptr);
    op.copyToClipboard("hello, clipboard");
    ASSERT_NE(op.clipboardText(), nullptr);
    EXPECT_STREQ(op.clipboardText(), "hello, clipboard");

    // Empty or missing text leaves what is there.
    op.copyToClipboard("");
    op.copyToClipboard(nullptr);
    EXPECT_STREQ(op.clipboardText(), "hello, clipboard");

    // Another operator sees the same clipboard.
    COSOperator other{core::stringw(u"")};
    // The text belongs to the installed clipboard and not to the operator that copied it, so a
    // second operator with another version text reads it too.
    EXPECT_STREQ(other.clipboardText(), "hello, clipboard");
}

// The pointer from clipboardText must stay readable after a later copy, so it cannot point
// straight into storage that the clipboard replaces. The old pointer is read before clipboardText
// is called again, so the test promises nothing about its life beyond that next call.
TEST_F(OSOperatorTest, PastedTextSurvivesAChangeOfTheClipboard)
{
    op.copyToClipboard("first");
    const char* pasted = op.clipboardText();
    op.copyToClipboard("a much longer text that makes the clipboard give up its first block");
    EXPECT_STREQ(pasted, "first");
    EXPECT_STREQ(op.clipboardText(), "a much longer text that makes the clipboard give up its first block");
}

// Refuses texts and holds none, and counts the tries so that a test can tell a refused copy from
// one that was not attempted.
class UnavailableClipboard : public os::IClipboard
{
public:
    bool setText(const char*) override
    {
        ++attempts;
        return false;
    }
    const char* text() override { return nullptr; }
    int attempts = 0;
};

TEST_F(OSOperatorTest, ClipboardThatCannotBeHadAnswersNothing)
{
    UnavailableClipboard unavailable;
    os::setClipboard(&unavailable);
    op.copyToClipboard("lost");
    // One copy makes one attempt: a refusal is neither retried nor reported as a crash or an
    // exception.
    EXPECT_EQ(unavailable.attempts, 1);
    EXPECT_EQ(op.clipboardText(), nullptr);
}

TEST_F(OSOperatorTest, KeepsTheVersionTextItWasGiven)
{
    EXPECT_TRUE(op.osVersionText() == u"Linux 6.1.0 x86_64");
    // What the platform device builds it from.
    const std::string uname = os::osVersionText();
    // Searching backwards from position 0 can match at the start alone, so this is a prefix test:
    // 0 when the text begins with "Linux ", npos otherwise.
    EXPECT_EQ(uname.rfind("Linux ", 0), 0u) << uname;
}

TEST_F(OSOperatorTest, ProcessorSpeedAndMemoryAgreeWithProc)
{
    u32 expectedMHz = 0;
    // The expected speed comes from the same parser, so this test covers how the operator passes
    // results on, not the parsing. The result is false where the processor list has no speed
    // entry, as in the ARM fixture, and the operator must then answer false too.
    const bool listed = os::parseProcessorSpeedMHz(fileText("/proc/cpuinfo"), expectedMHz);
    u32 mhz = 0;
    EXPECT_EQ(op.processorSpeedMHz(&mhz), listed);
    if (listed) {
        EXPECT_GT(mhz, 0u);
        EXPECT_EQ(mhz, expectedMHz);
    }
    // A null output is allowed; the return value still tells whether a speed is listed.
    EXPECT_EQ(op.processorSpeedMHz(nullptr), listed);

    u32 total = 0, available = 0;
    // An assertion, because the comparisons after it mean nothing if the call did not fill both
    // values.
    ASSERT_TRUE(op.systemMemory(&total, &available));
    EXPECT_GT(total, 0u);
    EXPECT_LE(available, total);
    EXPECT_TRUE(op.systemMemory(nullptr, &available));
    EXPECT_TRUE(op.systemMemory(&total, nullptr));

    EXPECT_GE(os::processorCount(), 1u);
}

TEST(SystemInfoParsersTest, ReadTheProcFixtures)
{
    u32 mhz = 0;
    EXPECT_TRUE(os::parseProcessorSpeedMHz(fixture("cpuinfo-x86.txt"), mhz));
    EXPECT_EQ(mhz, 2596u); // the first processor's, rounded
    EXPECT_EQ(os::parseProcessorCount(fixture("cpuinfo-x86.txt")), 2u);

    // The value 7 marks the output, so a failed parse that wrote to it would be noticed.
    mhz = 7;
    EXPECT_FALSE(os::parseProcessorSpeedMHz(fixture("cpuinfo-arm.txt"), mhz));
    EXPECT_EQ(mhz, 7u);
    // Processors are counted without needing a speed entry, so a text that fails the speed parse
    // can still give a count.
    EXPECT_EQ(os::parseProcessorCount(fixture("cpuinfo-arm.txt")), 4u);

    u64 total = 0, available = 0;
    EXPECT_TRUE(os::parseMemoryKB(fixture("meminfo.txt"), total, available));
    EXPECT_EQ(total, 24680652u);
    EXPECT_EQ(available, 21256996u);
    // Before MemAvailable existed, the free memory stands in.
    EXPECT_TRUE(os::parseMemoryKB(fixture("meminfo-old.txt"), total, available));
    EXPECT_EQ(total, 1031088u);
    EXPECT_EQ(available, 411232u);
}

TEST(SystemInfoParsersTest, ProcessorSpeedTexts)
{
    struct Case
    {
        const char* text;
        bool ok;
        u32 mhz;
    };
    // A speed is rounded to the nearest whole number: 1999.500 gives 2000 and 1999.499 gives 1999.
    // The first entry wins, so 100 followed by 200 gives 100. The key must match exactly, and the
    // value must be a complete unsigned number that still fits 32 bits after rounding.
    const Case cases[] = {
        {"cpu MHz\t\t: 800.000\n", true, 800},
        {"cpu MHz\t\t: 1999.500\n", true, 2000},
        {"cpu MHz\t\t: 1999.499\n", true, 1999},
        {"cpu MHz : 3000", true, 3000},                // no final line feed
        {"cpu MHz\t: 2400.000\r\n", true, 2400},       // CR LF
        {"model name : x\ncpu MHz : 100\ncpu MHz : 200\n", true, 100},
        {"cpu MHz : 4294967295.4\n", true, 4294967295u},
        {"cpu MHz : 4294967295.5\n", false, 0},        // rounds past 32 bits
        {"cpu MHz : 99999999999999999999999\n", false, 0},
        {"cpu MHz : fast\n", false, 0},
        {"cpu MHz : -5\n", false, 0},
        {"cpu MHz : 12abc\n", false, 0},
        {"cpu MHz :\n", false, 0},
        {"cpu MHz 2400\n", false, 0},                  // no colon
        {"cpu MHzz : 2400\n", false, 0},
        {"", false, 0},
        {":\n:\n\n", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        u32 mhz = 0;
        EXPECT_EQ(os::parseProcessorSpeedMHz(c.text, mhz), c.ok);
        if (c.ok) {
            EXPECT_EQ(mhz, c.mhz);
        }
    }
}

TEST(SystemInfoParsersTest, MemoryTexts)
{
    struct Case
    {
        const char* text;
        bool ok;
        u64 total, available;
    };
    // The order of the entries does not matter, and MemAvailable is preferred to MemFree: the
    // second row gives 40, not 10. The unit may be left out, but another unit such as MB is
    // refused. Both a total and an available amount are needed.
    const Case cases[] = {
        {"MemTotal: 100 kB\nMemAvailable: 40 kB\n", true, 100, 40},
        {"MemAvailable: 40 kB\nMemFree: 10 kB\nMemTotal: 100 kB", true, 100, 40},
        {"MemTotal: 100\nMemFree: 10\n", true, 100, 10},
        {"MemTotal: 100 kB\n", false, 0, 0},
        {"MemAvailable: 40 kB\n", false, 0, 0},
        {"MemTotal: lots kB\nMemAvailable: 40 kB\n", false, 0, 0},
        {"MemTotal: 100 MB\nMemAvailable: 40 kB\n", false, 0, 0},
        {"MemTotal: 99999999999999999999999 kB\nMemAvailable: 40 kB\n", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Both outputs start at 1, which shows that a failed parse writes neither. With a lone
        // "MemTotal: 100 kB" the total is readable, yet it must stay 1.
        u64 total = 1, available = 1;
        EXPECT_EQ(os::parseMemoryKB(c.text, total, available), c.ok);
        if (c.ok) {
            EXPECT_EQ(total, c.total);
            EXPECT_EQ(available, c.available);
        } else {
            EXPECT_EQ(total, 1u);
            EXPECT_EQ(available, 1u);
        }
    }
}

} // namespace
} // namespace ulx
