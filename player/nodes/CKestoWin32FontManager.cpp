/*
 * Serves GUI fonts by description and renders a Windows font when the environment has none under
 * that name. getFont turns the description into a lower-cased key, asks the environment, and on a
 * miss parses the text and calls createFont. That measures characters on the screen's device
 * context, lays them out in cells, draws them with marker pixels into a bitmap and has saveBitmap
 * write a BMP file, which the environment loads back. The final rename to the key lets the next
 * getFont succeed at its first lookup. A failing step ends in null, and SRendering frees the GDI
 * objects made so far.
 */
#include "player/nodes/CKestoWin32FontManager.h"

#include "foundation/core/parseFloat.h"
#include "gui/IGUIEnvironment.h"
#include "player/KestoNumbers.h"
#include "platform/fonts/ulxGdiFonts.h"
#include "video/ITexture.h"
#include "video/IVideoDriver.h"

#include <limits>
#include <string>
#include <vector>

using namespace ulx;
using namespace ulx::gdi;

namespace {

constexpr wchar firstCharacter = 32;
constexpr wchar lastCharacter = 1511;
constexpr s32 sheetWidth = 1024;
constexpr s32 sheetLimit = 1024;
constexpr u32 tempPathSize = 260;
constexpr COLORREF upperLeftMarker = RGB(255, 255, 0);
constexpr COLORREF lowerRightMarker = RGB(255, 0, 0);
constexpr COLORREF background = RGB(0, 0, 0);

const core::stringc& blanks()
{
    static const core::stringc set(" \t\r\n");
    return set;
}

// The length is tested first, so compare never reads past the end of a text shorter than the
// prefix.
bool startsWithPrefix(const core::stringc& text)
{
    const u32 n = static_cast<u32>(std::char_traits<char>::length(kestoFontPrefix));
    return text.length() >= n && std::char_traits<char>::compare(text.c_str(), kestoFontPrefix, n) == 0;
}

bool equalsFolded(const core::stringc& text, const char* word)
{
    return text.equalsIgnoringAsciiCase(core::stringc(word));
}

// One laid-out character. The width already includes an extra column, while the height leaves out
// the marker row below, so a cell covers x to x + width - 1 and y to y + height.
struct SGlyph
{
    wchar character;
    s32 width;
    s32 height;
    s32 x;
    s32 y;
};

// Low byte first, the byte order of BMP files, whatever the order of the machine.
void put16(std::vector<u8>& out, u32 v)
{
    out.push_back(static_cast<u8>(v));
    out.push_back(static_cast<u8>(v >> 8));
}

void put32(std::vector<u8>& out, u32 v)
{
    for (u32 i = 0; i < 4; ++i)
        out.push_back(static_cast<u8>(v >> (8 * i)));
}

// Rounds a colour depth up to the next one listed here, so 15 becomes 16 and 2 becomes 4; above 24
// it is always 32.
u32 normalisedBits(u32 bits)
{
    if (bits <= 1)
        return 1;
    if (bits <= 4)
        return 4;
    if (bits <= 8)
        return 8;
    if (bits <= 16)
        return 16;
    if (bits <= 24)
        return 24;
    return 32;
}

// -MulDiv(size, dpi, 72), the character height of GDI's point sizes; held
// to the int range where the negation would leave it.
s32 characterHeight(s32 size, s32 dpi)
{
    // 10 points at 96 dpi give MulDiv 13 and so -13. The negative sign makes GDI match the
    // character height instead of the cell height. The negation runs in 64 bits because the lowest
    // int has no positive counterpart.
    const s64 height = -static_cast<s64>(MulDiv(size, dpi, 72));
    return height > std::numeric_limits<s32>::max() ? std::numeric_limits<s32>::max() : static_cast<s32>(height);
}

// The objects of one rendering, released in reverse whatever step fails.
struct SRendering
{
    HDC screen = nullptr;
    HDC memory = nullptr;
    HFONT font = nullptr;
    HBITMAP bitmap = nullptr;
    HBRUSH brush = nullptr;
    HPEN pen = nullptr;
    HGDIOBJ oldScreenFont = nullptr;
    HGDIOBJ oldBitmap = nullptr;
    HGDIOBJ oldBrush = nullptr;
    HGDIOBJ oldPen = nullptr;
    HGDIOBJ oldFont = nullptr;

    // GDI does not delete an object while a device context has it selected. The old objects
    // therefore go back first, then the contexts go, and the created objects come last. A handle
    // still null marks a step that was not reached and is skipped.
    ~SRendering()
    {
        if (memory) {
            if (oldFont)
                SelectObject(memory, oldFont);
            if (oldPen)
                SelectObject(memory, oldPen);
            if (oldBrush)
                SelectObject(memory, oldBrush);
            if (oldBitmap)
                SelectObject(memory, oldBitmap);
            DeleteDC(memory);
        }
        if (screen) {
            if (oldScreenFont)
                SelectObject(screen, oldScreenFont);
            ReleaseDC(nullptr, screen);
        }
        for (HGDIOBJ object : {font, brush, pen, bitmap})
            if (object)
                DeleteObject(object);
    }
};

} // namespace

core::stringc fontDescriptionToAttribute(const core::stringc& description)
{
    core::stringc text(description);
    // Trimmed before the prefix test, so a prefix behind leading blanks is still found. Blanks
    // directly after the prefix stay.
    text.trim(blanks());
    if (startsWithPrefix(text))
        text = text.substring(static_cast<u32>(std::char_traits<char>::length(kestoFontPrefix)),
                              static_cast<s32>(text.length()));
    return text;
}

core::stringc fontAttributeToDescription(const core::stringc& attribute)
{
    core::stringc text(kestoFontPrefix);
    text += attribute;
    text.trim(blanks());
    return text;
}

// "#fnt_10;Default;Arial;Normal;Normal;False" gives size 10, second "Default", face "Arial" and
// three false flags. The words are compared without regard to case, and any word other than the
// expected one reads as false.
bool parseFontDescription(const core::stringc& description, SKestoFontDescription& out)
{
    const core::stringc text = fontDescriptionToAttribute(description);
    u32 start = 0;
    // Cuts the text from start up to the next ";" and moves start behind it. Without a further ";"
    // both field and start stay as they are.
    const auto nextField = [&](core::stringc& field) {
        const s32 end = text.findText(";", start);
        if (end < 0)
            return false;
        field = text.substring(start, end - static_cast<s32>(start));
        field.trim(blanks());
        start = static_cast<u32>(end) + 1;
        return true;
    };
    core::stringc field;
    if (!nextField(field))
        return false;
    f32 size = 0;
    core::parseFloat(field.c_str(), size);
    out.size = truncateToIntSaturated(size);
    if (!nextField(out.second) || !nextField(out.face))
        return false;
    if (!nextField(field))
        return false;
    out.italic = equalsFolded(field, "italic");
    if (!nextField(field))
        return false;
    out.bold = equalsFolded(field, "bold");
    // The last field is all that remains, further ";" included, so "true;x" does not count as
    // true.
    field = text.substring(start, static_cast<s32>(text.length()) - static_cast<s32>(start));
    field.trim(blanks());
    out.last = equalsFolded(field, "true");
    return true;
}

core::stringc fontFileFace(const core::stringc& face)
{
    core::stringc safe(face);
    // Works byte by byte: a multi-byte character becomes several '_', and the length never
    // changes.
    for (u32 i = 0; i < safe.length(); ++i) {
        const char c = safe[i];
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
                          c == '-' || c == '_';
        if (!kept)
            safe[i] = '_';
    }
    return safe;
}

CKestoWin32FontManager::CKestoWin32FontManager(video::IVideoDriver* driver, gui::IGUIEnvironment* environment)
    : Driver(driver), Environment(environment)
{
    // The references keep both objects alive as long as the manager; the destructor gives them
    // back.
    if (Driver)
        Driver->addReference();
    if (Environment)
        Environment->addReference();
}

CKestoWin32FontManager::~CKestoWin32FontManager()
{
    if (Environment)
        Environment->releaseReference();
    if (Driver)
        Driver->releaseReference();
}

gui::IGUIFont* CKestoWin32FontManager::getFont(const core::stringc& description)
{
    if (!Environment)
        return nullptr;
    // The prefix stays in the key, so the stored form and the attribute form of one description
    // are two separate names.
    core::stringc name(description);
    name.trim(blanks());
    name.toLowerAscii();
    if (gui::IGUIFont* known = Environment->font(name.c_str(), false))
        return known;
    SKestoFontDescription parsed;
    // Parsed from the description as given, not from the lower-cased key, so the face keeps its
    // spelling.
    if (!parseFontDescription(description, parsed))
        return nullptr;
    return createFont(parsed.size, parsed.face, parsed.bold, parsed.italic, name);
}

gui::IGUIFont* CKestoWin32FontManager::createFont(s32 size, const core::stringc& face, bool bold, bool italic,
                                                  const core::stringc& fontName)
{
    if (!Environment)
        return nullptr;
    SRendering r;
    r.screen = GetDC(nullptr);
    if (!r.screen)
        return nullptr;
    // The screen's vertical resolution turns points into pixels, so the same size gives a taller
    // sheet font at a higher dpi setting.
    const s32 height = characterHeight(size, GetDeviceCaps(r.screen, LOGPIXELSY));
    r.font = CreateFontA(height, 0, 0, 0, bold ? FW_BOLD : FW_DONTCARE, italic ? 1 : 0, 0, 0, 0, 0, 0, 0, 0,
                         face.c_str());
    if (!r.font)
        return nullptr;
    r.oldScreenFont = SelectObject(r.screen, r.font);

    // Rows of cells w + 1 wide and h + 1 apart on a sheet 1024 wide; the
    // layout ends where the sheet does.
    std::vector<SGlyph> glyphs;
    glyphs.reserve(lastCharacter - firstCharacter + 1);
    // Positions are summed in 64 bits, so a huge extent cannot overflow before it is compared with
    // the sheet.
    s64 x = 0;
    s64 y = 0;
    s64 lastBottom = 0;
    // Each way out is a break, never a skip, so the sheet holds an unbroken run of codes from 32
    // up, possibly ending before 1511.
    for (wchar c = firstCharacter; c <= lastCharacter; ++c) {
        SIZE extent;
        if (!GetTextExtentPoint32W(r.screen, &c, 1, &extent))
            break;
        const s64 cellWidth = static_cast<s64>(extent.cx) + 1;
        const s64 cellHeight = extent.cy;
        // A cell wider than the sheet fits no row.
        if (cellWidth > sheetWidth || cellHeight < 0)
            break;
        // With cells 16 high, rows start at y 0, 17, 34 and so on. The row at 1003 ends at 1020
        // and fits; the next would end at 1037 and stops the layout.
        if (x + cellWidth > sheetWidth) {
            y += cellHeight + 1;
            x = 0;
        }
        if (y + cellHeight + 1 > sheetLimit)
            break;
        glyphs.push_back({c, static_cast<s32>(cellWidth), static_cast<s32>(cellHeight), static_cast<s32>(x),
                          static_cast<s32>(y)});
        lastBottom = y + cellHeight + 1;
        x += cellWidth;
    }
    // Not even the first glyph fits: no font.
    if (glyphs.empty())
        return nullptr;
    // The smallest power of two that holds the last row: a bottom of 300 gives 512, one of 1020
    // gives 1024. As no row passes sheetLimit, 1024 is the maximum.
    s32 sheetHeight = 1;
    while (sheetHeight < lastBottom)
        sheetHeight *= 2;

    // Made compatible with the screen, not with the memory context: a new memory context holds a
    // monochrome bitmap, and a bitmap matching that would lose the marker colours.
    r.bitmap = CreateCompatibleBitmap(r.screen, sheetWidth, sheetHeight);
    r.memory = CreateCompatibleDC(r.screen);
    LOGBRUSH black;
    black.lbStyle = BS_SOLID;
    black.lbColor = background;
    r.brush = CreateBrushIndirect(&black);
    r.pen = CreatePen(PS_NULL, 0, 0);
    if (!r.bitmap || !r.memory || !r.brush || !r.pen)
        return nullptr;
    r.oldBitmap = SelectObject(r.memory, r.bitmap);
    r.oldBrush = SelectObject(r.memory, r.brush);
    r.oldPen = SelectObject(r.memory, r.pen);
    r.oldFont = SelectObject(r.memory, r.font);
    // Each old object must be known, as the destructor puts it back before deleting ours.
    if (!r.oldBitmap || !r.oldBrush || !r.oldPen || !r.oldFont)
        return nullptr;
    SetTextColor(r.memory, RGB(255, 255, 255));
    Rectangle(r.memory, 0, 0, sheetWidth, sheetHeight);
    // In transparent mode TextOut adds only the white strokes and does not paint a background box
    // over neighbouring cells.
    SetBkMode(r.memory, TRANSPARENT);

    for (const SGlyph& g : glyphs)
        TextOutW(r.memory, g.x, g.y, &g.character, 1);
    // Markers come after all the text, so no overhanging stroke can cover them. A cell 9 wide and
    // 16 high at 0,0 is marked at 0,0 and 8,16; the next cell starts at x 9 and the next row at y
    // 17.
    for (const SGlyph& g : glyphs) {
        SetPixel(r.memory, g.x, g.y, upperLeftMarker);
        SetPixel(r.memory, g.x + g.width - 1, g.y + g.height, lowerRightMarker);
    }
    // The key pixels: the two marker colours and the background.
    SetPixel(r.memory, 0, 0, upperLeftMarker);
    SetPixel(r.memory, 1, 0, lowerRightMarker);
    SetPixel(r.memory, 2, 0, background);

    char folder[tempPathSize];
    const u32 folderLength = GetTempPathA(tempPathSize, folder);
    // GetTempPathA returns 0 on failure and the needed size when the buffer is too small, so both
    // ends are tested. The path it gives ends with a backslash, and the name can follow directly.
    if (folderLength == 0 || folderLength >= tempPathSize)
        return nullptr;
    // The face reaches the name only in its reduced form, so it names a
    // file of the folder and nothing else.
    core::stringc fileName(folder);
    fileName += "quindlebox_";
    fileName += fontFileFace(face);
    fileName += "_";
    fileName.appendInt(size);
    // Weight comes before style: regular Arial at 10 points ends up as
    // "quindlebox_Arial_10_f_f.bmp".
    fileName += bold ? "_t" : "_f";
    fileName += italic ? "_t" : "_f";
    fileName += ".bmp";

    if (!saveBitmap(r.bitmap, r.memory, fileName.c_str()))
        return nullptr;
    gui::IGUIFont* font = Environment->font(fileName.c_str(), true);
    if (!font)
        return nullptr;
    // Without this the font would stay known by its file name, and each getFont would render it
    // again.
    Environment->renameResource(fileName.c_str(), fontName.c_str());
    if (Driver) {
        // The environment loads the file under its lower-cased name, and so
        // names the texture.
        video::ITexture* texture = Driver->findTextureByName(fileName.c_str());
        if (!texture) {
            core::stringc lowered(fileName);
            lowered.toLowerAscii();
            texture = Driver->findTextureByName(lowered.c_str());
        }
        // A texture found under neither spelling is no failure; the font is returned all the same.
        if (texture)
            Driver->setTextureName(texture, fontName.c_str());
    }
    return font;
}

// Reads the pixels through GetDIBits and writes file header, info header, colour table and pixels
// in that order. It also refuses to work without a driver, so createFont then returns null.
bool CKestoWin32FontManager::saveBitmap(SGdiObject* bitmap, SGdiContext* context, const char* fileName)
{
    if (!Driver || !bitmap || !context || !fileName)
        return false;
    BITMAP record;
    if (GetObjectA(bitmap, static_cast<s32>(sizeof record), &record) == 0 || record.bmWidth <= 0 ||
        record.bmHeight <= 0)
        return false;
    const u32 bits = normalisedBits(static_cast<u32>(record.bmPlanes) * record.bmBitsPixel);
    const u32 colours = bits < 24 ? (1u << bits) : 0u;
    // Sizes are in 64 bits because the file's size field holds only 32. A sheet of 1024 by 512 at
    // 32 bits gives 512 * 32 * 128 = 2097152 bytes, equal to 512 rows of 4096, and a file of
    // 2097206. A buffer smaller than the rows is refused, since GetDIBits would write past it.
    const u64 imageSize = static_cast<u64>(record.bmHeight) * bits * ((static_cast<u64>(record.bmWidth) + 7) / 8);
    const u64 rowBytes = (static_cast<u64>(record.bmWidth) * bits / 8 + 3) & ~static_cast<u64>(3);
    const u64 fileSize = 14 + 40 + 4ull * colours + imageSize;
    if (fileSize > std::numeric_limits<u32>::max() || rowBytes * static_cast<u64>(record.bmHeight) > imageSize)
        return false;

    // Zero-filled, so header fields not set below go into the file as 0.
    std::vector<u8> info(sizeof(BITMAPINFO) + 4u * colours, 0);
    auto* header = reinterpret_cast<BITMAPINFO*>(info.data());
    header->bmiHeader.biSize = 40;
    header->bmiHeader.biWidth = record.bmWidth;
    // A positive height asks for the bottom row first, the usual row order of a BMP file.
    header->bmiHeader.biHeight = record.bmHeight;
    header->bmiHeader.biPlanes = record.bmPlanes;
    header->bmiHeader.biBitCount = record.bmBitsPixel;
    header->bmiHeader.biCompression = BI_RGB;
    header->bmiHeader.biSizeImage = static_cast<u32>(imageSize);
    header->bmiHeader.biClrUsed = colours;
    std::vector<u8> pixels(static_cast<size_t>(imageSize));
    // The result is the number of rows copied; fewer than the full height counts as failure.
    if (GetDIBits(context, bitmap, 0, static_cast<u32>(record.bmHeight), pixels.data(), header, DIB_RGB_COLORS) !=
        record.bmHeight)
        return false;

    // Built only after GetDIBits, which may fill the colour table behind the header. The first 14
    // bytes are 2 + 4 + 2 + 2 + 4, and the pixel offset is 54 when there is no table.
    std::vector<u8> head;
    head.reserve(54 + 4u * colours);
    head.push_back('B');
    head.push_back('M');
    put32(head, static_cast<u32>(fileSize));
    put16(head, 0);
    put16(head, 0);
    put32(head, 14 + 40 + 4 * colours);
    const BITMAPINFOHEADER& h = header->bmiHeader;
    put32(head, h.biSize);
    put32(head, static_cast<u32>(h.biWidth));
    put32(head, static_cast<u32>(h.biHeight));
    put16(head, h.biPlanes);
    put16(head, h.biBitCount);
    put32(head, h.biCompression);
    put32(head, h.biSizeImage);
    put32(head, static_cast<u32>(h.biXPelsPerMeter));
    put32(head, static_cast<u32>(h.biYPelsPerMeter));
    put32(head, h.biClrUsed);
    put32(head, h.biClrImportant);
    const u8* table = reinterpret_cast<const u8*>(header->bmiColors);
    head.insert(head.end(), table, table + 4u * colours);

    // Opened without sharing; a file left by an earlier rendering of the same name is replaced.
    HANDLE file = CreateFileA(fileName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    u32 written = 0;
    // A short write counts as failure even when the call itself succeeds.
    bool ok = WriteFile(file, head.data(), static_cast<u32>(head.size()), &written, nullptr) != 0 &&
              written == head.size();
    ok = ok && WriteFile(file, pixels.data(), static_cast<u32>(pixels.size()), &written, nullptr) != 0 &&
         written == pixels.size();
    // CloseHandle stands first in the expression, so the handle is closed after a failed write
    // too. The incomplete file then stays on disk.
    ok = CloseHandle(file) != 0 && ok;
    return ok;
}
