// The click road in a published program: the click document published onto
// qbxplay with qbxpublish, run headless under the run control with injected
// mouse input, and judged by the registry store it leaves in a folder of
// the test's (XDG_CONFIG_HOME).

#include "platform/registry/CFileRegistryStore.h"
#include "player/CPlayerRegistry.h"
#include "tests/player/behaviours/ClickDocument.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace ulx;

namespace {

// Single-quotes text for the shell. An inner quote closes the string, adds an escaped quote and
// opens it again: it's becomes 'it'\''s'.
std::string quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The parameter is the driver number given to qbxpublish. Document, program, control file, output
// and registry store all lie in one folder per test.
class PublishedClick : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        // Process id and driver number keep parallel runs apart. A leftover folder of the same
        // name goes first, so an old store cannot supply the expected score.
        folder = std::filesystem::temp_directory_path() /
                 ("ulx_published_click_" + std::to_string(::getpid()) + "_" + std::to_string(GetParam()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "config");
    }
    void TearDown() override
    {
        // After a failure the folder stays, with its report and output to look into.
        if (!HasFailure())
            std::filesystem::remove_all(folder);
    }

    // Publishes the document windowed at 320 x 240 on the driver and runs
    // it with the run control's lines; the exit code.
    int publishAndRun(const std::vector<u8>& document, const std::string& control)
    {
        const auto documentPath = folder / "click.ksto";
        // The temporary stream closes at the end of the statement, so the document is completely
        // written before the publisher reads it.
        std::ofstream(documentPath, std::ios::binary)
            .write(reinterpret_cast<const char*>(document.data()), static_cast<std::streamsize>(document.size()));
        const auto program = folder / "published click";
        const std::string publish = quoted(ULX_QBXPUBLISH) + " --player " + quoted(ULX_QBXPLAY) + " --document " +
                                    quoted(documentPath.string()) + " --output " + quoted(program.string()) +
                                    " --driver " + std::to_string(GetParam()) + " --width 320 --height 240";
        // A fatal ASSERT does not compile in a function that returns a value, so a failed publish
        // is recorded and the run is still attempted.
        EXPECT_EQ(std::system(publish.c_str()), 0) << publish;

        const auto controlPath = folder / "control.txt";
        std::ofstream(controlPath) << "report " << (folder / "report.txt").string() << "\n" << control;
        const char* asan = std::getenv("ASAN_OPTIONS");
        // Mesa's own leaks stay out of the sanitizer's exit check.
        const std::string asanOptions = std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "detect_leaks=0";
        // These variables hold for this one command only. SDL gets no display and no sound device,
        // and timeout ends a hung program after 300 seconds with exit code 124.
        const std::string run = "QBX_RUN_CONTROL=" + quoted(controlPath.string()) +
                                " XDG_CONFIG_HOME=" + quoted((folder / "config").string()) +
                                " SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ASAN_OPTIONS=" + quoted(asanOptions) +
                                " timeout 300 " + quoted(program.string()) + " >" +
                                quoted((folder / "output.txt").string()) + " 2>&1";
        const int status = std::system(run.c_str());
        // std::system answers a wait status, not an exit code; -1 stands for a shell that did not
        // exit normally.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string stored(const char* name)
    {
        std::string data;
        const char* saved = std::getenv("XDG_CONFIG_HOME");
        // Copied because the setenv below may invalidate the pointer that getenv gave.
        const std::string before = saved ? saved : "";
        setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        os::CFileRegistryStore user(os::CFileRegistryStore::userStoreFolder());
        // Restores the test process's own setting; a variable that was unset is removed, not left
        // as an empty string.
        saved ? setenv("XDG_CONFIG_HOME", before.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
        return user.readValue(PLAYER_REGISTRY_KEY, name, data) ? data : "missing";
    }

    std::string output() const
    {
        std::ifstream in(folder / "output.txt");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::filesystem::path folder;
};

// The square fills the middle of the 320 x 240 screen; (5, 5) is beside it.
TEST_P(PublishedClick, TwoReleasesOverTheNodeLeaveScoreTwoInTheRegistry)
{
    // Frames 5 to 9 hold two clicks on the square, each release scoring one. The release at frame
    // 11 misses it, so the score stays 2 until the quit at frame 20.
    const int code = publishAndRun(test::clickDocument(), "mouse-down 5 left 160 120\n"
                                                          "mouse-up 6 left 160 120\n"
                                                          "mouse-down 8 left 165 118\n"
                                                          "mouse-up 9 left 165 118\n"
                                                          "mouse-up 11 left 5 5\n"
                                                          "quit 20\n");
    EXPECT_EQ(code, 0) << output();
    EXPECT_EQ(stored("score"), "2") << output();
    EXPECT_EQ(stored("bonus"), "missing") << "set, never saved";
}

// The same clicks must count on the null driver (0) and on OpenGL (5).
INSTANTIATE_TEST_SUITE_P(Drivers, PublishedClick, ::testing::Values(0, 5),
                         [](const ::testing::TestParamInfo<int>& info) { return "Driver" + std::to_string(info.param); });

} // namespace
