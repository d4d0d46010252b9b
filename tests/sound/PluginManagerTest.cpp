/*
 * Runs the plug-in manager against real libraries copied into scratch folders and checks what it
 * loads, what it logs and which working folder it leaves behind. The manager lists a folder
 * through CFileSystem and tries the names that look like plug-ins; loaded ones hand a loader to
 * the stub engine, which collects them. Results are read from two places: the captured console log
 * and the engine's list of loaders. The fixture has to attach the shared logger with console
 * output before a scan, as otherwise there would be no log lines to compare. ProgramAt replaces
 * the process services so that a test can choose the program's folder.
 */
#include "sound/CFileSystem.h"
#include "sound/CSonavertPluginManager.h"
#include "sound/ESoundEngineOption.h"
#include "sound/ILogger.h"
#include "sound/svLog.h"

#include "SoundTestSupport.h"
#include "plugins/TestPluginLoader.h"
#include "platform/process/IProcessServices.h"
#include "support/ScratchFolder.h"
#include "support/sound/StubSoundEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using sonavert::CSonavertPluginManager;
using sonavert::test::Dropped;
using sonavert::test::StubSoundEngine;
using sonavert::test::TestPluginLoader;
using sonavert::test::WorkingFolderGuard;
using sv_internal::io::CFileSystem;

// The program's path as the test says.
class ProgramAt : public ulx::os::IProcessServices
{
public:
    // Installs itself for its lifetime and keeps the services that were active before. Such
    // objects may be nested as long as they end in reverse order, which local variables do by
    // themselves.
    explicit ProgramAt(std::string path) : path(std::move(path)) { previous = ulx::os::setProcessServices(this); }
    ~ProgramAt() override { ulx::os::setProcessServices(previous); }

    // The path is plain text and its last part need not exist; the tests name a program in the
    // folder without creating it.
    std::string executablePath() override { return path; }
    std::string temporaryFolder() override { return std::string(); }
    int runCommand(const char*) override { return -1; }

private:
    std::string path;
    ulx::os::IProcessServices* previous;
};

// Splits at line ends and drops them. A final line end adds no empty entry and an empty text gives
// an empty list, which is how a silent block is recognised.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// Used on both sides of a comparison where the order of folder entries is not fixed. It takes a
// copy, so the caller's list keeps its order.
std::vector<std::string> sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// A shared logger writing to the console, a stub engine, a file system and
// the working folder put back afterwards.
class SoundPlugins : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The logger is returned only to the caller that created it. A null here means another
        // shared logger was left attached, and the test stops.
        logger = sv_internal::attachSharedLogger(sonavert::SEO_CONSOLE_OUTPUT);
        ASSERT_NE(nullptr, logger);
        // Resolved so that paths built from it match the text of getWorkingFolder.
        root = fs::canonical(ulx::test::scratchFolder());
    }

    void TearDown() override
    {
        // The console flag belongs to the process, not to the logger, so it is switched off
        // separately.
        sv_internal::setConsoleOutput(false);
        sv_internal::detachSharedLogger(logger);
    }

    // A folder below the scratch folder with copies of the named plug-ins.
    fs::path folderWith(const char* name, std::initializer_list<const char*> plugins)
    {
        // An existing folder is accepted, but copying a plug-in over an existing file throws, so a
        // name can be put into a folder once.
        const fs::path folder = root / name;
        fs::create_directories(folder);
        for (const char* plugin : plugins)
            fs::copy_file(fs::path(ULX_SOUND_PLUGIN_DIR) / plugin, folder / plugin);
        return folder;
    }

    // What the block logs, line by line.
    template <typename F>
    static std::vector<std::string> logged(F&& block)
    {
        ::testing::internal::CaptureStdout();
        // Output is captured just around the block, so whatever is logged outside it does not
        // reach the comparison.
        block();
        return lines(::testing::internal::GetCapturedStdout());
    }

    // The plug-ins whose loaders reached the engine, in order.
    std::vector<std::string> pluginsSeen() const
    {
        // The cast relies on each loader in the stub engine coming from one of the test plug-ins.
        std::vector<std::string> names;
        for (sonavert::IAudioStreamLoader* loader : engine->Loaders)
            names.push_back(static_cast<TestPluginLoader*>(loader)->plugin);
        return names;
    }

    sonavert::ILogger* logger = nullptr;
    fs::path root;
    // Built before SetUp and declared before the engine and the file system, so it remembers the
    // folder from before the test and restores it after those two are dropped.
    WorkingFolderGuard workingFolder;
    Dropped<StubSoundEngine> engine{new StubSoundEngine()};
    Dropped<CFileSystem> files{new CFileSystem()};
};

// Six names are tried and two of them load. svp.dll, svpnotes.txt and readme.dll leave no line at
// all, because a name needs the svp start, something after it and the dll ending. Names are logged
// in lower case, so SVPUPPER.DLL appears as svpupper.dll.
TEST_F(SoundPlugins, AScanLoadsPluginNamesAndSkipsWhatIsNoPlugin)
{
    const fs::path folder = folderWith(
        "work", {"svptest.dll", "SVPUPPER.DLL", "svp.dll", "svpnoinit.dll", "svpbad.dll"});
    // An ELF library for another machine, and a folder named like a plug-in.
    {
        std::fstream elf(folder / "svparm.dll", std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
        // The copy starts from a library that does load but lacks the init function. Unchanged it
        // would give the "Could not find function" line, so "Could not load" shows that the
        // machine field decided.
        std::ifstream original(fs::path(ULX_SOUND_PLUGIN_DIR) / "svpnoinit.dll", std::ios::binary);
        elf << original.rdbuf();
        // An ELF header keeps the target machine in two bytes at offset 18. 0x28 0x00 with the low
        // byte first is 40, the number for ARM.
        elf.seekp(18);
        const char arm[2] = {0x28, 0x00};
        elf.write(arm, 2);
    }
    // A folder with a plug-in's name is not filtered out by the scan; it is tried and reported as
    // a failed load.
    fs::create_directory(folder / "svpdir.dll");
    std::ofstream(folder / "svpnotes.txt") << "not a plug-in name\n";
    std::ofstream(folder / "readme.dll") << "not a plug-in name either\n";
    ASSERT_TRUE(files->changeWorkingFolder(folder.string().c_str()));

    Dropped<CSonavertPluginManager> manager(new CSonavertPluginManager(engine.get(), files.get()));
    const std::vector<std::string> log = logged([&] { manager->scanCurrentFolder(); });
    EXPECT_EQ(sorted({
                  "Loaded plugin: svptest.dll",
                  "Loaded plugin: svpupper.dll",
                  "Could not find function 'SonavertPluginInit' in plugin: svpnoinit.dll",
                  "Could not load plugin: svpbad.dll",
                  "Could not load plugin: svparm.dll",
                  "Could not load plugin: svpdir.dll",
              }),
              sorted(log));

    EXPECT_EQ(sorted({"svptest", "svpupper"}), sorted(pluginsSeen()));
    // Each loader must have been given this engine and the version text, whichever order they
    // arrived in.
    for (sonavert::IAudioStreamLoader* loader : engine->Loaders) {
        EXPECT_EQ(engine.get(), static_cast<TestPluginLoader*>(loader)->engine);
        EXPECT_EQ("1.5.0", static_cast<TestPluginLoader*>(loader)->version);
    }

    // Names tried once are not tried again by the same manager.
    EXPECT_TRUE(logged([&] { manager->scanCurrentFolder(); }).empty());
    EXPECT_EQ(2u, engine->Loaders.size());

    // Failures are logged at level 2, the success at level 0.
    logger->setLevel(2);
    // The memory of tried names belongs to the manager, so a new one tries them all again. Its two
    // successes are hidden by the log level but still add loaders, 2 + 2 = 4.
    Dropped<CSonavertPluginManager> again(new CSonavertPluginManager(engine.get(), files.get()));
    EXPECT_EQ(sorted({
                  "Could not find function 'SonavertPluginInit' in plugin: svpnoinit.dll",
                  "Could not load plugin: svpbad.dll",
                  "Could not load plugin: svparm.dll",
                  "Could not load plugin: svpdir.dll",
              }),
              sorted(logged([&] { again->scanCurrentFolder(); })));
    EXPECT_EQ(4u, engine->Loaders.size());
}

// The program's folder and the working folder are the same here, so loadDefaultPlugins meets
// svptest.dll twice. The second meeting is skipped by name, which leaves one log line and one
// loader.
TEST_F(SoundPlugins, TheProgramsOwnFolderIsScannedOnceByName)
{
    const fs::path folder = folderWith("program", {"svptest.dll"});
    ProgramAt program((folder / "qbxplay").string());
    ASSERT_TRUE(files->changeWorkingFolder(folder.string().c_str()));

    Dropped<CSonavertPluginManager> manager(new CSonavertPluginManager(engine.get(), files.get()));
    const std::vector<std::string> log = logged([&] { manager->loadDefaultPlugins(); });
    EXPECT_EQ(std::vector<std::string>{"Loaded plugin: svptest.dll"}, log);
    EXPECT_EQ(std::vector<std::string>{"svptest"}, pluginsSeen());
    EXPECT_EQ(folder.string(), files->getWorkingFolder());
}

// Each folder holds a single plug-in, so the order of the two lines depends on the order of the
// folders alone and the lists are compared unsorted.
TEST_F(SoundPlugins, TheProgramsFolderComesBeforeTheWorkingFolder)
{
    const fs::path programFolder = folderWith("program", {"SVPUPPER.DLL"});
    const fs::path working = folderWith("work", {"svptest.dll"});
    ProgramAt program((programFolder / "qbxplay").string());
    ASSERT_TRUE(files->changeWorkingFolder(working.string().c_str()));

    Dropped<CSonavertPluginManager> manager(new CSonavertPluginManager(engine.get(), files.get()));
    const std::vector<std::string> log = logged([&] { manager->loadDefaultPlugins(); });
    EXPECT_EQ((std::vector<std::string>{"Loaded plugin: svpupper.dll", "Loaded plugin: svptest.dll"}), log);
    EXPECT_EQ((std::vector<std::string>{"svpupper", "svptest"}), pluginsSeen());
    EXPECT_EQ(working.string(), files->getWorkingFolder());
}

// A program folder that does not exist is passed over, and the plug-ins of the working folder
// still load.
TEST_F(SoundPlugins, AProgramFolderThatCannotBeEnteredLeavesTheWorkingFolder)
{
    const fs::path working = folderWith("work", {"svptest.dll"});
    ProgramAt program((root / "gone" / "qbxplay").string());
    ASSERT_TRUE(files->changeWorkingFolder(working.string().c_str()));

    Dropped<CSonavertPluginManager> manager(new CSonavertPluginManager(engine.get(), files.get()));
    const std::vector<std::string> log = logged([&] { manager->loadDefaultPlugins(); });
    EXPECT_EQ(std::vector<std::string>{"Loaded plugin: svptest.dll"}, log);
    EXPECT_EQ(working.string(), files->getWorkingFolder());

    // Takes over from the first ProgramAt until the end of the scope. An empty program path names
    // no folder, and the working folder must stay as it was.
    ProgramAt nowhere("");
    Dropped<CSonavertPluginManager> second(new CSonavertPluginManager(engine.get(), files.get()));
    second->loadDefaultPlugins();
    EXPECT_EQ(working.string(), files->getWorkingFolder());
}

// No ProgramAt is used, so the result depends on the build placing the test plug-ins beside the
// test program. The working folder is empty, so each line comes from the program's folder.
TEST_F(SoundPlugins, TheHostsProgramFolderHoldsTheBuiltPlugins)
{
    // The test program's own folder, from the host's process services.
    const fs::path working = folderWith("work", {});
    ASSERT_TRUE(files->changeWorkingFolder(working.string().c_str()));
    Dropped<CSonavertPluginManager> manager(new CSonavertPluginManager(engine.get(), files.get()));
    const std::vector<std::string> log = logged([&] { manager->loadDefaultPlugins(); });
    EXPECT_EQ(sorted({"svptest", "svpupper"}), sorted(pluginsSeen()));
    EXPECT_EQ(sorted({
                  "Loaded plugin: svptest.dll",
                  "Loaded plugin: svpupper.dll",
                  "Could not find function 'SonavertPluginInit' in plugin: svpnoinit.dll",
                  "Could not load plugin: svpbad.dll",
              }),
              sorted(log));
    EXPECT_EQ(working.string(), files->getWorkingFolder());
}

TEST_F(SoundPlugins, AGivenFolderIsScannedAndLeftAgain)
{
    const fs::path plugins = folderWith("plugins", {"svptest.dll"});
    const fs::path working = folderWith("work", {});
    ASSERT_TRUE(files->changeWorkingFolder(working.string().c_str()));

    Dropped<CSonavertPluginManager> manager(new CSonavertPluginManager(engine.get(), files.get()));
    // Null and a folder that does not exist both give false, load nothing and keep the working
    // folder. Success enters the folder for the scan and then returns to the former one.
    EXPECT_FALSE(manager->loadPluginsFromFolder(nullptr));
    EXPECT_EQ(working.string(), files->getWorkingFolder());
    EXPECT_FALSE(manager->loadPluginsFromFolder((root / "missing").string().c_str()));
    EXPECT_EQ(working.string(), files->getWorkingFolder());
    EXPECT_TRUE(engine->Loaders.empty());

    EXPECT_TRUE(manager->loadPluginsFromFolder(plugins.string().c_str()));
    EXPECT_EQ(std::vector<std::string>{"svptest"}, pluginsSeen());
    EXPECT_EQ(working.string(), files->getWorkingFolder());
}

} // namespace
