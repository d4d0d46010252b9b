// The scene actions in a published program: the two-scene document
// published onto qbxplay with qbxpublish and run headless on driver 0. The
// first scene switches to the second, whose timer saves a variable and
// quits. Browser launchers on PATH are tripwires: the web page action must
// open nothing.

#include "platform/registry/CFileRegistryStore.h"
#include "player/CPlayerRegistry.h"
#include "tests/player/behaviours/SceneActionsDocument.h"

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

// Wraps text in single quotes so that sh takes it as one literal word. A quote inside closes the
// string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

class PublishedSceneActions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps test processes running at the same time apart. The id can come
        // round again, so an old folder of that name goes first.
        folder = std::filesystem::temp_directory_path() / ("ulx_published_scene_actions_" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "config");
        std::filesystem::create_directories(folder / "bin");
        for (const char* name : {"xdg-open", "sensible-browser", "x-www-browser"}) {
            const auto script = folder / "bin" / name;
            // Each script appends its own name and arguments, so a single launch is enough to
            // create the file that the test looks for.
            std::ofstream(script) << "#!/bin/sh\necho " << name << " \"$@\" >> " << quoted(tripped().string()) << "\n";
            // Without execute permission the shell's PATH search would pass over the script and
            // could reach a real launcher further along.
            std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        }
    }
    void TearDown() override
    {
        // After a failure the folder stays, with the program, its output and its saved settings to
        // look at.
        if (!HasFailure())
            std::filesystem::remove_all(folder);
    }

    std::filesystem::path tripped() const { return folder / "tripped.txt"; }

    int publishAndRun(const std::vector<u8>& document)
    {
        const auto documentPath = folder / "scenes.ksto";
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the publisher reads the file.
        std::ofstream(documentPath, std::ios::binary)
            .write(reinterpret_cast<const char*>(document.data()), static_cast<std::streamsize>(document.size()));
        const auto program = folder / "published scenes";
        const std::string publish = quoted(ULX_QBXPUBLISH) + " --player " + quoted(ULX_QBXPLAY) + " --document " +
                                    quoted(documentPath.string()) + " --output " + quoted(program.string()) +
                                    " --driver 0 --width 320 --height 240";
        // ASSERT_EQ cannot be used in a function that returns a value, so after a failed publish
        // the run below is still tried.
        EXPECT_EQ(std::system(publish.c_str()), 0) << publish;

        const char* path = std::getenv("PATH");
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string asanOptions = std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "detect_leaks=0";
        // The assignments stand before the command, so they hold for this run only. The script
        // folder comes first in PATH to win over installed launchers.
        const std::string run = "PATH=" + quoted((folder / "bin").string() + ":" + (path ? path : "")) +
                                " XDG_CONFIG_HOME=" + quoted((folder / "config").string()) +
                                " SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ASAN_OPTIONS=" + quoted(asanOptions) +
                                " timeout 300 " + quoted(program.string()) + " >" +
                                quoted((folder / "output.txt").string()) + " 2>&1";
        const int status = std::system(run.c_str());
        // A run stopped by timeout gives 124, and a shell ended by a signal gives -1, so neither
        // passes for success.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string stored(const char* name)
    {
        std::string data;
        const char* saved = std::getenv("XDG_CONFIG_HOME");
        // The text is copied because setenv may invalidate the pointer that getenv returned.
        const std::string before = saved ? saved : "";
        setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        os::CFileRegistryStore user(os::CFileRegistryStore::userStoreFolder());
        // The variable is needed only while the store's folder is worked out, so it is put back
        // before the read.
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

TEST_F(PublishedSceneActions, TheSecondSceneSavesAndQuitsWithoutOpeningABrowser)
{
    EXPECT_EQ(publishAndRun(test::sceneActionsDocument()), 0) << output();
    EXPECT_EQ(stored("level"), "2") << output();
    EXPECT_FALSE(std::filesystem::exists(tripped())) << "a browser launcher ran";
}

} // namespace
