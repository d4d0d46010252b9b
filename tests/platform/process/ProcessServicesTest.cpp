/*
 * Runs the host's process services against the real system: the program's own path, the temporary
 * folder and shell commands with their exit status. The last test swaps the services behind the
 * global accessor and puts the host's back. TMPDIR is changed only through ScopedEnvironment, so
 * later tests see the original value.
 */
#include "platform/process/CHostProcessServices.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

using namespace ulx;

namespace {

namespace fs = std::filesystem;

// One folder per test name, emptied on each call, so a second call in the same test would delete
// what the first one gathered.
fs::path scratch()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const fs::path dir = fs::path(ULX_BINARY_DIR) / "process_scratch" / info->name();
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// A file that cannot be opened reads as an empty string.
std::string contents(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Sets or clears an environment variable for the scope of the object.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* name, const char* value) : name(name)
    {
        // Copied into a string, because the pointer from getenv may go stale once the variable
        // changes.
        if (const char* old = std::getenv(name))
            previous = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        // The optional tells a variable that was unset from one that was empty, and each is
        // restored as it was.
        if (previous)
            setenv(name, previous->c_str(), 1);
        else
            unsetenv(name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object, as a literal does.
    const char* name;
    std::optional<std::string> previous;
};

TEST(ProcessServices, ExecutablePathIsThisProgram)
{
    os::CHostProcessServices host;
    const std::string path = host.executablePath();
    ASSERT_FALSE(path.empty());
    // canonical resolves symbolic links, so the reported path must be the resolved one too.
    EXPECT_EQ(fs::path(path), fs::canonical(fs::path(ULX_BINARY_DIR) / "platform_process_tests"));
}

TEST(ProcessServices, TemporaryFolderEndsInASeparator)
{
    const fs::path folder = scratch();
    const std::string usable = folder.string();
    const std::string usableWithSlash = usable + "/";
    // Holds pointers into the strings above, which must outlive the table.
    const struct {
        const char* tmpdir;
        std::string expected;
    } cases[] = {
        {usable.c_str(), usable + "/"},
        {usableWithSlash.c_str(), usable + "/"},
        {nullptr, "/tmp/"},
        // Unusable settings fall back to /tmp: relative, empty or missing.
        {"relative/folder", "/tmp/"},
        {"", "/tmp/"},
        {"/nonexistent/quindlebox", "/tmp/"},
    };
    for (const auto& c : cases) {
        // Set before the services are built, so the value is in place whenever they read it.
        ScopedEnvironment tmpdir("TMPDIR", c.tmpdir);
        os::CHostProcessServices host;
        EXPECT_EQ(host.temporaryFolder(), c.expected) << (c.tmpdir ? c.tmpdir : "(unset)");
    }
}

TEST(ProcessServices, RunCommandReportsTheExitStatus)
{
    // A command killed by a signal gives -1, which stays apart from exit 255. 127 is the shell's
    // own status for a command it cannot find.
    const struct {
        const char* command;
        int status;
    } cases[] = {
        {"true", 0},
        {"exit 7", 7},
        {"exit 255", 255},
        {"kill -9 $$", -1},
        {"/nonexistent/quindlebox-command 2>/dev/null", 127},
    };
    os::CHostProcessServices host;
    for (const auto& c : cases)
        EXPECT_EQ(host.runCommand(c.command), c.status) << c.command;
    EXPECT_EQ(host.runCommand(nullptr), -1);
}

TEST(ProcessServices, RunCommandHandsTheLineToTheShellWhole)
{
    const fs::path out = scratch() / "out";
    os::CHostProcessServices host;
    // Quotes, separators and doubled blanks all reach the shell as written.
    const std::string command = "printf '%s|' 'a  b' \"c;d\" $((6*7)) > '" + out.string() + "'; printf end >> '" +
                                out.string() + "'";
    // printf repeats its format for each argument, giving a  b|c;d|42|. The semicolon in quotes is
    // text, while the bare one starts the second command, which appends end.
    ASSERT_EQ(host.runCommand(command.c_str()), 0);
    EXPECT_EQ(contents(out), "a  b|c;d|42|end");
}

TEST(ProcessServices, ReplacementServesUntilRemoved)
{
    struct Fake : os::IProcessServices {
        std::string executablePath() override { return "/fake/player"; }
        std::string temporaryFolder() override { return "/fake/tmp/"; }
        int runCommand(const char*) override { return 99; }
    } fake;
    // Returns the replacement that was in force before, null when there was none.
    EXPECT_EQ(os::setProcessServices(&fake), nullptr);
    EXPECT_EQ(os::processServices().executablePath(), "/fake/player");
    EXPECT_EQ(os::processServices().runCommand("true"), 99);
    // Removed before fake goes out of scope; the same command then gives the shell's 0 instead of
    // 99.
    EXPECT_EQ(os::setProcessServices(nullptr), &fake);
    EXPECT_EQ(os::processServices().runCommand("true"), 0);
}

} // namespace
