/*
 * Checks a registry store that keeps each key in one file of a folder: which file a key path maps
 * to, which bytes and types survive, and what remains after damage, killed writers or several
 * writers at once. The fixture's read and write open a new store object per call, so a value
 * travels between them through the folder and not through an object's members. Tests that need an
 * exact moment or real concurrency fork child processes, and these report back by a pipe or an
 * exit code.
 */
#include "platform/registry/CFileRegistryStore.h"
#include "platform/registry/ulxRegistryKeyFile.h"

#include "foundation/io/FileTestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>

using namespace ulx;

namespace {

namespace fs = std::filesystem;

const char playerKey[] = "Software\\Tamvero\\QuindleboxApp";

// Directory iteration has no defined order, so the names go into a set that can be compared whole.
std::set<std::string> entries(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Every store of these tests lives in <scratch>/store, so that anything
// written beside it shows up in <scratch>.
class RegistryStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Only the path of the store is set here. The first write has to create the folder, and
        // MissingAndDamagedKeys reads before that happens.
        root = test::scratchFolder();
        folder = root / "store";
    }

    // An absent value gives nullopt, which keeps it apart from a stored empty string. `type` may
    // be null when the caller does not care.
    std::optional<std::string> read(const char* key, const char* name, os::ERegistryValueType* type = nullptr)
    {
        os::CFileRegistryStore store(folder.string());
        std::string data;
        if (!store.readValue(key, name, data, type))
            return std::nullopt;
        return data;
    }

    // The length comes from the string object, so zero bytes inside `data` are passed on as
    // content.
    bool write(const char* key, const char* name, const std::string& data,
               os::ERegistryValueType type = os::ERVT_STRING)
    {
        os::CFileRegistryStore store(folder.string());
        return store.writeValue(key, name, type, data.data(), static_cast<s32>(data.size()));
    }

    fs::path root;
    fs::path folder;
};

TEST_F(RegistryStore, HostileValueNamesAreOnlyNames)
{
    const std::string names[] = {"../x", "a/b", "=", "\n", "", "..", ".", "/etc/passwd", "..\\..\\x",
                                 "%2E%2E", "name with spaces", "\xff\xfe", std::string(300, 'n')};
    // All names are written before the first is read. If two of them fell together, the later
    // write would replace the earlier value and the second loop would see the wrong number.
    for (size_t i = 0; i < std::size(names); ++i)
        ASSERT_TRUE(write(playerKey, names[i].c_str(), "value " + std::to_string(i))) << names[i];
    for (size_t i = 0; i < std::size(names); ++i)
        EXPECT_EQ(read(playerKey, names[i].c_str()), "value " + std::to_string(i)) << names[i];
    EXPECT_EQ(read(playerKey, nullptr), "value 4") << "null is the empty name";
    // Had "../x" or "..\\..\\x" been cut down to its last part, this name would now exist.
    EXPECT_EQ(read(playerKey, "x"), std::nullopt);
    EXPECT_EQ(entries(root), std::set<std::string>{"store"});
    EXPECT_EQ(entries(folder), std::set<std::string>{"software.tamvero.quindleboxapp.key"});
}

TEST(RegistryKeyFileName, KeyPathsBecomeOneSafeName)
{
    // A backslash separates parts, empty parts vanish, and the rest are joined with dots. ASCII
    // letters are lowered, while a byte such as '.', '/' or '%' becomes an upper-case hex escape.
    // That keeps "a.b" (a%2Eb) apart from a literal "a%2Eb", whose '%' turns into %25 and whose
    // 'E' is lowered, giving a%252eb.
    const struct {
        const char* keyPath;
        const char* fileName;
    } cases[] = {
        {"Software\\Tamvero\\QuindleboxApp", "software.tamvero.quindleboxapp.key"},
        {"SOFTWARE\\tamvero\\quindleboxAPP", "software.tamvero.quindleboxapp.key"},
        {"\\Software\\\\Tamvero\\", "software.tamvero.key"},
        {"..\\..\\x", "%2E%2E.%2E%2E.x.key"},
        {"..", "%2E%2E.key"},
        {"a/b", "a%2Fb.key"},
        {"/etc/passwd", "%2Fetc%2Fpasswd.key"},
        {"a.b", "a%2Eb.key"},
        {"a%2Eb", "a%252eb.key"},
        {"a b\n", "a%20b%0A.key"},
        {"\xC3\xA9", "%C3%A9.key"},
        {"", "@root.key"},
        {"\\", "@root.key"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(os::registryKeyFileName(c.keyPath), c.fileName) << c.keyPath;
    EXPECT_EQ(os::registryKeyFileName(nullptr), "");
    // The limit is 200 characters before ".key" and counts the encoded form: 70 slashes are short
    // as a path but grow to 70 * 3 = 210.
    EXPECT_EQ(os::registryKeyFileName(std::string(200, 'k').c_str()), std::string(200, 'k') + ".key");
    EXPECT_EQ(os::registryKeyFileName(std::string(201, 'k').c_str()), "") << "too long for a file name";
    EXPECT_EQ(os::registryKeyFileName(std::string(70, '/').c_str()), "") << "too long once encoded";
}

TEST_F(RegistryStore, HostileKeyPathsStayInTheFolder)
{
    const char* keys[] = {"..\\..\\x", "..", "a/../../b", "/tmp/x", "x\\..\\y", "con", "@root"};
    // Each key stores its own path as the value, so two paths sharing one file would show up as a
    // wrong value in the next loop.
    for (const char* key : keys)
        ASSERT_TRUE(write(key, "v", key)) << key;
    for (const char* key : keys)
        EXPECT_EQ(read(key, "v"), key) << key;
    EXPECT_EQ(entries(root), std::set<std::string>{"store"});
    // A path separator must end up inside a file name; a subfolder here would mean that it was
    // taken as a real one.
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_TRUE(entry.is_regular_file()) << entry.path();
    test::RecordingLogger logger;
    EXPECT_FALSE(write(std::string(300, 'k').c_str(), "v", "x"));
    EXPECT_FALSE(write(nullptr, "v", "x"));
    // One line for each of the two refused writes: the key that is too long and the null key.
    EXPECT_EQ(logger.lines.size(), 2u);
}

TEST_F(RegistryStore, ValuesKeepEveryByte)
{
    const std::string values[] = {std::string("line one\nline two\r\n"), std::string("zero\0inside\0", 12),
                                  std::string(), std::string(5000, '\0'), std::string("\xff\x80\x01", 3)};
    for (size_t i = 0; i < std::size(values); ++i)
        ASSERT_TRUE(write(playerKey, ("v" + std::to_string(i)).c_str(), values[i]));
    for (size_t i = 0; i < std::size(values); ++i) {
        // Starts as the wrong type, so the check below passes only if the read really sets it.
        os::ERegistryValueType type = os::ERVT_DWORD;
        EXPECT_EQ(read(playerKey, ("v" + std::to_string(i)).c_str(), &type), values[i]) << i;
        EXPECT_EQ(type, os::ERVT_STRING);
    }
}

TEST_F(RegistryStore, DwordsAreFourBytes)
{
    const s32 value = -123456;
    os::CFileRegistryStore store(folder.string());
    ASSERT_TRUE(store.writeValue(playerKey, "count", os::ERVT_DWORD, &value, 4));
    os::ERegistryValueType type = os::ERVT_STRING;
    const auto data = read(playerKey, "count", &type);
    ASSERT_TRUE(data);
    ASSERT_EQ(data->size(), 4u);
    s32 back = 0;
    // The data is a plain byte string, so the number is copied out instead of being read through a
    // cast pointer.
    std::memcpy(&back, data->data(), 4);
    EXPECT_EQ(back, value);
    EXPECT_EQ(type, os::ERVT_DWORD);

    test::RecordingLogger logger;
    const char bytes[8] = {};
    // A dword of any size but 4 is refused, on both sides of the right one. The lines after this
    // add an unknown type number, a negative size, and a null pointer with a size above zero.
    for (s32 size : {0, 3, 5, 8})
        EXPECT_FALSE(store.writeValue(playerKey, "count", os::ERVT_DWORD, bytes, size)) << size;
    EXPECT_FALSE(store.writeValue(playerKey, "count", static_cast<os::ERegistryValueType>(3), bytes, 4));
    EXPECT_FALSE(store.writeValue(playerKey, "count", os::ERVT_STRING, bytes, -1));
    EXPECT_FALSE(store.writeValue(playerKey, "count", os::ERVT_STRING, nullptr, 2));
    EXPECT_EQ(read(playerKey, "count"), *data) << "a refused write keeps the old value";

    // A later string write replaces the dword, type and all.
    ASSERT_TRUE(write(playerKey, "count", "12"));
    EXPECT_EQ(read(playerKey, "count", &type), "12");
    EXPECT_EQ(type, os::ERVT_STRING);
}

TEST_F(RegistryStore, NamesIgnoreAsciiCaseAndKeepTheirFirstSpelling)
{
    ASSERT_TRUE(write(playerKey, "HighScore", "1"));
    // Key and name both differ only in case from the write before, so this replaces the same value
    // in the same file.
    ASSERT_TRUE(write("software\\TAMVERO\\quindleboxapp", "HIGHSCORE", "2"));
    EXPECT_EQ(read(playerKey, "highscore"), "2");
    // 0xC9 and 0xE9 are different names: only 'A' to 'Z' fold.
    ASSERT_TRUE(write(playerKey, "\xC9", "upper"));
    EXPECT_EQ(read(playerKey, "\xE9"), std::nullopt);

    // Reading through the store would find the value under either spelling. Only the parsed file
    // tells which one was kept: the first name stays, with the second write's data.
    const auto bytes = test::fileBytes(folder / "software.tamvero.quindleboxapp.key");
    std::vector<os::SRegistryValue> values;
    ASSERT_TRUE(os::parseRegistryKeyFile(bytes.data(), bytes.size(), values));
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].name, "HighScore");
    EXPECT_EQ(values[0].data, "2");
}

TEST_F(RegistryStore, MissingAndDamagedKeys)
{
    EXPECT_EQ(read(playerKey, "x"), std::nullopt) << "no folder yet";
    ASSERT_TRUE(write(playerKey, "x", "1"));
    EXPECT_EQ(read("Software\\Other", "x"), std::nullopt);

    const fs::path file = folder / "software.tamvero.quindleboxapp.key";
    auto bytes = test::fileBytes(file);
    // One byte less makes the last declared length run past the end of the file, which the parser
    // refuses as a whole.
    bytes.pop_back();
    test::writeBytes(file, bytes);
    {
        test::RecordingLogger logger;
        EXPECT_EQ(read(playerKey, "x"), std::nullopt);
        ASSERT_EQ(logger.lines.size(), 1u);
        EXPECT_NE(logger.lines[0].find("damaged"), std::string::npos) << logger.lines[0];
    }
    {
        // A damaged key cannot be kept; a write starts it afresh and says so.
        test::RecordingLogger logger;
        ASSERT_TRUE(write(playerKey, "y", "2"));
        EXPECT_EQ(logger.lines.size(), 1u);
        EXPECT_EQ(read(playerKey, "y"), "2");
        // The old value went with the damaged content and was not salvaged into the new file.
        EXPECT_EQ(read(playerKey, "x"), std::nullopt);
    }
    {
        // What cannot even be read as a file is never replaced.
        fs::create_directories(folder / "software.other.key");
        test::RecordingLogger logger;
        EXPECT_FALSE(write("Software\\Other", "x", "1"));
        EXPECT_EQ(logger.lines.size(), 1u);
        EXPECT_TRUE(fs::is_directory(folder / "software.other.key"));
    }
}

// A child process writes with the hook set to stop at `stage`; it is killed
// there, as by a crash or a power cut at that moment.
void killWriterAt(const fs::path& folder, os::CFileRegistryStore::EWriteStage stage, const std::string& newValue)
{
    // The hook is a lambda without captures, so it gets the pipe and the stage through statics.
    // They are set after the fork and so change in the child alone; the parent's copies and its
    // hook stay as they were.
    static int toParent = -1;
    static os::CFileRegistryStore::EWriteStage stopAt;
    int reached[2];
    ASSERT_EQ(pipe(reached), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(reached[0]);
        toParent = reached[1];
        stopAt = stage;
        os::CFileRegistryStore::setWriteHookForTesting([](os::CFileRegistryStore::EWriteStage at) {
            if (at != stopAt)
                return;
            // The byte tells the parent that the stage is reached. The child then sleeps for good,
            // so the files stay in exactly this state until the kill.
            const char byte = 1;
            (void)!::write(toParent, &byte, 1);
            for (;;)
                pause();
        });
        os::CFileRegistryStore store(folder.string());
        store.writeValue(playerKey, "score", os::ERVT_STRING, newValue.data(), static_cast<s32>(newValue.size()));
        // Reached only if the stage never came. _exit leaves out the exit handlers and stream
        // buffers inherited from the test process, and it closes the pipe, which the parent sees
        // as end of file.
        _exit(0);
    }
    // The parent's own copy of the write end must go first. While it stays open, the read below
    // would never see end of file and would hang if the child exited early.
    close(reached[1]);
    char byte = 0;
    const ssize_t got = ::read(reached[0], &byte, 1);
    close(reached[0]);
    // SIGKILL cannot be caught, so the writer gets no chance to tidy up. The child is not yet
    // waited for, so its process id cannot have been given to another process.
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(got, 1) << "the writer never reached the stage";
    ASSERT_TRUE(WIFSIGNALED(status));
}

TEST_F(RegistryStore, KilledWriterLeavesTheOldContentWhole)
{
    // The two values differ in both letter and length, so any mix of old and new content would
    // compare unequal.
    const std::string oldValue(3000, 'o');
    const std::string newValue(5000, 'n');
    ASSERT_TRUE(write(playerKey, "score", oldValue));
    ASSERT_TRUE(write(playerKey, "other", "kept"));
    // Both stages lie before the rename that puts the new file in place, so a reader must still
    // find the complete old one.
    for (auto stage : {os::CFileRegistryStore::EWS_TEMPORARY_HALF_WRITTEN, os::CFileRegistryStore::EWS_BEFORE_RENAME}) {
        killWriterAt(folder, stage, newValue);
        EXPECT_EQ(read(playerKey, "score"), oldValue) << stage;
        EXPECT_EQ(read(playerKey, "other"), "kept") << stage;
    }
    // The leftovers of the killed writers do not get in the way.
    ASSERT_TRUE(write(playerKey, "score", newValue));
    EXPECT_EQ(read(playerKey, "score"), newValue);
    EXPECT_EQ(read(playerKey, "other"), "kept");
}

TEST_F(RegistryStore, WritersOfSeveralProcessesLoseNothing)
{
    // All 4 * 25 = 100 values go into the same key file. A write has to carry over what the other
    // processes have just added, or names go missing in the last loop.
    constexpr int writers = 4;
    constexpr int valuesEach = 25;
    pid_t children[writers];
    for (int w = 0; w < writers; ++w) {
        children[w] = fork();
        ASSERT_GE(children[w], 0);
        if (children[w] == 0) {
            os::CFileRegistryStore store(folder.string());
            bool ok = true;
            for (int i = 0; i < valuesEach; ++i) {
                const std::string name = "w" + std::to_string(w) + "." + std::to_string(i);
                // The write stands before `&& ok`, so a failed one does not stop the later ones
                // from being tried.
                ok = store.writeValue(playerKey, name.c_str(), os::ERVT_STRING, name.data(),
                                      static_cast<s32>(name.size())) && ok;
            }
            // An expectation failing in the child would not reach the parent's results, so the
            // exit code carries the outcome. Leaving here also keeps the child from going on to
            // fork children of its own.
            _exit(ok ? 0 : 1);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        // Every child is waited for before the values are read, since a read during the writing
        // could miss some.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int w = 0; w < writers; ++w) {
        for (int i = 0; i < valuesEach; ++i) {
            const std::string name = "w" + std::to_string(w) + "." + std::to_string(i);
            EXPECT_EQ(read(playerKey, name.c_str()), name);
        }
    }
}

TEST(RegistryUserFolder, FollowsTheBaseDirectoryRules)
{
    const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
    const char* savedHome = std::getenv("HOME");
    // The text is copied because setenv may invalidate what getenv returned. The pointers are used
    // later only to tell unset from empty.
    const std::string config = savedConfig ? savedConfig : "";
    const std::string home = savedHome ? savedHome : "";
    // Only an absolute XDG_CONFIG_HOME counts, and a slash at its end is not doubled. Unset, empty
    // and relative values all fall back to .config under HOME.
    const struct {
        const char* config;
        const char* home;
        const char* folder;
    } cases[] = {
        {"/cfg", "/home/u", "/cfg/quindlebox/registry"},
        {"/cfg/", "/home/u", "/cfg/quindlebox/registry"},
        {nullptr, "/home/u", "/home/u/.config/quindlebox/registry"},
        {"", "/home/u", "/home/u/.config/quindlebox/registry"},
        {"relative", "/home/u", "/home/u/.config/quindlebox/registry"},
    };
    for (const auto& c : cases) {
        c.config ? setenv("XDG_CONFIG_HOME", c.config, 1) : unsetenv("XDG_CONFIG_HOME");
        setenv("HOME", c.home, 1);
        EXPECT_EQ(os::CFileRegistryStore::userStoreFolder(), c.folder) << (c.config ? c.config : "(unset)");
    }
    savedConfig ? setenv("XDG_CONFIG_HOME", config.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
    savedHome ? setenv("HOME", home.c_str(), 1) : unsetenv("HOME");
}

TEST(RegistryStoreSelection, ReplacementServesUntilRemoved)
{
    os::CFileRegistryStore replacement((test::scratchFolder() / "store").string());
    EXPECT_EQ(os::setRegistryStore(&replacement), nullptr);
    EXPECT_EQ(&os::registryStore(), &replacement);
    // Setting a store returns the one it replaces. The replacement is a local, so it must be taken
    // out before this test returns.
    EXPECT_EQ(os::setRegistryStore(nullptr), &replacement);
    EXPECT_NE(&os::registryStore(), &replacement);
}

} // namespace
