// The font manager over the box glyphs: descriptions, the sheet's layout,
// markers and BMP form in a memory sink, the environment calls, and, with
// the real private folder, where hostile face names put their files.

#include "player/nodes/CKestoWin32FontManager.h"

#include "platform/fonts/ulxBoxGlyphs.h"
#include "platform/fonts/ulxFontBackends.h"
#include "platform/fonts/ulxGdiFonts.h"
#include "support/FakeFontEnvironment.h"
#include "support/KestoNodeTestKit.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace ulx;

namespace {

// The length is compared first because the subtraction is unsigned: a tail longer than the text
// would wrap round to a huge offset.
bool endsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Box glyphs and a memory sink in use, a fake environment reading from it,
// and a driver (saveBitmap wants one).
class FontManagerOnBoxGlyphs : public ::testing::Test
{
protected:
    // Members are initialised in the order they are declared, so the glyphs and the sink exist
    // before the layer is pointed at them, and the handles are counted before the manager can
    // create one.
    FontManagerOnBoxGlyphs()
        : previousGlyphs(gdi::setGlyphRasterizer(&boxes)), previousFiles(gdi::setFontFileSink(&files)),
          handles(gdi::liveGdiHandleCount()), environment(new test::FakeFontEnvironment(false, &files)),
          manager(new CKestoWin32FontManager(world.driver, environment))
    {
    }
    // The manager goes first so that the handle count shows what it left behind. The earlier sink
    // and rasterizer are put back while this fixture's own are still alive, since members are
    // destroyed only after this body.
    ~FontManagerOnBoxGlyphs() override
    {
        manager->releaseReference();
        environment->releaseReference();
        EXPECT_EQ(gdi::liveGdiHandleCount(), handles) << "the manager left GDI objects";
        gdi::setFontFileSink(previousFiles);
        gdi::setGlyphRasterizer(previousGlyphs);
    }

    // The only file the sink holds.
    const std::vector<u8>& onlyFile(std::string* name = nullptr)
    {
        // A failed EXPECT does not stop the function, so an empty sink is handled separately
        // below. The static vector keeps the returned reference valid; otherwise it points into
        // the map and lasts only until that entry is erased.
        EXPECT_EQ(files.Files.size(), 1u);
        static const std::vector<u8> none;
        if (files.Files.empty())
            return none;
        if (name)
            *name = files.Files.begin()->first;
        return files.Files.begin()->second;
    }

    test::KestoNodeWorld world;
    gdi::CBoxGlyphRasterizer boxes;
    gdi::CMemoryFontFileSink files;
    gdi::IGlyphRasterizer* previousGlyphs;
    gdi::IFontFileSink* previousFiles;
    u32 handles;
    test::FakeFontEnvironment* environment;
    CKestoWin32FontManager* manager;
};

// A 32-bit bottom-up BMP's pixel (0x00RRGGBB) at (x, y) from the top.
u32 pixelAt(const std::vector<u8>& bmp, s32 x, s32 y)
{
    // BMP fields are little-endian. Each byte is widened to u32 before the shift, so a high top
    // byte does not run into the sign bit of an int.
    const auto le32 = [&](size_t at) {
        return static_cast<u32>(bmp[at]) | (static_cast<u32>(bmp[at + 1]) << 8) |
               (static_cast<u32>(bmp[at + 2]) << 16) | (static_cast<u32>(bmp[at + 3]) << 24);
    };
    const s32 width = static_cast<s32>(le32(18));
    const s32 height = static_cast<s32>(le32(22));
    // Rows are stored from the bottom up, so y is flipped. In a 1024 x 256 sheet, (0, 0) is in
    // stored row 255, at byte 54 + 255 * 1024 * 4 = 1044534. The mask drops the fourth byte.
    return le32(le32(10) + (static_cast<size_t>(height - 1 - y) * width + x) * 4) & 0xFFFFFF;
}

TEST(KestoFontDescriptions, TheTwoFormsAndTheirFields)
{
    // Surrounding white space and the "#fnt_" prefix go; a text without the prefix passes through
    // unchanged, as the next line shows.
    EXPECT_EQ(fontDescriptionToAttribute(" \t#fnt_10;Default;Arial;Normal;Normal;False\r\n"),
              "10;Default;Arial;Normal;Normal;False");
    EXPECT_EQ(fontDescriptionToAttribute("12;a;b;c;d;e"), "12;a;b;c;d;e");
    EXPECT_EQ(fontAttributeToDescription("12;a;b;c;d;e \n"), "#fnt_12;a;b;c;d;e");

    struct Case
    {
        const char* text;
        bool parsed;
        // The fraction is cut towards zero (10.9 gives 10, -7.5 gives -7), too large a number
        // stops at INT_MAX, and text that does not start as a number, even "+5", gives 0.
        s32 size;
        const char* face;
        // Fields four to six, compared without regard to case and trimmed. In the row with four
        // separators "Bold" has none after it, so bold stays false although the word is there.
        bool italic, bold, last;
    } cases[] = {
        {"12;Default;Tahoma;ITALIC;Bold;False", true, 12, "Tahoma", true, true, false},
        {"#fnt_10.9; x ;  Arial ;Normal;Normal;  TRUE ", true, 10, "Arial", false, false, true},
        {"-7.5;;Courier New;italic;normal;", true, -7, "Courier New", true, false, false},
        {"1e30;;a;b;c;d;e;f", true, INT_MAX, "a", false, false, false},
        {"abc;;a;b;c;d", true, 0, "a", false, false, false},
        {"+5;;a;b;c;d", true, 0, "a", false, false, false},
        // Four separators: no font, the fields reached are filled.
        {"12;Default;Tahoma;Italic;Bold", false, 12, "Tahoma", true, false, false},
        {"", false, 0, "", false, false, false},
    };
    for (const Case& c : cases) {
        // A new object for each row, so fields the parser does not reach are checked against their
        // defaults.
        SKestoFontDescription d;
        EXPECT_EQ(parseFontDescription(c.text, d), c.parsed) << c.text;
        EXPECT_EQ(d.size, c.size) << c.text;
        EXPECT_EQ(d.face, c.face) << c.text;
        EXPECT_EQ(d.italic, c.italic) << c.text;
        EXPECT_EQ(d.bold, c.bold) << c.text;
        EXPECT_EQ(d.last, c.last) << c.text;
    }
    // Each byte other than a letter, digit, space, hyphen or underscore becomes one underscore, so
    // neither a separator nor a dot gets into the file name.
    EXPECT_EQ(fontFileFace("../x"), "___x");
    EXPECT_EQ(fontFileFace("/etc/x"), "_etc_x");
    EXPECT_EQ(fontFileFace("Comic Sans-MS_2\xE9;*"), "Comic Sans-MS_2___");
}

TEST_F(FontManagerOnBoxGlyphs, DescriptionsDifferingOnlyInCaseShareOneFont)
{
    gui::IGUIFont* first = manager->getFont("#fnt_12;Default;Tahoma;Italic;Bold;False");
    ASSERT_NE(first, nullptr);
    const std::string lowered = "#fnt_12;default;tahoma;italic;bold;false";
    EXPECT_EQ(environment->fontNamed(lowered), first);
    // The environment first knows the font by the path of its sheet, and the manager then renames
    // it to the lowered description. That name is what later lookups find; the file name keeps the
    // face's own case.
    ASSERT_EQ(environment->Renames.size(), 1u);
    EXPECT_EQ(environment->Renames[0].to, lowered);
    EXPECT_TRUE(endsWith(environment->Renames[0].from, "quindlebox_Tahoma_12_t_t.bmp"));
    const size_t rendered = boxes.Requests.size();

    EXPECT_EQ(manager->getFont("  #FNT_12;DEFAULT;TAHOMA;ITALIC;BOLD;FALSE\n"), first);
    EXPECT_EQ(boxes.Requests.size(), rendered) << "found, not rendered again";
    EXPECT_EQ(environment->FontCalls.back().name, lowered);
    // The lookup asks the environment not to load, so a name it does not know is not tried as a
    // file.
    EXPECT_FALSE(environment->FontCalls.back().load);
}

TEST_F(FontManagerOnBoxGlyphs, WhatTheLayerIsAskedForAndTheFileName)
{
    struct Case
    {
        const char* description;
        // Points times 96 / 72, rounded and negated: 12 gives -16, and 10.9 is first cut to 10,
        // then 13.33 gives -13. A negative size comes out positive.
        s32 height;
        s32 weight;
        u32 italic;
        // The two letters are bold first and italic second, the reverse of their order in the
        // description: Verdana is italic but not bold and ends in f_t.
        const char* fileTail;
    } cases[] = {
        {"12;Default;Tahoma;ITALIC;Bold;False", -16, 700, 1, "/quindlebox_Tahoma_12_t_t.bmp"},
        {"#fnt_10.9;Default;Arial;Normal;Normal;False", -13, 0, 0, "/quindlebox_Arial_10_f_f.bmp"},
        {"-12;;Verdana;italic;x;", 16, 0, 1, "/quindlebox_Verdana_-12_f_t.bmp"},
    };
    for (const Case& c : cases) {
        // Emptied for each case, because onlyFile expects a single entry.
        files.Files.clear();
        ASSERT_NE(manager->getFont(c.description), nullptr) << c.description;
        const gdi::SCreateFontCall call = gdi::lastCreateFontCall();
        EXPECT_EQ(call.height, c.height) << c.description;
        EXPECT_EQ(call.weight, c.weight) << c.description;
        EXPECT_EQ(call.italic, c.italic) << c.description;
        std::string name;
        onlyFile(&name);
        // Searching backwards from position 0 can match only at the start, so this checks that the
        // name begins with the folder.
        EXPECT_EQ(name.rfind(files.FolderName, 0), 0u) << name;
        EXPECT_TRUE(endsWith(name, c.fileTail)) << name;
    }
}

TEST_F(FontManagerOnBoxGlyphs, DescriptionsThatGiveNoFont)
{
    // Fewer than five separators, and nothing rendered for it.
    EXPECT_EQ(manager->getFont("#fnt_12;Default;Tahoma;Italic;Bold"), nullptr);
    EXPECT_TRUE(boxes.Requests.empty());
    // 700 points: a 1167-pixel cell, so not even the blank fits the sheet;
    // 800 points: a height the layer refuses before opening a face.
    EXPECT_EQ(manager->getFont("700;;Arial;;;"), nullptr);
    // One request for the blank alone: the layout stops at the first cell that does not fit, and
    // no file is written.
    EXPECT_EQ(boxes.Requests.size(), 1u);
    EXPECT_EQ(manager->getFont("800;;Arial;;;"), nullptr);
    EXPECT_EQ(boxes.Requests.size(), 1u);
    EXPECT_TRUE(files.Files.empty());
    // A file that cannot be written.
    files.Refuse = true;
    EXPECT_EQ(manager->getFont("10;;Arial;;;"), nullptr);
    // None of the refusals above may leave a font registered in the environment.
    EXPECT_TRUE(environment->Fonts.empty());
    // No environment.
    CKestoWin32FontManager alone(world.driver, nullptr);
    EXPECT_EQ(alone.getFont("10;;Arial;;;"), nullptr);
}

TEST_F(FontManagerOnBoxGlyphs, AHugeSizeKeepsOnlyTheGlyphsThatFit)
{
    // 200 points: cells 135 x 334, seven to a row, three rows.
    test::FakeFont* font = static_cast<test::FakeFont*>(manager->getFont("200;;Arial;;;"));
    ASSERT_NE(font, nullptr);
    // Seven cells take 7 * 135 = 945 pixels and an eighth would pass 1024. Rows are 334 + 1 apart,
    // so three take 1005.
    EXPECT_EQ(font->Glyphs, 21u);
    const std::vector<u8>& bmp = onlyFile();
    EXPECT_EQ(pixelAt(bmp, 0, 0), 0xFFFF00u);
    // Glyph 21 is the seventh in the third row: x = 6 * 135 = 810, y = 2 * 335 = 670.
    EXPECT_EQ(pixelAt(bmp, 135 * 6, 670), 0xFFFF00u) << "the last glyph's upper-left marker";
    // Sizes past MulDiv's range make a 1-pixel cell, as GDI's would.
    EXPECT_NE(manager->getFont("3e9;;Arial;;;"), nullptr);
    // The size stops at INT_MAX, MulDiv answers -1 on overflow, and negating that gives 1.
    EXPECT_EQ(gdi::lastCreateFontCall().height, 1);
    EXPECT_NE(manager->getFont("-3e9;;Arial;;;"), nullptr);
}

TEST_F(FontManagerOnBoxGlyphs, TheSheetIsA32BitBmpWithTheHeaderOfThePart)
{
    // 10 points: 8 x 17 cells, 128 to a row, twelve rows: 216 pixels, so a
    // sheet of 256.
    ASSERT_NE(manager->getFont(kestoDefaultFontDescription), nullptr);
    const std::vector<u8>& bmp = onlyFile();
    // Little-endian values: the file size 0x00100036 is 54 header bytes plus 0x00100000 of pixels,
    // which is 1024 * 256 * 4. The positive height marks the rows as bottom-up.
    const std::vector<u8> header = {
        'B', 'M', 0x36, 0x00, 0x10, 0x00, 0, 0, 0, 0, 0x36, 0, 0, 0,         // file header
        40, 0, 0, 0, 0x00, 0x04, 0, 0, 0x00, 0x01, 0, 0, 1, 0, 32, 0,        // size, width, height, planes, bits
        0, 0, 0, 0, 0x00, 0x00, 0x10, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // the rest
    };
    ASSERT_EQ(bmp.size(), 54u + 1024u * 256u * 4u);
    EXPECT_TRUE(test::sameBytes(std::vector<u8>(bmp.begin(), bmp.begin() + 54), header));
}

TEST_F(FontManagerOnBoxGlyphs, TheMarkersFrameEveryGlyphAndTheKeyPixelsComeFirst)
{
    test::FakeFont* font = static_cast<test::FakeFont*>(manager->getFont(kestoDefaultFontDescription));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->Glyphs, 1480u);
    const std::vector<u8>& bmp = onlyFile();
    // The first three pixels give the colours of the upper-left marker, the lower-right marker and
    // the background. The first is also the blank's own marker, which is why only red is counted
    // once more than there are glyphs.
    EXPECT_EQ(pixelAt(bmp, 0, 0), 0xFFFF00u);
    EXPECT_EQ(pixelAt(bmp, 1, 0), 0xFF0000u);
    EXPECT_EQ(pixelAt(bmp, 2, 0), 0x000000u);
    u32 upper = 0;
    u32 lower = 0;
    for (s32 y = 0; y < 256; ++y)
        for (s32 x = 0; x < 1024; ++x) {
            upper += pixelAt(bmp, x, y) == 0xFFFF00u ? 1 : 0;
            lower += pixelAt(bmp, x, y) == 0xFF0000u ? 1 : 0;
        }
    EXPECT_EQ(upper, 1480u);
    EXPECT_EQ(lower, 1480u + 1u) << "one per glyph and the key pixel";
    // 'A' is glyph 33: cell at (264, 0), its box drawn in white inside.
    EXPECT_EQ(pixelAt(bmp, 264, 0), 0xFFFF00u);
    // The cell is 8 wide with its gap, so the marker is at 264 + 7, on row 17 just below the
    // 17-pixel glyph.
    EXPECT_EQ(pixelAt(bmp, 271, 17), 0xFF0000u);
    EXPECT_EQ(pixelAt(bmp, 264, 5), 0xFFFFFFu);
    // Two pixels in from the left edge the sheet is black again: the box is an outline and not a
    // filled block.
    EXPECT_EQ(pixelAt(bmp, 266, 5), 0x000000u);
    // The last glyph, 1511, sits 72nd in the twelfth row.
    EXPECT_EQ(pixelAt(bmp, 71 * 8, 11 * 18), 0xFFFF00u);
}

// ---- the real private folder --------------------------------------------------------

class FontManagerOnDisk : public ::testing::Test
{
protected:
    // The sink is built from the parent folder's path, so the parent has to stay declared before
    // it.
    FontManagerOnDisk()
        : parent(test::scratchFolder()), sink(parent.string()), previousGlyphs(gdi::setGlyphRasterizer(&boxes)),
          previousFiles(gdi::setFontFileSink(&sink)), environment(new test::FakeFontEnvironment(false)),
          manager(new CKestoWin32FontManager(world.driver, environment))
    {
    }
    // The layer's earlier sink and rasterizer return before the members they replaced are
    // destroyed.
    ~FontManagerOnDisk() override
    {
        manager->releaseReference();
        environment->releaseReference();
        gdi::setFontFileSink(previousFiles);
        gdi::setGlyphRasterizer(previousGlyphs);
    }

    // Sorted because a directory iterator gives no fixed order, and the result is compared with a
    // whole list.
    std::vector<std::string> entries(const std::filesystem::path& folder) const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    test::KestoNodeWorld world;
    std::filesystem::path parent;
    gdi::CBoxGlyphRasterizer boxes;
    gdi::CPrivateFolderFileSink sink;
    gdi::IGlyphRasterizer* previousGlyphs;
    gdi::IFontFileSink* previousFiles;
    test::FakeFontEnvironment* environment;
    CKestoWin32FontManager* manager;
};

TEST_F(FontManagerOnDisk, HostileFacesWriteOnlyInsideThePrivateFolder)
{
    for (const char* face : {"../x", "/etc/x", "a/b", ".."}) {
        // Two separators before the face and three after it make the five a description needs.
        const std::string description = std::string("8;;") + face + ";;;";
        EXPECT_NE(manager->getFont(description.c_str()), nullptr) << face;
        // The face went to the font lookup as it was.
        EXPECT_EQ(boxes.Requests.back().family, face);
    }
    const std::string folder = sink.folder();
    // An ASSERT, since the next line reads the first entry.
    ASSERT_EQ(entries(parent).size(), 1u) << "nothing but the private folder in the temporary folder";
    EXPECT_EQ(parent.string() + "/" + entries(parent)[0] + "/", folder);
    // Each face keeps a name of its own after the replacement: ".." becomes two underscores and
    // "../x" becomes three and an x, so the four sheets do not overwrite each other.
    EXPECT_EQ(entries(folder), (std::vector<std::string>{"quindlebox____8_f_f.bmp", "quindlebox____x_8_f_f.bmp",
                                                          "quindlebox__etc_x_8_f_f.bmp", "quindlebox_a_b_8_f_f.bmp"}));
}

TEST_F(FontManagerOnDisk, ALinkAtTheOldPredictablePathIsNeitherFollowedNorTouched)
{
    const std::filesystem::path target = parent / "target";
    // The stream is a temporary and closes at the end of the statement, so the four bytes are on
    // disk before the manager runs.
    std::ofstream(target) << "mine";
    // The name the default description's sheet gets, but placed directly in the parent and not in
    // the private folder.
    const std::filesystem::path planted = parent / "quindlebox_Arial_10_f_f.bmp";
    ASSERT_EQ(symlink(target.c_str(), planted.c_str()), 0);
    ASSERT_NE(manager->getFont(kestoDefaultFontDescription), nullptr);

    struct stat st;
    // lstat describes the link itself where stat would follow it, so this notices if the link was
    // replaced by a plain file.
    ASSERT_EQ(lstat(planted.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(std::filesystem::read_symlink(planted), target);
    EXPECT_EQ(std::filesystem::file_size(target), 4u);
    EXPECT_TRUE(std::filesystem::exists(sink.folder() + "quindlebox_Arial_10_f_f.bmp"));

    // Nor one planted inside the folder under the file's name.
    std::filesystem::remove(sink.folder() + "quindlebox_Arial_12_f_f.bmp");
    ASSERT_EQ(symlink(target.c_str(), (sink.folder() + "quindlebox_Arial_12_f_f.bmp").c_str()), 0);
    // The sink refuses a name already taken by a link, and the manager passes that on as no font.
    // The target's size then shows that nothing was written through it.
    EXPECT_EQ(manager->getFont("12;;Arial;;;"), nullptr);
    EXPECT_EQ(std::filesystem::file_size(target), 4u);
}

} // namespace
