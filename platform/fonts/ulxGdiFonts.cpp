/*
 * Draws text and rectangles into memory bitmaps and passes file calls on to the font sink, behind
 * GDI-style handles. Creation functions enter a pointer in one shared set, and functions taking a
 * handle look it up there; stock objects stay outside the set and carry a flag instead. The usual
 * path is to create a context, bitmap and font, select them, draw, read the pixels back, then
 * deselect and delete. Selection counts tie objects to contexts, so an object cannot be deleted
 * while a context uses it. The set and the stock objects are shared without locking.
 */
#include "platform/fonts/ulxGdiFonts.h"

#include "platform/fonts/ulxFontBackends.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace ulx {
namespace gdi {

enum EObjectKind { KIND_FONT, KIND_BITMAP, KIND_BRUSH, KIND_PEN, KIND_COUNT };

// One type serves all four kinds, with kind telling which fields matter. A font owns its face, so
// deleting the font deletes the face.
struct SGdiObject
{
    explicit SGdiObject(EObjectKind k) : kind(k) {}
    EObjectKind kind;
    bool stock = false;
    // Contexts it is selected into.
    u32 selections = 0;
    // Font
    std::unique_ptr<IGlyphFace> face;
    // Bitmap: 0x00RRGGBB, rows from the top.
    s32 width = 0;
    s32 height = 0;
    std::vector<u32> pixels;
    // Brush, pen
    COLORREF colour = 0;
    bool nullPen = false;
};

// A context borrows the objects selected into it and never deletes them.
struct SGdiContext
{
    bool screen = false;
    // Null means the stock object of that kind, which selectedOf supplies.
    SGdiObject* selected[KIND_COUNT] = {};
    COLORREF textColour = 0;
    COLORREF backColour = RGB(255, 255, 255);
    s32 backMode = OPAQUE;
};

struct SGdiFile
{
    // The sink's own number for the file, meaningful to the sink that created it.
    s32 sinkFile = -1;
};

namespace {

constexpr s32 screenDpi = 96;
constexpr s32 largestBitmapSide = 16384;

// Holds contexts, objects and files alike. Membership is by address, so a handle must be erased
// before its memory is freed.
std::unordered_set<const void*>& liveHandles()
{
    static std::unordered_set<const void*> handles;
    return handles;
}

bool isLive(const void* handle)
{
    return handle && liveHandles().count(handle) != 0;
}

// Made on first use, shared by the contexts and never freed. The stock font has no face, so text
// calls fail until a real font is selected; the stock pen is black and the brush white.
SGdiObject* stockObject(EObjectKind kind)
{
    static SGdiObject* stock[KIND_COUNT] = {};
    if (!stock[kind]) {
        stock[kind] = new SGdiObject(kind);
        stock[kind]->stock = true;
        if (kind == KIND_BITMAP) {
            // A memory context starts on a 1 x 1 bitmap.
            stock[kind]->width = 1;
            stock[kind]->height = 1;
            stock[kind]->pixels.assign(1, 0);
        } else if (kind == KIND_BRUSH) {
            stock[kind]->colour = RGB(255, 255, 255);
        }
    }
    return stock[kind];
}

SGdiContext* liveContext(HDC dc)
{
    return isLive(dc) ? dc : nullptr;
}

SGdiObject* selectedOf(SGdiContext* dc, EObjectKind kind)
{
    return dc->selected[kind] ? dc->selected[kind] : stockObject(kind);
}

// The drawing target of a context: a memory context's bitmap.
SGdiObject* targetOf(SGdiContext* dc)
{
    // Null means there is nothing to draw on. Rectangle and TextOutW treat that as success, while
    // the pixel functions answer CLR_INVALID.
    if (dc->screen)
        return nullptr;
    SGdiObject* bitmap = selectedOf(dc, KIND_BITMAP);
    return bitmap->pixels.empty() ? nullptr : bitmap;
}

// COLORREF keeps red in the low byte and the bitmap keeps blue there, so the outer bytes trade
// places: 0x112233 becomes 0x332211. colourOf does the reverse.
u32 pixelOf(COLORREF colour)
{
    return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

COLORREF colourOf(u32 pixel)
{
    return RGB(static_cast<u8>(pixel >> 16), static_cast<u8>(pixel >> 8), static_cast<u8>(pixel));
}

// Right and bottom are exclusive. The bounds are 64-bit so that callers can add to or subtract
// from s32 coordinates without overflow before the clipping here; a reversed or outside area fills
// nothing.
void fill(SGdiObject* bitmap, s64 left, s64 top, s64 right, s64 bottom, u32 pixel)
{
    left = std::max<s64>(left, 0);
    top = std::max<s64>(top, 0);
    right = std::min<s64>(right, bitmap->width);
    bottom = std::min<s64>(bottom, bitmap->height);
    for (s64 y = top; y < bottom; ++y)
        for (s64 x = left; x < right; ++x)
            bitmap->pixels[static_cast<size_t>(y * bitmap->width + x)] = pixel;
}

// Mixes the three channels separately, with 127 added to round to nearest. Coverage 0 returns
// under and 255 returns over exactly; white under black at coverage 128 gives (255 * 127 + 127) /
// 255 = 127 per channel.
u32 blend(u32 under, u32 over, u32 coverage)
{
    u32 out = 0;
    for (u32 shift = 0; shift <= 16; shift += 8) {
        const u32 a = (under >> shift) & 0xFF;
        const u32 b = (over >> shift) & 0xFF;
        const u32 mixed = (a * (255 - coverage) + b * coverage + 127) / 255;
        out |= mixed << shift;
    }
    return out;
}

SCreateFontCall lastCall;
// Keeps the face name alive after CreateFontA returns, so the recorded call does not depend on the
// caller's string.
std::string lastFace;

} // namespace

// Computes a * b / c with a 64-bit product. For 11 * 96 / 72 the quotient is 14 with remainder 48,
// and twice 48 reaches 72, so the result is 15. A zero divisor or a result outside s32 gives -1,
// which callers cannot tell from a genuine -1.
s32 MulDiv(s32 a, s32 b, s32 c)
{
    if (c == 0)
        return -1;
    const s64 product = static_cast<s64>(a) * b;
    const s64 divisor = c;
    s64 quotient = product / divisor;
    const s64 remainder = product % divisor;
    // Halves go away from zero.
    if (remainder != 0 && 2 * (remainder < 0 ? -remainder : remainder) >= (divisor < 0 ? -divisor : divisor))
        quotient += ((product < 0) != (divisor < 0)) ? -1 : 1;
    if (quotient > std::numeric_limits<s32>::max() || quotient < std::numeric_limits<s32>::min())
        return -1;
    return static_cast<s32>(quotient);
}

HDC GetDC(void* window)
{
    // Just the screen, asked for with a null window, has a context here.
    if (window)
        return nullptr;
    auto* dc = new SGdiContext();
    dc->screen = true;
    liveHandles().insert(dc);
    return dc;
}

s32 ReleaseDC(void*, HDC dc)
{
    SGdiContext* context = liveContext(dc);
    // Memory contexts are refused; they end through DeleteDC.
    if (!context || !context->screen)
        return 0;
    return DeleteDC(dc);
}

s32 GetDeviceCaps(HDC dc, s32 index)
{
    if (!liveContext(dc))
        return 0;
    switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY:
        return screenDpi;
    case BITSPIXEL:
        return 32;
    case PLANES:
        return 1;
    default:
        return 0;
    }
}

HFONT CreateFontA(s32 height, s32, s32, s32, s32 weight, u32 italic, u32, u32, u32, u32, u32, u32, u32,
                  const char* faceName)
{
    if (height > LARGEST_FONT_HEIGHT || height < -LARGEST_FONT_HEIGHT)
        return nullptr;
    // Recorded before the face is opened, so a request that finds no face is still visible through
    // lastCreateFontCall; one with a height out of range is not.
    lastFace = faceName ? faceName : "";
    lastCall = SCreateFontCall{height, weight, italic, lastFace.c_str()};
    // Weight is reduced to a yes or no: 400 asks for a regular face, 600 and 700 for a bold one.
    IGlyphFace* face = glyphRasterizer().openFace(lastFace.c_str(), height, weight >= 600, italic != 0);
    if (!face)
        return nullptr;
    auto* font = new SGdiObject(KIND_FONT);
    font->face.reset(face);
    liveHandles().insert(font);
    return font;
}

SCreateFontCall lastCreateFontCall()
{
    return lastCall;
}

HDC CreateCompatibleDC(HDC dc)
{
    // A null context is accepted, a dead one is not. The new context draws on the stock 1 x 1
    // bitmap until another is selected.
    if (dc && !liveContext(dc))
        return nullptr;
    auto* made = new SGdiContext();
    liveHandles().insert(made);
    return made;
}

HBITMAP CreateCompatibleBitmap(HDC dc, s32 width, s32 height)
{
    // The limit on each side also bounds the allocation: 16384 x 16384 pixels of four bytes is 1
    // GiB.
    if (!liveContext(dc) || width < 1 || height < 1 || width > largestBitmapSide || height > largestBitmapSide)
        return nullptr;
    auto* bitmap = new SGdiObject(KIND_BITMAP);
    bitmap->width = width;
    bitmap->height = height;
    bitmap->pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    liveHandles().insert(bitmap);
    return bitmap;
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* brush)
{
    if (!brush || brush->lbStyle != BS_SOLID)
        return nullptr;
    auto* made = new SGdiObject(KIND_BRUSH);
    made->colour = brush->lbColor & 0xFFFFFF;
    liveHandles().insert(made);
    return made;
}

HPEN CreatePen(s32 style, s32 width, COLORREF colour)
{
    // A null pen may have any width because it draws nothing; a solid one must be at most one
    // pixel, the border width Rectangle draws.
    if (style != PS_NULL && (style != PS_SOLID || width > 1))
        return nullptr;
    auto* pen = new SGdiObject(KIND_PEN);
    pen->nullPen = style == PS_NULL;
    pen->colour = colour & 0xFFFFFF;
    liveHandles().insert(pen);
    return pen;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object)
{
    SGdiContext* context = liveContext(dc);
    if (!context || !object || (!object->stock && !isLive(object)))
        return nullptr;
    const EObjectKind kind = object->kind;
    // With nothing selected this is the stock object, so the caller always gets something it can
    // select back later.
    SGdiObject* previous = selectedOf(context, kind);
    // Selecting the same object again must leave the count alone and, for a bitmap, must not run
    // into the already-selected refusal below.
    if (previous == object)
        return previous;
    // A bitmap can be in one context at a time, and never in the screen's. This comes before the
    // counts change, so a refusal leaves the context as it was.
    if (kind == KIND_BITMAP && (context->screen || (!object->stock && object->selections > 0)))
        return nullptr;
    if (!previous->stock)
        --previous->selections;
    if (!object->stock)
        ++object->selections;
    context->selected[kind] = object;
    return previous;
}

s32 DeleteObject(HGDIOBJ object)
{
    // Stock objects are not in the live set, so deleting one is refused here as well.
    if (!isLive(object) || object->selections > 0)
        return 0;
    liveHandles().erase(object);
    delete object;
    return 1;
}

s32 DeleteDC(HDC dc)
{
    SGdiContext* context = liveContext(dc);
    if (!context)
        return 0;
    // Frees the selected objects for deletion but does not delete them; they remain the caller's.
    // Without this, their counts would never reach zero.
    for (SGdiObject* object : context->selected)
        if (object && !object->stock)
            --object->selections;
    liveHandles().erase(context);
    delete context;
    return 1;
}

COLORREF SetTextColor(HDC dc, COLORREF colour)
{
    SGdiContext* context = liveContext(dc);
    if (!context)
        return CLR_INVALID;
    const COLORREF previous = context->textColour;
    context->textColour = colour & 0xFFFFFF;
    return previous;
}

s32 SetBkMode(HDC dc, s32 mode)
{
    SGdiContext* context = liveContext(dc);
    if (!context || (mode != TRANSPARENT && mode != OPAQUE))
        return 0;
    const s32 previous = context->backMode;
    context->backMode = mode;
    return previous;
}

COLORREF SetBkColor(HDC dc, COLORREF colour)
{
    SGdiContext* context = liveContext(dc);
    if (!context)
        return CLR_INVALID;
    const COLORREF previous = context->backColour;
    context->backColour = colour & 0xFFFFFF;
    return previous;
}

s32 GetTextExtentPoint32W(HDC dc, const wchar* text, s32 count, SIZE* size)
{
    SGdiContext* context = liveContext(dc);
    if (!context || !size || count < 0 || (count > 0 && !text))
        return 0;
    SGdiObject* font = selectedOf(context, KIND_FONT);
    if (!font->face)
        return 0;
    s64 width = 0;
    // Advances are added up in 64 bits and capped at the largest s32. An empty text still reports
    // the full cell height.
    for (s32 i = 0; i < count; ++i)
        width += font->face->advance(text[i]);
    size->cx = static_cast<s32>(std::min<s64>(width, std::numeric_limits<s32>::max()));
    size->cy = font->face->ascent() + font->face->descent();
    return 1;
}

s32 Rectangle(HDC dc, s32 left, s32 top, s32 right, s32 bottom)
{
    SGdiContext* context = liveContext(dc);
    if (!context)
        return 0;
    SGdiObject* target = targetOf(context);
    if (!target)
        return 1;
    // Corners may come in any order; they are sorted so that the right and bottom edges are the
    // exclusive ones.
    if (right < left)
        std::swap(left, right);
    if (bottom < top)
        std::swap(top, bottom);
    SGdiObject* pen = selectedOf(context, KIND_PEN);
    const u32 brush = pixelOf(selectedOf(context, KIND_BRUSH)->colour);
    if (pen->nullPen) {
        // Without a border the area is one pixel shorter on the right and bottom: 0, 0, 10, 10
        // fills columns and rows 0 to 8.
        fill(target, left, top, static_cast<s64>(right) - 1, static_cast<s64>(bottom) - 1, brush);
        return 1;
    }
    const u32 border = pixelOf(pen->colour);
    // The whole area is painted in the border colour, then the inside is covered with the brush.
    // For 0, 0, 10, 10 the border lies on 0 and 9 and the brush fills 1 to 8.
    fill(target, left, top, right, bottom, border);
    fill(target, static_cast<s64>(left) + 1, static_cast<s64>(top) + 1, static_cast<s64>(right) - 1,
         static_cast<s64>(bottom) - 1, brush);
    return 1;
}

s32 TextOutW(HDC dc, s32 x, s32 y, const wchar* text, s32 count)
{
    SGdiContext* context = liveContext(dc);
    if (!context || count < 0 || (count > 0 && !text))
        return 0;
    SGdiObject* font = selectedOf(context, KIND_FONT);
    if (!font->face)
        return 0;
    SGdiObject* target = targetOf(context);
    if (!target)
        return 1;
    IGlyphFace& face = *font->face;
    // y is the top of the text cell. With y 10 and ascent 13 the baseline is 23, and a glyph whose
    // top is 13 starts at row 10.
    const s64 baseline = static_cast<s64>(y) + face.ascent();
    const u32 ink = pixelOf(context->textColour);
    s64 pen = x;
    SGlyphImage glyph;
    for (s32 i = 0; i < count; ++i) {
        const s32 advance = face.advance(text[i]);
        // The cell's background goes down before its glyph, so the glyph's soft edges blend with
        // the background colour.
        if (context->backMode == OPAQUE)
            fill(target, pen, y, pen + advance, baseline + face.descent(), pixelOf(context->backColour));
        // The coverage size is checked against the stated dimensions because the loops below index
        // by those dimensions. A character that fails to render is skipped but still moves the
        // pen.
        if (face.render(text[i], glyph) && glyph.width > 0 && glyph.rows > 0 &&
            glyph.coverage.size() >= static_cast<size_t>(glyph.width) * static_cast<size_t>(glyph.rows)) {
            const s64 originX = pen + glyph.left;
            const s64 originY = baseline - glyph.top;
            for (s32 row = 0; row < glyph.rows; ++row) {
                const s64 py = originY + row;
                // Clipping is per row and per pixel, so a glyph partly outside the bitmap is drawn
                // in part.
                if (py < 0 || py >= target->height)
                    continue;
                for (s32 column = 0; column < glyph.width; ++column) {
                    const s64 px = originX + column;
                    if (px < 0 || px >= target->width)
                        continue;
                    const u32 coverage = glyph.coverage[static_cast<size_t>(row) * glyph.width + column];
                    if (coverage == 0)
                        continue;
                    u32& pixel = target->pixels[static_cast<size_t>(py * target->width + px)];
                    pixel = blend(pixel, ink, coverage);
                }
            }
        }
        pen += advance;
    }
    return 1;
}

COLORREF SetPixel(HDC dc, s32 x, s32 y, COLORREF colour)
{
    SGdiContext* context = liveContext(dc);
    SGdiObject* target = context ? targetOf(context) : nullptr;
    // The bounds test comes before the index is formed; x and y are known to be non-negative when
    // they are converted.
    if (!target || x < 0 || y < 0 || x >= target->width || y >= target->height)
        return CLR_INVALID;
    target->pixels[static_cast<size_t>(y) * target->width + x] = pixelOf(colour);
    return colour & 0xFFFFFF;
}

COLORREF GetPixel(HDC dc, s32 x, s32 y)
{
    SGdiContext* context = liveContext(dc);
    SGdiObject* target = context ? targetOf(context) : nullptr;
    if (!target || x < 0 || y < 0 || x >= target->width || y >= target->height)
        return CLR_INVALID;
    return colourOf(target->pixels[static_cast<size_t>(y) * target->width + x]);
}

s32 GetObjectA(HGDIOBJ object, s32 bufferSize, void* buffer)
{
    // Answers for bitmaps alone, including the stock one, and needs room for the whole record.
    if ((!isLive(object) && !(object && object->stock)) || object->kind != KIND_BITMAP || !buffer ||
        bufferSize < static_cast<s32>(sizeof(BITMAP)))
        return 0;
    BITMAP record;
    record.bmType = 0;
    record.bmWidth = object->width;
    record.bmHeight = object->height;
    record.bmWidthBytes = object->width * 4;
    record.bmPlanes = 1;
    record.bmBitsPixel = 32;
    // The pixels are not exposed by address; GetDIBits copies them out.
    record.bmBits = nullptr;
    std::memcpy(buffer, &record, sizeof record);
    return static_cast<s32>(sizeof record);
}

// Works in two modes: with null bits it describes the image in the header, otherwise it copies
// scan lines. In both, the caller must set the bit depth and compression beforehand.
s32 GetDIBits(HDC dc, HBITMAP bitmap, u32 start, u32 lines, void* bits, BITMAPINFO* info, u32 usage)
{
    if (!liveContext(dc) || !isLive(bitmap) || bitmap->kind != KIND_BITMAP || !info || usage != DIB_RGB_COLORS)
        return 0;
    BITMAPINFOHEADER& header = info->bmiHeader;
    if (header.biCompression != BI_RGB || (header.biBitCount != 24 && header.biBitCount != 32))
        return 0;
    const u32 bytesPerPixel = header.biBitCount / 8u;
    // Rows are padded to a multiple of four bytes: width 5 at 24 bits is 15 bytes, and (15 + 3) &
    // ~3 gives 16.
    const u64 rowBytes = (static_cast<u64>(bitmap->width) * bytesPerPixel + 3) & ~static_cast<u64>(3);
    const u32 height = static_cast<u32>(bitmap->height);
    if (!bits) {
        header.biWidth = bitmap->width;
        // The positive height means bottom-up, so a copy made with this same header afterwards
        // comes out bottom-up.
        header.biHeight = bitmap->height;
        header.biPlanes = 1;
        header.biSizeImage = static_cast<u32>(rowBytes * height);
        return 1;
    }
    if (start >= height)
        return 0;
    // Limited to the lines that exist above start. The buffer needs rowBytes for each of them,
    // based on the bitmap's width and not the header's.
    const u32 copied = std::min(lines, height - start);
    const bool bottomUp = header.biHeight >= 0;
    auto* out = static_cast<u8*>(bits);
    for (u32 i = 0; i < copied; ++i) {
        // Row i of the buffer is scan line start + i.
        const u32 line = start + i;
        const u32 sourceRow = bottomUp ? height - 1 - line : line;
        u8* row = out + rowBytes * i;
        // Clears the padding and, at 32 bits, the fourth byte of each pixel, which the loop below
        // does not write.
        std::memset(row, 0, static_cast<size_t>(rowBytes));
        const u32* source = bitmap->pixels.data() + static_cast<size_t>(sourceRow) * bitmap->width;
        for (s32 x = 0; x < bitmap->width; ++x) {
            u8* p = row + static_cast<size_t>(x) * bytesPerPixel;
            // The bytes go out as blue, green, red.
            p[0] = static_cast<u8>(source[x]);
            p[1] = static_cast<u8>(source[x] >> 8);
            p[2] = static_cast<u8>(source[x] >> 16);
        }
    }
    return static_cast<s32>(copied);
}

u32 GetTempPathA(u32 bufferSize, char* buffer)
{
    const std::string folder = fontFileSink().folder();
    if (folder.empty() || folder.size() >= std::numeric_limits<u32>::max())
        return 0;
    const u32 length = static_cast<u32>(folder.size());
    // The result means two things: the length without the terminator on success, or the size
    // needed with it when the buffer is too small. "/memory/fonts/" has 14 characters, so a
    // 14-byte buffer gets 15 back and a 15-byte one gets 14.
    if (!buffer || bufferSize <= length)
        return length + 1;
    std::memcpy(buffer, folder.c_str(), length + 1);
    return length;
}

HANDLE CreateFileA(const char* fileName, u32 access, u32, void*, u32 creation, u32, void*)
{
    // Just creating or truncating for writing is supported. Failure is INVALID_HANDLE_VALUE, not
    // null as for the drawing objects.
    if (!fileName || creation != CREATE_ALWAYS || (access & GENERIC_WRITE) == 0)
        return INVALID_HANDLE_VALUE;
    const s32 made = fontFileSink().create(fileName);
    if (made < 0)
        return INVALID_HANDLE_VALUE;
    auto* file = new SGdiFile();
    file->sinkFile = made;
    liveHandles().insert(file);
    return file;
}

s32 WriteFile(HANDLE file, const void* buffer, u32 bytes, u32* written, void*)
{
    // Zeroed first, so a failed call reports 0 even if the sink took part of the data.
    if (written)
        *written = 0;
    if (!isLive(file) || (bytes > 0 && !buffer))
        return 0;
    // An empty write succeeds without reaching the sink.
    if (bytes > 0 && !fontFileSink().write(file->sinkFile, buffer, bytes))
        return 0;
    if (written)
        *written = bytes;
    return 1;
}

s32 CloseHandle(HANDLE file)
{
    if (!isLive(file))
        return 0;
    // Closed through the sink now in use, which must still be the one that created the file.
    fontFileSink().close(file->sinkFile);
    liveHandles().erase(file);
    delete file;
    return 1;
}

u32 liveGdiHandleCount()
{
    // Counts contexts, created objects and open files but not stock objects, so the number returns
    // to its earlier value once everything created since has been released.
    return static_cast<u32>(liveHandles().size());
}

} // namespace gdi
} // namespace ulx
