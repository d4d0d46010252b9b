#pragma once
// Stand-in for the GDI calls the font manager makes to render a Windows
// font into a bitmap sheet: the screen context (96 pixels per inch), fonts
// by face name, one-character text extents, compatible memory contexts and
// 32-bit bitmaps that start black, solid brushes and the null pen, filled
// rectangles, text output with grey anti-aliased edges, single pixels, the
// bitmap's description and its rows bottom-up, and the temporary-folder and
// file calls that write the sheet out.
//
// Glyphs come from a rasteriser (FreeType over fontconfig unless a test
// installs another, such as the box glyphs of ulxBoxGlyphs.h); files go to
// a file sink (a private folder of the process unless a test installs
// another, such as the memory sink of ulxFontFiles.h). Handles are checked:
// a call with a handle this layer did not make, or has deleted, fails.
// Main thread only.

#include "foundation/core/ulxTypes.h"

#include <cstdint>

namespace ulx {
namespace gdi {

struct SGdiObject;
struct SGdiContext;
struct SGdiFile;

using HDC = SGdiContext*;
using HGDIOBJ = SGdiObject*;
using HFONT = SGdiObject*;
using HBITMAP = SGdiObject*;
using HBRUSH = SGdiObject*;
using HPEN = SGdiObject*;
using HANDLE = SGdiFile*;
using COLORREF = u32;

constexpr COLORREF RGB(u8 r, u8 g, u8 b)
{
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;

// GetDeviceCaps
constexpr s32 BITSPIXEL = 12;
constexpr s32 PLANES = 14;
constexpr s32 LOGPIXELSX = 88;
constexpr s32 LOGPIXELSY = 90;

// Weights; 0 is the default weight, regular.
constexpr s32 FW_DONTCARE = 0;
constexpr s32 FW_NORMAL = 400;
constexpr s32 FW_BOLD = 700;

// SetBkMode
constexpr s32 TRANSPARENT = 1;
constexpr s32 OPAQUE = 2;

// Pens and brushes
constexpr s32 PS_SOLID = 0;
constexpr s32 PS_NULL = 5;
constexpr u32 BS_SOLID = 0;

// GetDIBits
constexpr u32 DIB_RGB_COLORS = 0;
constexpr u32 BI_RGB = 0;

// CreateFileA
constexpr u32 GENERIC_READ = 0x80000000u;
constexpr u32 GENERIC_WRITE = 0x40000000u;
constexpr u32 CREATE_ALWAYS = 2;
constexpr u32 FILE_ATTRIBUTE_NORMAL = 0x80;
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

// The largest font height, in either sign, that CreateFontA takes: a
// taller one could not put a single glyph on a 1024-pixel sheet, so it is
// refused before anything is rasterised.
constexpr s32 LARGEST_FONT_HEIGHT = 1023;

struct SIZE
{
    s32 cx = 0;
    s32 cy = 0;
};

struct LOGBRUSH
{
    u32 lbStyle = BS_SOLID;
    COLORREF lbColor = 0;
    std::uintptr_t lbHatch = 0;
};

struct BITMAP
{
    s32 bmType = 0;
    s32 bmWidth = 0;
    s32 bmHeight = 0;
    s32 bmWidthBytes = 0;
    u16 bmPlanes = 0;
    u16 bmBitsPixel = 0;
    void* bmBits = nullptr;
};

struct BITMAPINFOHEADER
{
    u32 biSize = 40;
    s32 biWidth = 0;
    // Positive: rows bottom-up; negative: top-down.
    s32 biHeight = 0;
    u16 biPlanes = 1;
    u16 biBitCount = 0;
    u32 biCompression = BI_RGB;
    u32 biSizeImage = 0;
    s32 biXPelsPerMeter = 0;
    s32 biYPelsPerMeter = 0;
    u32 biClrUsed = 0;
    u32 biClrImportant = 0;
};

struct RGBQUAD
{
    u8 rgbBlue = 0;
    u8 rgbGreen = 0;
    u8 rgbRed = 0;
    u8 rgbReserved = 0;
};

struct BITMAPINFO
{
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

// a × b / c rounded to the nearest integer, halves away from zero; -1
// when c is 0 or the result does not fit an int.
s32 MulDiv(s32 a, s32 b, s32 c);

// The screen's context for a null window (any other window fails). It
// draws nothing; it measures and makes compatible contexts and bitmaps.
HDC GetDC(void* window);
s32 ReleaseDC(void* window, HDC dc);
// LOGPIXELSX and LOGPIXELSY 96, BITSPIXEL 32, PLANES 1; 0 otherwise.
s32 GetDeviceCaps(HDC dc, s32 index);

// A negative height is the character height in pixels, a positive one the
// cell height (ascent plus descent), 0 a default height. Weight 600 and
// above is bold. The face name is resolved by the rasteriser (fontconfig
// maps Tahoma and Arial to DejaVu Sans). Null when no face can be had or
// the height is beyond LARGEST_FONT_HEIGHT. Width, escapement, orientation,
// underline, strike-out, character set, precisions, quality and pitch are
// taken and not used.
HFONT CreateFontA(s32 height, s32 width, s32 escapement, s32 orientation, s32 weight, u32 italic, u32 underline,
                  u32 strikeOut, u32 charSet, u32 outputPrecision, u32 clipPrecision, u32 quality,
                  u32 pitchAndFamily, const char* faceName);
HDC CreateCompatibleDC(HDC dc);
// 32 bits per pixel, every pixel black. Null for a size below 1 or a
// bitmap larger than 16384 pixels in either direction.
HBITMAP CreateCompatibleBitmap(HDC dc, s32 width, s32 height);
// Solid brushes only.
HBRUSH CreateBrushIndirect(const LOGBRUSH* brush);
// PS_NULL, or PS_SOLID one pixel wide.
HPEN CreatePen(s32 style, s32 width, COLORREF colour);
// Selects the object into the context and answers the object of its kind
// that was selected before (a stock one at first); null on failure. A
// bitmap can be selected into one memory context at a time.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// Fails while the object is selected into a context.
s32 DeleteObject(HGDIOBJ object);
// Deselects what the context holds; its objects stay until deleted.
s32 DeleteDC(HDC dc);

COLORREF SetTextColor(HDC dc, COLORREF colour);
// The mode before, 0 on failure.
s32 SetBkMode(HDC dc, s32 mode);
COLORREF SetBkColor(HDC dc, COLORREF colour);

// The advance width of the text and the cell height of the selected font.
s32 GetTextExtentPoint32W(HDC dc, const wchar* text, s32 count, SIZE* size);
// The interior with the brush, the border with the pen: with the null pen
// the filled area ends one pixel before right and bottom.
s32 Rectangle(HDC dc, s32 left, s32 top, s32 right, s32 bottom);
// The text with the top-left corner of its first cell at (x, y), blended
// into the bitmap by each pixel's coverage; in OPAQUE mode the cells are
// filled with the background colour first.
s32 TextOutW(HDC dc, s32 x, s32 y, const wchar* text, s32 count);
// The colour set, CLR_INVALID outside the bitmap.
COLORREF SetPixel(HDC dc, s32 x, s32 y, COLORREF colour);
COLORREF GetPixel(HDC dc, s32 x, s32 y);

// A bitmap's BITMAP record (1 plane, 32 bits per pixel); the bytes written,
// 0 for any other object or a buffer smaller than the record.
s32 GetObjectA(HGDIOBJ object, s32 bufferSize, void* buffer);
// Rows start..start+lines-1 of the bitmap (counted from the bottom when the
// header's height is positive) as 24- or 32-bit BI_RGB pixels, each row
// padded to 4 bytes, the fourth byte of a 32-bit pixel 0. A null buffer
// fills in the header's image size. The rows copied; 0 on failure.
s32 GetDIBits(HDC dc, HBITMAP bitmap, u32 start, u32 lines, void* bits, BITMAPINFO* info, u32 usage);

// The file sink's folder, ending in '/'. The length written without its
// terminator; when the buffer is too small, the size it needs; 0 when
// there is no folder.
u32 GetTempPathA(u32 bufferSize, char* buffer);
// CREATE_ALWAYS only: creates or truncates a file, which the sink allows
// only directly inside its folder and never through a symbolic link.
// INVALID_HANDLE_VALUE on failure.
HANDLE CreateFileA(const char* fileName, u32 access, u32 shareMode, void* security, u32 creation, u32 flags,
                   void* templateFile);
s32 WriteFile(HANDLE file, const void* buffer, u32 bytes, u32* written, void* overlapped);
s32 CloseHandle(HANDLE file);

// Live contexts, objects and files, for tests that check everything was
// released.
u32 liveGdiHandleCount();

// The arguments of the last CreateFontA call that reached the rasteriser.
struct SCreateFontCall
{
    s32 height = 0;
    s32 weight = 0;
    u32 italic = 0;
    const char* faceName = nullptr; // valid until the next call
};
SCreateFontCall lastCreateFontCall();

} // namespace gdi
} // namespace ulx
