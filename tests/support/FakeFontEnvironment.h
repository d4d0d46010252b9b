/*
 * Lets font-loading code run without a renderer. A request passes through the name map, then the
 * sheet's bytes, then a marker count, and comes back as a font the environment owns. A sheet that
 * yields no markers gives no font, so a null answer covers a missing file, a malformed one and a
 * lookup that was told not to load. The records of calls, renames and draws are public fields that
 * nothing here clears, so they accumulate for the object's life.
 */
#pragma once
// A GUI environment for what asks it only for fonts (the overlay node and
// its font manager): it keeps fonts by lower-cased name, notes every font
// and renameResource call, and loads a marker-pixel BMP sheet (a 32-bit
// BI_RGB file, from a memory font sink when it has one, else from disk)
// into a FakeFont that knows how many glyphs the sheet held. A FakeFont
// measures every character CharWidth wide and each line LineHeight high,
// and notes what it draws. Main thread only.

#include "gui/IGUIFont.h"
#include "platform/fonts/ulxFontBackends.h"
#include "tests/support/GUIEnvironmentDoubles.h"

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace ulx::test {

class FakeFont : public gui::IGUIFont
{
public:
    struct SDraw
    {
        std::u16string text;
        core::recti rect;
        video::SColor colour;
        bool centreHorizontally;
        bool centreVertically;
        bool clipped;
        core::recti clip;
    };

    explicit FakeFont(u32 glyphs = 0, u32 charWidth = 8, u32 lineHeight = 10)
        : Glyphs(glyphs), CharWidth(charWidth), LineHeight(lineHeight)
    {
    }

    void draw(const wchar* text, const core::recti& rect, video::SColor colour, bool centreHorizontally,
              bool centreVertically, const core::recti* clip) override
    {
        // Text and clip rectangle are copied, so a record outlives the caller's buffers. The
        // clipped flag tells a null clip from a rectangle that happens to be empty.
        Draws.push_back({text ? text : u"", rect, colour, centreHorizontally, centreVertically, clip != nullptr,
                         clip ? *clip : core::recti()});
    }

    // Null or empty text still measures one line, 0 by LineHeight. With the default sizes,
    // "ab\r\nc" has a widest line of 2 * 8 = 16 and 2 lines of 10, giving 16 by 20.
    core::size2du dimension(const wchar* text) const override
    {
        u32 widest = 0;
        u32 width = 0;
        u32 lines = 1;
        for (const wchar* p = text; p && *p; ++p) {
            if (*p == u'\r' || *p == u'\n') {
                // A CR LF pair counts as one break; p[1] is at worst the terminating zero, so
                // looking ahead stays within the string.
                if (*p == u'\r' && p[1] == u'\n')
                    ++p;
                ++lines;
                width = 0;
                continue;
            }
            width += CharWidth;
            widest = width > widest ? width : widest;
        }
        return core::size2du(widest, lines * LineHeight);
    }

    s32 characterAt(const wchar*, s32) const override { return -1; }
    void setCharacterSpacing(s32) override {}
    void setLineSpacing(s32) override {}
    s32 pairSpacing(const wchar*, const wchar*) const override { return 0; }
    s32 lineSpacing() const override { return 0; }

    u32 Glyphs;
    u32 CharWidth;
    u32 LineHeight;
    std::vector<SDraw> Draws;
};

class FakeFontEnvironment : public NullGUIEnvironment
{
public:
    struct SFontCall
    {
        std::string name;
        bool load;
    };
    struct SRename
    {
        std::string from;
        std::string to;
    };

    // With a built-in font, the overlay's constructor takes it.
    explicit FakeFontEnvironment(bool withBuiltInFont = true, gdi::CMemoryFontFileSink* files = nullptr)
        : Files(files)
    {
        if (withBuiltInFont)
            BuiltIn = new FakeFont(0);
    }
    // Gives up the creation references of the built-in and the loaded fonts. Files is borrowed and
    // is not released.
    ~FakeFontEnvironment() override
    {
        if (BuiltIn)
            BuiltIn->releaseReference();
        for (auto& [name, font] : Fonts)
            font->releaseReference();
    }

    gui::IGUIFont* builtInFont() const override { return BuiltIn; }

    // The pointer returned is borrowed: the map holds the creation reference, and a caller that
    // keeps the font must add its own.
    gui::IGUIFont* font(const char* fileName, bool loadIfMissing) override
    {
        const std::string name = fileName ? fileName : "";
        FontCalls.push_back({name, loadIfMissing});
        const std::string key = lowered(name);
        const auto cached = Fonts.find(key);
        if (cached != Fonts.end())
            return cached->second;
        if (!loadIfMissing)
            return nullptr;
        // The bytes are looked up under the name as given, while the cache uses the lowered one:
        // "A.bmp" is read as "A.bmp" and kept as "a.bmp".
        const u32 glyphs = glyphsIn(bytesOf(name));
        // Nothing is cached on failure, so a later request tries the source again.
        if (glyphs == 0)
            return nullptr;
        auto* made = new FakeFont(glyphs);
        Fonts[key] = made;
        return made;
    }

    void renameResource(const char* oldName, const char* newName) override
    {
        Renames.push_back({oldName ? oldName : "", newName ? newName : ""});
        const auto found = Fonts.find(lowered(oldName ? oldName : ""));
        if (found == Fonts.end())
            return;
        FakeFont* font = found->second;
        Fonts.erase(found);
        Fonts[newName ? newName : ""] = font;
    }

    // The upper-left markers of a sheet: pixels of the colour at (0, 0).
    static u32 glyphsIn(const std::vector<u8>& bmp)
    {
        // 54 bytes are the 14-byte file header plus the 40-byte info header, so the fixed offsets
        // read below are in range.
        if (bmp.size() < 54 || bmp[0] != 'B' || bmp[1] != 'M')
            return 0;
        const auto le32 = [&](size_t at) {
            return static_cast<u32>(bmp[at]) | (static_cast<u32>(bmp[at + 1]) << 8) |
                   (static_cast<u32>(bmp[at + 2]) << 16) | (static_cast<u32>(bmp[at + 3]) << 24);
        };
        const u32 offset = le32(10);
        const s32 width = static_cast<s32>(le32(18));
        const s32 height = static_cast<s32>(le32(22));
        const u32 bits = bmp[28] | (bmp[29] << 8);
        // The size is summed in 64 bits so that huge dimensions cannot wrap past the check. A 2 by
        // 2 sheet with offset 54 needs 54 + 16 = 70 bytes. A negative height, which marks a
        // top-down BMP, is refused.
        if (bits != 32 || width <= 0 || height <= 0 ||
            offset + static_cast<u64>(width) * static_cast<u64>(height) * 4 > bmp.size())
            return 0;
        // Rows are bottom-up: (0, 0) is the first pixel of the last row.
        const auto pixel = [&](s32 x, s32 y) {
            // In that 2 by 2 sheet, (0, 0) lies at 54 + (1 * 2 + 0) * 4 = 62.
            const size_t at = offset + (static_cast<size_t>(height - 1 - y) * width + x) * 4;
            // The top byte is masked off, so pixels differing only in alpha count as the same
            // colour.
            return le32(at) & 0xFFFFFF;
        };
        const u32 marker = pixel(0, 0);
        // The pixel at (0, 0) matches itself, so an accepted sheet counts at least 1 and 0 is free
        // to mean refusal.
        u32 count = 0;
        for (s32 y = 0; y < height; ++y)
            for (s32 x = 0; x < width; ++x)
                count += pixel(x, y) == marker ? 1 : 0;
        return count;
    }

    std::vector<u8> bytesOf(const std::string& name) const
    {
        // With a sink there is no fallback to disk: a name it lacks yields no bytes.
        if (Files) {
            const auto found = Files->Files.find(name);
            return found != Files->Files.end() ? found->second : std::vector<u8>();
        }
        std::ifstream in(name, std::ios::binary);
        return std::vector<u8>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static std::string lowered(std::string text)
    {
        for (char& c : text)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return text;
    }

    // Matches the map key exactly and notes no call, so a loaded font must be asked for by its
    // lowered name.
    FakeFont* fontNamed(const std::string& name) const
    {
        const auto found = Fonts.find(name);
        return found != Fonts.end() ? found->second : nullptr;
    }

    FakeFont* BuiltIn = nullptr;
    gdi::CMemoryFontFileSink* Files;
    std::map<std::string, FakeFont*> Fonts;
    std::vector<SFontCall> FontCalls;
    std::vector<SRename> Renames;
};

} // namespace ulx::test
