/*
 * Checks how names written the Windows way, with backslashes and any letter case, are matched to
 * files on a case-sensitive disk. The fixture builds a real folder tree for each test; resolution
 * is then compared as plain strings, and after that through opening, existence checks and UTF-16
 * conversion. The tree holds two names that differ only in case, so these tests need a file system
 * that keeps both.
 */
#include "platform/files/ulxWideFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

using namespace ulx;
namespace fs = std::filesystem;

namespace {

// A fresh folder holding a small tree as a Windows author would name it.
class WideFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The running test's name is part of the path, so tests do not share a tree, and whatever
        // an earlier run left is removed first.
        root = fs::path(ULX_BINARY_DIR) / "wide_files" /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(root);
        fs::create_directories(root / "Data" / "Textures");
        fs::create_directories(root / "Caf\xC3\xA9");
        write(root / "Data" / "Textures" / "Wall.PNG", "wall");
        write(root / "Data" / "readme.txt", "readme");
        write(root / "Caf\xC3\xA9" / "\xC3\x89t\xC3\xA9.txt", "ete");
        // This pair gives the resolver two candidates for one name, which the tie cases below rely
        // on.
        write(root / "Data" / "a.txt", "lower");
        write(root / "Data" / "A.txt", "upper");
    }

    static void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

    // Takes over f, which must not be null: reads to the end and closes it.
    static std::string read(std::FILE* f)
    {
        std::string s;
        char buf[64];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0)
            s.append(buf, n);
        std::fclose(f);
        return s;
    }

    // Joins as plain text, so backslashes, dots and doubled slashes reach the resolver as written.
    std::string at(const std::string& rel) const { return root.string() + "/" + rel; }

    fs::path root;
};

} // namespace

TEST_F(WideFiles, ResolvesWindowsNamesOneComponentAtATime)
{
    struct Case
    {
        const char* asked;
        const char* resolved;
    };
    const Case cases[] = {
        {"Data/Textures/Wall.PNG", "Data/Textures/Wall.PNG"},
        {"data\\textures\\wall.png", "Data/Textures/Wall.PNG"},
        {"DATA/TEXTURES/WALL.png", "Data/Textures/Wall.PNG"},
        {"./data/../DATA/README.TXT", "./Data/../Data/readme.txt"},
        {"data//readme.txt", "Data/readme.txt"},
        {"data/missing/x.TXT", "Data/missing/x.TXT"}, // the rest stays as written
        {"CAF\xC3\x89/\xC3\xA9T\xC3\x89.TXT", "Caf\xC3\xA9/\xC3\x89t\xC3\xA9.txt"},
        {"data/a.TXT", "Data/A.txt"}, // two candidates: the smaller name wins
        {"data/a.txt", "Data/a.txt"}, // an exact name is never replaced
        {"data\\", "Data/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(os::resolveHostPath(at(c.asked).c_str()), at(c.resolved)) << c.asked;
    EXPECT_EQ(os::resolveHostPath(""), "");
    EXPECT_EQ(os::resolveHostPath(nullptr), "");
}

TEST_F(WideFiles, OpensForReadingWritingAndUpdating)
{
    std::FILE* f = os::openWideFile(u"no such file", "rb");
    EXPECT_EQ(f, nullptr);

    const std::u16string wideReadme = u"/DATA\\Readme.TXT";
    // Each byte becomes one UTF-16 unit, which is right only while the root path is ASCII.
    const std::string r = root.string();
    std::u16string full(r.begin(), r.end());
    full += wideReadme;
    f = os::openWideFile(full.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read(f), "readme");

    // Writing over a name that exists in another case replaces that file
    // rather than making a second one.
    f = os::openUtf8File(at("data/README.TXT").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("new", f);
    std::fclose(f);
    EXPECT_FALSE(fs::exists(root / "Data" / "README.TXT"));
    f = os::openUtf8File(at("Data/readme.txt").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read(f), "new");

    // A new file goes into the folder as it exists.
    f = os::openUtf8File(at("DATA/textures/New.txt").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_TRUE(fs::exists(root / "Data" / "Textures" / "New.txt"));

    // Update mode keeps the content and starts at offset 0, so one byte turns "wall" into "Wall".
    f = os::openUtf8File(at("data/TEXTURES/wall.png").c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    std::fputs("W", f);
    std::fclose(f);
    f = os::openUtf8File(at("Data/Textures/Wall.PNG").c_str(), "rb");
    EXPECT_EQ(read(f), "Wall");

    EXPECT_EQ(os::openUtf8File(at("data/textures").c_str(), "rb"), nullptr); // a folder is no file
    EXPECT_EQ(os::openUtf8File(at("data/nothing.txt").c_str(), "rb"), nullptr);
    // Unlike "wb", update mode does not create a missing file.
    EXPECT_EQ(os::openUtf8File(at("data/nothing.txt").c_str(), "r+b"), nullptr);
    EXPECT_EQ(os::openUtf8File("", "rb"), nullptr);
    EXPECT_EQ(os::openWideFile(nullptr, "rb"), nullptr);
}

TEST_F(WideFiles, ExistsIgnoresCase)
{
    const std::string r = root.string();
    const std::u16string base(r.begin(), r.end());
    // Folders count as existing too, although they cannot be opened.
    EXPECT_TRUE(os::wideFileExists((base + u"/data/TEXTURES").c_str()));
    EXPECT_TRUE(os::wideFileExists((base + u"/caf\u00C9/\u00E9t\u00E9.txt").c_str()));
    EXPECT_FALSE(os::wideFileExists((base + u"/data/none").c_str()));
    EXPECT_FALSE(os::wideFileExists(u""));
}

TEST(WideNames, Utf16BecomesUtf8)
{
    // One, two, three and four UTF-8 bytes in turn; the last character arrives as a surrogate
    // pair.
    EXPECT_EQ(os::wideNameToUtf8(u"a\u00E9\u20AC\U0001F600"), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    // EF BF BD is U+FFFD, which replaces the lone surrogate while the text around it survives.
    EXPECT_EQ(os::wideNameToUtf8(u"x\xD800y"), "x\xEF\xBF\xBDy"); // an unpaired surrogate
    EXPECT_EQ(os::wideNameToUtf8(u"\xDC00"), "\xEF\xBF\xBD");
    EXPECT_EQ(os::wideNameToUtf8(nullptr), "");
}
