/*
 * Tests a GDI-style layer that measures and draws text into bitmaps, and the file calls that go
 * with it. Drawing tests install a substitute glyph rasterizer and file tests a file sink; each
 * setting is shared by the whole layer, so the previous one is put back before its replacement
 * dies. Drawing follows one order: take the screen context, make a memory context and bitmap,
 * select the objects, draw, read pixels, select the old objects again, then delete. Skipping a
 * step at the end would leave handles alive, which the fixture counts.
 */
#include "platform/fonts/ulxGdiFonts.h"

#include "platform/fonts/ulxBoxGlyphs.h"
#include "platform/fonts/ulxFontBackends.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace ulx;
using namespace ulx::gdi;

namespace {

// The box glyphs in use for one test, and no handle left afterwards.
class BoxGlyphs : public ::testing::Test
{
protected:
    // The count is taken before the test makes anything, and compared with itself later rather
    // than with zero, so handles alive beforehand do not matter.
    BoxGlyphs() : before(liveGdiHandleCount()) { previous = setGlyphRasterizer(&boxes); }
    ~BoxGlyphs() override
    {
        // The layer holds a pointer to the member boxes, so it must be given the old rasterizer
        // before that member is destroyed.
        setGlyphRasterizer(previous);
        EXPECT_EQ(liveGdiHandleCount(), before) << "a context, object or file was left";
    }
    CBoxGlyphRasterizer boxes;
    IGlyphRasterizer* previous = nullptr;
    u32 before;
};

// 10 * 96 / 72 is 13.33 and gives 13, while 3 / 2 gives 2 and -3 / 2 gives -2. A zero divisor also
// answers -1. In the last case the product, -6442450944, does not fit 32 bits but the quotient is
// exactly INT_MIN, so only the result's range counts as overflow.
TEST(GdiMulDiv, RoundsHalvesAwayFromZeroAndAnswersMinusOneOnOverflow)
{
    struct Case
    {
        s32 a, b, c, expected;
    } cases[] = {
        {10, 96, 72, 13}, {12, 96, 72, 16}, {-10, 96, 72, -13}, {3, 1, 2, 2}, {-3, 1, 2, -2}, {1, 1, 3, 0},
        {5, 96, 0, -1}, {INT_MAX, 96, 72, -1}, {INT_MIN, 96, 72, -1}, {-1610612736, 4, 3, INT_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << " * " << c.b << " / " << c.c;
}

TEST_F(BoxGlyphs, TheScreenMeasuresOneCharacterByAdvanceAndCellHeight)
{
    HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 96);
    // Only the null window is given a context here; another window value gets null.
    EXPECT_EQ(GetDC(reinterpret_cast<void*>(1)), nullptr);

    // A negative height is the character height, and the cell adds to it: -13 gives 13 + 4 = 17. A
    // positive height is the cell itself, so 20 stays 20. Zero picks a default that measures the
    // same as 20. Bold widens the advance by one, from 7 to 8.
    struct Case
    {
        s32 height, weight;
        s32 advance, cell;
    } cases[] = {{-13, 0, 7, 13 + 4}, {-13, FW_BOLD, 8, 17}, {20, 0, 9, 20}, {0, 0, 9, 16 + 4}};
    for (const Case& c : cases) {
        HFONT font = CreateFontA(c.height, 0, 0, 0, c.weight, 1, 0, 0, 0, 0, 0, 0, 0, "Tahoma");
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(lastCreateFontCall().height, c.height);
        EXPECT_EQ(lastCreateFontCall().weight, c.weight);
        // The newest request belongs to the font just made, so it shows how weight and the italic
        // argument (the 1 after the weight) reach the rasterizer.
        EXPECT_EQ(boxes.Requests.back().bold, c.weight == FW_BOLD);
        EXPECT_TRUE(boxes.Requests.back().italic);
        HGDIOBJ old = SelectObject(screen, font);
        ASSERT_NE(old, nullptr);
        const wchar a = u'A';
        SIZE size;
        ASSERT_TRUE(GetTextExtentPoint32W(screen, &a, 1, &size));
        EXPECT_EQ(size.cx, c.advance) << c.height;
        EXPECT_EQ(size.cy, c.cell) << c.height;
        // The font has to leave the context first, because a selected object cannot be deleted.
        SelectObject(screen, old);
        EXPECT_TRUE(DeleteObject(font));
    }
    EXPECT_TRUE(ReleaseDC(nullptr, screen));
}

TEST_F(BoxGlyphs, HeightsASheetCannotHoldAreRefusedBeforeAnyFaceIsOpened)
{
    // INT_MIN has no positive counterpart in 32 bits, so a height check that simply negates it
    // would overflow.
    for (const s32 height : {1024, -1024, INT_MAX, INT_MIN}) {
        EXPECT_EQ(CreateFontA(height, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "Arial"), nullptr) << height;
    }
    EXPECT_TRUE(boxes.Requests.empty());
    // The limit itself is still accepted.
    HFONT largest = CreateFontA(-LARGEST_FONT_HEIGHT, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    EXPECT_NE(largest, nullptr);
    DeleteObject(largest);
}

TEST_F(BoxGlyphs, ASheetStartsBlackAndTakesRectanglesTextAndPixelsRowsComingBottomUp)
{
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP sheet = CreateCompatibleBitmap(screen, 16, 4);
    ASSERT_NE(sheet, nullptr);
    HGDIOBJ oldBitmap = SelectObject(memory, sheet);
    ASSERT_NE(oldBitmap, nullptr);
    // One bitmap in one context at a time.
    HDC other = CreateCompatibleDC(screen);
    // The sheet is still selected in the first context, so the second gets null and the first
    // keeps it.
    EXPECT_EQ(SelectObject(other, sheet), nullptr);
    DeleteDC(other);
    EXPECT_EQ(GetPixel(memory, 5, 2), RGB(0, 0, 0));

    // With the null pen the fill ends a pixel before right and bottom.
    LOGBRUSH blue;
    blue.lbColor = RGB(0, 0, 255);
    HBRUSH brush = CreateBrushIndirect(&blue);
    HPEN pen = CreatePen(PS_NULL, 0, 0);
    HGDIOBJ oldBrush = SelectObject(memory, brush);
    HGDIOBJ oldPen = SelectObject(memory, pen);
    // Right 4 and bottom 3 fill columns 0 to 2 and rows 0 to 1, so (2, 1) is blue while (3, 1) and
    // (1, 2) stay black.
    ASSERT_TRUE(Rectangle(memory, 0, 0, 4, 3));
    EXPECT_EQ(GetPixel(memory, 2, 1), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(memory, 3, 1), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(memory, 1, 2), RGB(0, 0, 0));

    // A box glyph (character height 3: advance 2, one column, three rows)
    // in white over the blue, top-left of its cell at (8, 0).
    HFONT font = CreateFontA(-3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "Any");
    HGDIOBJ oldFont = SelectObject(memory, font);
    SetTextColor(memory, RGB(255, 255, 255));
    // The call answers the mode it replaces, which shows that a new context starts opaque.
    EXPECT_EQ(SetBkMode(memory, TRANSPARENT), OPAQUE);
    const wchar x = u'x';
    ASSERT_TRUE(TextOutW(memory, 8, 0, &x, 1));
    for (s32 row = 0; row < 3; ++row)
        EXPECT_EQ(GetPixel(memory, 8, row), RGB(255, 255, 255)) << row;
    // The advance is two columns but the glyph inks only the first, and transparent mode leaves
    // the second as it was.
    EXPECT_EQ(GetPixel(memory, 9, 0), RGB(0, 0, 0));
    // (15, 3) is the last pixel of the 16 by 4 sheet; one column past either side is refused
    // instead of wrapping into another row.
    EXPECT_EQ(SetPixel(memory, 15, 3, RGB(255, 0, 0)), RGB(255, 0, 0));
    EXPECT_EQ(SetPixel(memory, 16, 0, RGB(255, 0, 0)), CLR_INVALID);
    EXPECT_EQ(SetPixel(memory, -1, 0, RGB(255, 0, 0)), CLR_INVALID);

    BITMAP record;
    // The answer is the number of bytes filled in; asking a brush for a bitmap record below yields
    // 0.
    ASSERT_EQ(GetObjectA(sheet, sizeof record, &record), static_cast<s32>(sizeof record));
    EXPECT_EQ(record.bmWidth, 16);
    EXPECT_EQ(record.bmHeight, 4);
    EXPECT_EQ(record.bmPlanes, 1);
    EXPECT_EQ(record.bmBitsPixel, 32);
    EXPECT_EQ(GetObjectA(brush, sizeof record, &record), 0);

    BITMAPINFO info{};
    info.bmiHeader.biWidth = 16;
    info.bmiHeader.biHeight = 4;
    info.bmiHeader.biBitCount = 32;
    // Four rows of 64 bytes. The filler is neither 0 nor 255, so a byte the copy skipped would
    // fail the checks, the unused fourth byte of the red pixel included.
    std::vector<u8> rows(16 * 4 * 4, 0xAA);
    ASSERT_EQ(GetDIBits(memory, sheet, 0, 4, rows.data(), &info, DIB_RGB_COLORS), 4);
    // Bottom-up: the first row is the sheet's last, whose last pixel is red.
    const u8* red = &rows[15 * 4];
    // Bytes run blue, green, red, unused, so pure red reads 0, 0, 255, 0.
    EXPECT_EQ(red[0], 0);
    EXPECT_EQ(red[1], 0);
    EXPECT_EQ(red[2], 255);
    EXPECT_EQ(red[3], 0);
    // The blue fill in the sheet's row 0 is the buffer's last row.
    EXPECT_EQ(rows[3 * 64 + 0], 255);
    EXPECT_EQ(rows[3 * 64 + 2], 0);

    // Selected objects cannot go; once deselected they can.
    EXPECT_FALSE(DeleteObject(sheet));
    SelectObject(memory, oldFont);
    SelectObject(memory, oldPen);
    SelectObject(memory, oldBrush);
    SelectObject(memory, oldBitmap);
    for (HGDIOBJ object : {font, pen, brush, sheet})
        EXPECT_TRUE(DeleteObject(object));
    // A deleted handle is refused rather than freed again, and the same holds for the context
    // below.
    EXPECT_FALSE(DeleteObject(sheet));
    EXPECT_TRUE(DeleteDC(memory));
    EXPECT_TRUE(ReleaseDC(nullptr, screen));
    EXPECT_FALSE(DeleteDC(memory));
}

// Coverage 128 out of 255, in white over a black sheet, gives 255 * 128 / 255 = 128 in each
// channel.
TEST_F(BoxGlyphs, AntiAliasedEdgesBlendTheTextColourByCoverage)
{
    class HalfCoverage : public IGlyphRasterizer
    {
    public:
        // A face whose every character is a single pixel in a cell one row high.
        class Face : public IGlyphFace
        {
        public:
            s32 ascent() const override { return 1; }
            s32 descent() const override { return 0; }
            s32 advance(wchar) override { return 1; }
            bool render(wchar, SGlyphImage& out) override
            {
                out = SGlyphImage{0, 1, 1, 1, {128}};
                return true;
            }
        };
        // Each call hands out a new face and keeps no pointer to it.
        IGlyphFace* openFace(const char*, s32, bool, bool) override { return new Face(); }
    } half;
    setGlyphRasterizer(&half);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP sheet = CreateCompatibleBitmap(screen, 2, 1);
    HFONT font = CreateFontA(-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "");
    HGDIOBJ oldBitmap = SelectObject(memory, sheet);
    HGDIOBJ oldFont = SelectObject(memory, font);
    SetTextColor(memory, RGB(255, 255, 255));
    SetBkMode(memory, TRANSPARENT);
    const wchar c = u'c';
    TextOutW(memory, 1, 0, &c, 1);
    EXPECT_EQ(GetPixel(memory, 1, 0), RGB(128, 128, 128));
    EXPECT_EQ(GetPixel(memory, 0, 0), RGB(0, 0, 0));
    SelectObject(memory, oldFont);
    SelectObject(memory, oldBitmap);
    DeleteObject(font);
    DeleteObject(sheet);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    // half is a local object, so the layer must let go of it before the test returns. The font
    // made through it is already deleted by then.
    setGlyphRasterizer(&boxes);
}

TEST_F(BoxGlyphs, HandlesTheLayerDidNotMakeAreRefused)
{
    // The address is real memory of another type, so the refusals below cannot depend on the
    // pointer being null or unreadable.
    SGdiContext* madeUp = reinterpret_cast<SGdiContext*>(&boxes);
    SIZE size;
    const wchar a = u'a';
    EXPECT_EQ(GetDeviceCaps(madeUp, LOGPIXELSY), 0);
    EXPECT_FALSE(GetTextExtentPoint32W(madeUp, &a, 1, &size));
    EXPECT_FALSE(TextOutW(madeUp, 0, 0, &a, 1));
    EXPECT_EQ(SetPixel(madeUp, 0, 0, 0), CLR_INVALID);
    EXPECT_FALSE(DeleteDC(madeUp));
    EXPECT_FALSE(DeleteObject(reinterpret_cast<SGdiObject*>(&boxes)));
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
    HDC screen = GetDC(nullptr);
    // The screen has no font until one is selected, and draws nothing.
    EXPECT_FALSE(GetTextExtentPoint32W(screen, &a, 1, &size));
    // An empty width and one of 16385 both lie outside what a bitmap may have.
    EXPECT_EQ(CreateCompatibleBitmap(screen, 0, 4), nullptr);
    EXPECT_EQ(CreateCompatibleBitmap(screen, 16385, 4), nullptr);
    ReleaseDC(nullptr, screen);
}

// ---- files ---------------------------------------------------------------------------

std::vector<std::string> entriesOf(const std::filesystem::path& folder)
{
    // Lists bare names of the direct entries only, in no particular order.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

TEST(GdiFiles, TheTemporaryPathIsAPrivateFolderMadeOnceInsideTheParent)
{
    const std::filesystem::path parent = test::scratchFolder();
    {
        // The inner block ends the sink's life, so the check after it sees what its destructor
        // left behind.
        CPrivateFolderFileSink sink(parent.string());
        IFontFileSink* previous = setFontFileSink(&sink);
        char buffer[260];
        const u32 length = GetTempPathA(sizeof buffer, buffer);
        ASSERT_GT(length, 0u);
        const std::string folder(buffer, length);
        EXPECT_EQ(folder.back(), '/');
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(folder.rfind(parent.string() + "/quindlebox-fonts-", 0), 0u) << folder;
        // Only the part after the parent is checked, since the parent's spelling is not the sink's
        // choice.
        for (const char c : folder.substr(parent.string().size()))
            EXPECT_FALSE(c >= 'A' && c <= 'Z') << folder;
        struct stat st;
        ASSERT_EQ(lstat(folder.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(GetTempPathA(sizeof buffer, buffer), length) << "made once";
        EXPECT_EQ(std::string(buffer, length), folder);
        // Four bytes cannot hold the path, so the answer counts the terminating null as well,
        // unlike the length returned on success.
        EXPECT_EQ(GetTempPathA(4, buffer), length + 1) << "the size it needs";
        setFontFileSink(previous);
    }
    EXPECT_TRUE(entriesOf(parent).empty()) << "the folder goes with its sink";
}

TEST(GdiFiles, FilesAreMadeOnlyByPlainNamesInsideTheFolderAndNeverThroughALink)
{
    const std::filesystem::path parent = test::scratchFolder();
    const std::filesystem::path outside = parent / "outside.bmp";
    std::ofstream(outside) << "keep";
    CPrivateFolderFileSink sink(parent.string());
    IFontFileSink* previous = setFontFileSink(&sink);
    const std::string folder = sink.folder();
    ASSERT_FALSE(folder.empty());

    // The mode creates or empties, so a wrongly accepted name that reached outside.bmp would wipe
    // its content.
    const auto create = [](const std::string& name) {
        return CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    // In turn: a file beside the folder, a climb out of it, a subfolder, the two dot names, an
    // empty name, and a sibling folder that merely shares the prefix.
    for (const std::string& refused :
         {outside.string(), folder + "../x.bmp", folder + "a/b.bmp", folder + "..", folder + ".", folder,
          parent.string() + "/quindlebox-fonts-zzzzzz/x.bmp"})
        EXPECT_EQ(create(refused), INVALID_HANDLE_VALUE) << refused;

    // A link planted under a file's name inside the folder is not followed.
    const std::string planted = folder + "planted.bmp";
    ASSERT_EQ(symlink(outside.c_str(), planted.c_str()), 0);
    EXPECT_EQ(create(planted), INVALID_HANDLE_VALUE);
    // Unchanged content shows that the target was not emptied before the call failed.
    std::ifstream kept(outside);
    std::string content;
    kept >> content;
    EXPECT_EQ(content, "keep");

    // The same call succeeds for a plain name, so the refusals above come from the names and not
    // from the arguments.
    HANDLE file = create(folder + "font.bmp");
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    u32 written = 0;
    EXPECT_TRUE(WriteFile(file, "BM", 2, &written, nullptr));
    EXPECT_EQ(written, 2u);
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_EQ(std::filesystem::file_size(folder + "font.bmp"), 2u);
    struct stat st;
    ASSERT_EQ(stat((folder + "font.bmp").c_str(), &st), 0);
    // Only the owner may read or write the file, matching the 0700 of its folder.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    setFontFileSink(previous);
}

TEST(GdiFiles, TheMemorySinkKeepsFilesByTheirNames)
{
    CMemoryFontFileSink sink;
    IFontFileSink* previous = setFontFileSink(&sink);
    char buffer[260];
    // The path comes from whichever sink is installed, here a name with no folder on disk behind
    // it.
    ASSERT_EQ(GetTempPathA(sizeof buffer, buffer), sink.FolderName.size());
    HANDLE file = CreateFileA("/memory/fonts/a.bmp", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // The written count is optional, so null is accepted for it.
    EXPECT_TRUE(WriteFile(file, "abc", 3, nullptr, nullptr));
    CloseHandle(file);
    // Content is kept under the full path given at creation, and is looked up after the handle is
    // closed.
    EXPECT_EQ(sink.Files["/memory/fonts/a.bmp"], (std::vector<u8>{'a', 'b', 'c'}));
    // With this set, creation fails as it would on a disk that refuses, and the caller sees the
    // invalid handle value, not null.
    sink.Refuse = true;
    EXPECT_EQ(CreateFileA("/memory/fonts/b.bmp", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
              INVALID_HANDLE_VALUE);
    setFontFileSink(previous);
}

} // namespace
