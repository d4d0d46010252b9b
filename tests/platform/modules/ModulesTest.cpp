/*
 * Checks both sources of a module: a table registered by the program and a shared library on disk
 * found through the working folder. A test loads by name, looks up entries on the handle and,
 * where one is found, calls it or compares its address to see which code was reached.
 * Registrations and the current folder belong to the whole process, so the first test unregisters
 * its module and WorkingFolder restores the folder.
 */
#include "platform/modules/ulxModules.h"

#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace ulx::os;

// Returns a different number from secondEntry, so a call shows which entry was found.
int firstEntry()
{
    return 1;
}
int secondEntry()
{
    return 2;
}

// Drops the function's type for the table; call has to cast back to the real signature before
// using it.
template <typename F>
ModuleEntryPoint entry(F* f)
{
    return reinterpret_cast<ModuleEntryPoint>(f);
}

// The entry must be non-null and really take nothing and return int.
int call(ModuleEntryPoint e)
{
    return reinterpret_cast<int (*)()>(e)();
}

class WorkingFolder
{
public:
    // The old folder is saved before the body changes it; relative names depend on it for the
    // whole process.
    explicit WorkingFolder(const fs::path& folder) : saved(fs::current_path()) { fs::current_path(folder); }
    ~WorkingFolder() { fs::current_path(saved); }

private:
    fs::path saved;
};

TEST(Modules, ARegisteredModuleAnswersInAnyLetterCase)
{
    const SModuleEntry table[] = {{"FirstEntry", entry(firstEntry)}, {"secondEntry", entry(secondEntry)}};
    registerModule("fakesound.dll", table, 2);

    ModuleHandle lower = loadModule("fakesound.dll");
    ASSERT_NE(nullptr, lower);
    EXPECT_EQ(lower, loadModule("FAKESOUND.DLL"));
    EXPECT_EQ(lower, loadModule("FakeSound.Dll"));

    EXPECT_EQ(1, call(findModuleEntry(lower, "FirstEntry")));
    EXPECT_EQ(2, call(findModuleEntry(lower, "secondEntry")));
    // Entry names are exact, as GetProcAddress's are.
    EXPECT_EQ(nullptr, findModuleEntry(lower, "firstentry"));
    EXPECT_EQ(nullptr, findModuleEntry(lower, "missing"));
    EXPECT_EQ(nullptr, findModuleEntry(lower, nullptr));
    EXPECT_EQ(nullptr, findModuleEntry(nullptr, "FirstEntry"));

    // A replacement answers later loads; the old handle keeps its table.
    const SModuleEntry replacement[] = {{"FirstEntry", entry(secondEntry)}};
    registerModule("FakeSound.dll", replacement, 1);
    ModuleHandle replaced = loadModule("fakesound.dll");
    EXPECT_NE(lower, replaced);
    EXPECT_EQ(2, call(findModuleEntry(replaced, "FirstEntry")));
    EXPECT_EQ(1, call(findModuleEntry(lower, "FirstEntry")));

    // Stops later loads only; handles given out before keep answering.
    unregisterModule("FAKESOUND.dll");
    EXPECT_EQ(nullptr, loadModule("fakesound.dll"));
    EXPECT_EQ(2, call(findModuleEntry(replaced, "FirstEntry")));
}

TEST(Modules, LibrariesLoadFromTheWorkingFolderInAnyLetterCase)
{
    const fs::path folder = ulx::test::scratchFolder();
    // Stored as Sample.DLL and asked for as sample.dll, which a case-sensitive file system would
    // not match by itself.
    fs::copy_file(fs::path(ULX_SAMPLE_MODULE_DIR) / "Sample.DLL", folder / "Sample.DLL");
    WorkingFolder inside(folder);

    ModuleHandle sample = loadModule("sample.dll");
    ASSERT_NE(nullptr, sample);
    EXPECT_EQ(sample, loadModule("SAMPLE.DLL"));
    // A full path reaches the same handle as the bare name.
    EXPECT_EQ(sample, loadModule((folder / "sample.dll").string().c_str()));
    EXPECT_EQ(42, call(findModuleEntry(sample, "sampleModuleAnswer")));
    EXPECT_EQ(nullptr, findModuleEntry(sample, "SonavertPluginInit"));
}

TEST(Modules, TheSameNameInAnotherFolderIsAnotherLibrary)
{
    const fs::path folder = ulx::test::scratchFolder();
    fs::create_directory(folder / "one");
    fs::create_directory(folder / "two");
    fs::copy_file(fs::path(ULX_SAMPLE_MODULE_DIR) / "Sample.DLL", folder / "one" / "sample.dll");
    fs::copy_file(fs::path(ULX_SAMPLE_MODULE_DIR) / "Sample.DLL", folder / "two" / "sample.dll");

    ModuleHandle first = nullptr;
    {
        // The bare name means whatever the current folder holds, so this load must finish before
        // the scope ends.
        WorkingFolder inside(folder / "one");
        first = loadModule("sample.dll");
    }
    WorkingFolder inside(folder / "two");
    ModuleHandle second = loadModule("sample.dll");
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_NE(first, second);
    // Different addresses for the same function show two loaded images, though the files are
    // identical copies.
    EXPECT_NE(findModuleEntry(first, "sampleModuleAnswer"), findModuleEntry(second, "sampleModuleAnswer"));
}

TEST(Modules, WhatIsNoLibraryLoadsAsNothing)
{
    const fs::path folder = ulx::test::scratchFolder();
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // load.
    std::ofstream(folder / "text.dll") << "not a library\n";
    fs::create_directory(folder / "folder.dll");
    WorkingFolder inside(folder);

    EXPECT_EQ(nullptr, loadModule("text.dll"));
    EXPECT_EQ(nullptr, loadModule("folder.dll"));
    EXPECT_EQ(nullptr, loadModule("missing.dll"));
    EXPECT_EQ(nullptr, loadModule(""));
    EXPECT_EQ(nullptr, loadModule(nullptr));
    // Bare names are not looked for along the library path.
    EXPECT_EQ(nullptr, loadModule("libc.so.6"));
}

} // namespace
