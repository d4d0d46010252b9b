// The process's rasteriser: fontconfig turns a family name and style into a
// font file, FreeType scales and renders its glyphs with 8-bit coverage.
// Bold and italic that the matched file does not carry are synthesised, as
// GDI does.

#include "platform/fonts/ulxFontBackends.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <cstdlib>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>

namespace ulx {
namespace gdi {

namespace {

// The character height of a default (0) request.
constexpr s32 defaultCharacterHeight = 16;

// Face names are ANSI text; fontconfig wants UTF-8.
std::string latin1ToUtf8(const char* text)
{
    // Each byte from 0x80 up becomes two: 0xE9 turns into 0xC3 0xA9.
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (*p < 0x80) {
            out += static_cast<char>(*p);
        } else {
            out += static_cast<char>(0xC0 | (*p >> 6));
            out += static_cast<char>(0x80 | (*p & 0x3F));
        }
    }
    return out;
}

// The outcome of one font lookup. It is cached even when nothing was found, so found has to be
// tested before file is used.
struct SMatch
{
    std::string file;
    int index = 0;
    bool found = false;
};

// Owns its FT_Face and releases it on destruction. FreeType keeps one glyph slot per face, which
// each load overwrites, so advance and render must read what they need before the next load.
class CFreeTypeFace : public IGlyphFace
{
public:
    CFreeTypeFace(FT_Face face, bool embolden, bool oblique) : Face(face), Embolden(embolden), Oblique(oblique)
    {
        // FreeType metrics are in 1/64 pixel. Adding 63 before the shift rounds up so that no row
        // is cut off: 12.25 pixels is 784, and (784 + 63) >> 6 is 13. The descender is negative
        // below the baseline, hence the minus sign.
        Ascent = static_cast<s32>((Face->size->metrics.ascender + 63) >> 6);
        Descent = static_cast<s32>((-Face->size->metrics.descender + 63) >> 6);
        if (Descent < 0)
            Descent = 0;
    }
    ~CFreeTypeFace() override { FT_Done_Face(Face); }

    s32 ascent() const override { return Ascent; }
    s32 descent() const override { return Descent; }

    s32 advance(wchar character) override
    {
        // Measuring loads and perhaps emboldens the outline, so each width is kept per character.
        // A failed load is cached too, as width 0.
        const auto cached = Advances.find(character);
        if (cached != Advances.end())
            return cached->second;
        s32 width = 0;
        // Rounds to the nearest pixel: 7.5 pixels is 480, and (480 + 32) >> 6 is 8. Emboldening
        // can widen the advance, which is why the width is taken after load has applied it.
        if (load(character))
            width = static_cast<s32>((Face->glyph->advance.x + 32) >> 6);
        Advances[character] = width;
        return width;
    }

    bool render(wchar character, SGlyphImage& out) override
    {
        // Emptied first, because callers may pass the same image again and must not see the
        // previous glyph after a failure.
        out.width = 0;
        out.rows = 0;
        out.coverage.clear();
        if (!load(character) || FT_Render_Glyph(Face->glyph, FT_RENDER_MODE_NORMAL) != 0)
            return false;
        const FT_Bitmap& bitmap = Face->glyph->bitmap;
        out.left = Face->glyph->bitmap_left;
        out.top = Face->glyph->bitmap_top;
        // A space has no bitmap yet renders successfully; its image stays empty.
        if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.width == 0 || bitmap.rows == 0)
            return true;
        out.width = static_cast<s32>(bitmap.width);
        out.rows = static_cast<s32>(bitmap.rows);
        out.coverage.resize(static_cast<size_t>(bitmap.width) * bitmap.rows);
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            // Rows in the bitmap are pitch bytes apart, which can exceed the width because of
            // padding, so they are copied one by one into a tightly packed buffer.
            const unsigned char* source = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
            for (unsigned column = 0; column < bitmap.width; ++column)
                out.coverage[static_cast<size_t>(row) * bitmap.width + column] = source[column];
        }
        return true;
    }

private:
    bool load(wchar character)
    {
        // A character the font lacks yields index 0, the font's missing-glyph shape, so it is
        // still measured and drawn instead of failing.
        const FT_UInt glyph = FT_Get_Char_Index(Face, character);
        // Embedded bitmaps are refused because the synthetic styles and smooth rendering work on
        // outlines.
        if (FT_Load_Glyph(Face, glyph, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0)
            return false;
        if (Embolden)
            FT_GlyphSlot_Embolden(Face->glyph);
        if (Oblique)
            FT_GlyphSlot_Oblique(Face->glyph);
        return true;
    }

    FT_Face Face;
    bool Embolden;
    bool Oblique;
    s32 Ascent = 0;
    s32 Descent = 0;
    std::unordered_map<wchar, s32> Advances;
};

// Opens faces from one FreeType library and remembers font lookups by family, weight and slant.
// The library is started by the first openFace, and faces must be deleted before this object,
// since FT_Done_FreeType destroys any still open.
class CFreeTypeRasterizer : public IGlyphRasterizer
{
public:
    ~CFreeTypeRasterizer() override
    {
        if (Library)
            FT_Done_FreeType(Library);
    }

    IGlyphFace* openFace(const char* family, s32 height, bool bold, bool italic) override
    {
        if (!Library && FT_Init_FreeType(&Library) != 0) {
            Library = nullptr;
            return nullptr;
        }
        // The reference stays valid while later lookups add entries, because std::map never moves
        // its nodes.
        const SMatch& match = matchOf(family ? family : "", bold, italic);
        if (!match.found)
            return nullptr;
        FT_Face face = nullptr;
        if (FT_New_Face(Library, match.file.c_str(), match.index, &face) != 0)
            return nullptr;
        // Until CFreeTypeFace takes ownership, each failing path has to release the face itself.
        if (!FT_IS_SCALABLE(face) || !sizeFace(face, height)) {
            FT_Done_Face(face);
            return nullptr;
        }
        const bool hasBold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
        const bool hasItalic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
        // Synthesis applies to what was asked for and the file lacks: a bold request matched to a
        // bold file is left alone, or it would be thickened twice.
        return new CFreeTypeFace(face, bold && !hasBold, italic && !hasItalic);
    }

private:
    static bool sizeFace(FT_Face face, s32 height)
    {
        // With the resolutions left at zero, the height is read as 1/64 pixels: 20 becomes a cell
        // of 1280, -13 a character height of 832, and 0 one of 1024.
        FT_Size_RequestRec request{};
        if (height > 0) {
            // GDI's positive height is the cell: ascent plus descent.
            request.type = FT_SIZE_REQUEST_TYPE_CELL;
            request.height = static_cast<FT_Long>(height) * 64;
        } else {
            request.type = FT_SIZE_REQUEST_TYPE_NOMINAL;
            // Widened before negation, since the smallest s32 has no positive counterpart in 32
            // bits.
            request.height = static_cast<FT_Long>(height < 0 ? -static_cast<s64>(height) : defaultCharacterHeight) * 64;
        }
        return FT_Request_Size(face, &request) == 0;
    }

    const SMatch& matchOf(const std::string& family, bool bold, bool italic)
    {
        const auto key = std::make_tuple(family, bold, italic);
        const auto cached = Matches.find(key);
        if (cached != Matches.end())
            return cached->second;
        // The entry is inserted before the lookup, so each early return below leaves a cached "not
        // found" that is not retried.
        SMatch& match = Matches[key];
        if (!FcInit())
            return match;
        if (!FontconfigReleasedAtExit) {
            // Its configuration is freed only by FcFini.
            std::atexit([] { FcFini(); });
            FontconfigReleasedAtExit = true;
        }
        FcPattern* pattern = FcPatternCreate();
        if (!pattern)
            return match;
        const std::string utf8 = latin1ToUtf8(family.c_str());
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(utf8.c_str()));
        FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        // Both substitutions must come before FcFontMatch: the first applies the configured
        // aliases, the second fills in properties the pattern left open.
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        if (FcPattern* found = FcFontMatch(nullptr, pattern, &result)) {
            FcChar8* file = nullptr;
            int index = 0;
            if (FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch && file) {
                // The string belongs to the found pattern, so it is copied before that pattern is
                // destroyed.
                match.file = reinterpret_cast<const char*>(file);
                if (FcPatternGetInteger(found, FC_INDEX, 0, &index) == FcResultMatch)
                    match.index = index;
                match.found = true;
            }
            FcPatternDestroy(found);
        }
        FcPatternDestroy(pattern);
        return match;
    }

    FT_Library Library = nullptr;
    bool FontconfigReleasedAtExit = false;
    std::map<std::tuple<std::string, bool, bool>, SMatch> Matches;
};

IGlyphRasterizer* installedRasterizer = nullptr;

} // namespace

IGlyphRasterizer& glyphRasterizer()
{
    if (installedRasterizer)
        return *installedRasterizer;
    // Kept for the process's life: fonts made from it may be released late.
    static auto* freeType = new CFreeTypeRasterizer();
    return *freeType;
}

IGlyphRasterizer* setGlyphRasterizer(IGlyphRasterizer* rasterizer)
{
    // Fonts already created keep the faces they hold; the new rasteriser serves later openFace
    // calls.
    IGlyphRasterizer* previous = installedRasterizer;
    installedRasterizer = rasterizer;
    return previous;
}

} // namespace gdi
} // namespace ulx
