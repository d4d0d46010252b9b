#pragma once
// The GUI's bitmap font: glyphs are rectangles of one or more textures, kept
// as sprites of a sprite bank named after the font's file. It is made from an
// image whose glyph boxes are marked by coloured corner pixels, or from an
// XML font file that lists textures and glyph rectangles. Main thread only.

#include "foundation/core/ulxArray.h"
#include "foundation/core/ulxMap.h"
#include "foundation/io/IUlxXMLReader.h"
#include "gui/IGUIFontBitmap.h"

namespace ulx::io {
class IReadFile;
}

namespace ulx::video {
class IImage;
class IVideoDriver;
}

namespace ulx::gui {

class IGUIEnvironment;

class CGUIFont : public IGUIFontBitmap
{
public:
    struct SFontArea
    {
        s32 leading = 0;  // added to the pen before the glyph
        s32 trailing = 0; // added after the glyph's width
        s32 width = 0;
        s32 spriteIndex = 0;
    };

    // With an environment the font references its driver and asks it for an
    // empty sprite bank under the file name; when that name is taken the
    // font has no bank and can load nothing. The environment is not
    // referenced.
    CGUIFont(IGUIEnvironment* environment, const char* fileName);
    ~CGUIFont() override;

    // An image font from the read file, or from the named file.
    bool loadImageFile(io::IReadFile* file);
    bool loadImageFileByName(const char* fileName);
    // Scans the marker pixels of an image font; takes over the caller's
    // reference to the image. The glyph texture is made under the name.
    bool loadFromImage(video::IImage* image, const char* name);
    // The rest of an XML font file, after its "font" element; texture
    // names are relative to the working directory.
    bool loadFromXML(io::IXMLReader* reader);

    void draw(const wchar* text, const core::recti& rect, video::SColor colour, bool centreHorizontally,
              bool centreVertically, const core::recti* clip) override;
    core::size2du dimension(const wchar* text) const override;
    s32 characterAt(const wchar* text, s32 pixelX) const override;
    EGUIFontType fontType() const override { return EGFT_BITMAP; }
    void setCharacterSpacing(s32 spacing) override { CharacterSpacing = spacing; }
    void setLineSpacing(s32 spacing) override { LineSpacing = spacing; }
    s32 pairSpacing(const wchar* character, const wchar* previous) const override;
    s32 lineSpacing() const override { return LineSpacing; }
    IGUISpriteBank* spriteBank() const override { return GlyphBank; }
    s32 spriteNumber(wchar character) const override;

    // The tallest glyph rectangle of the bank.
    s32 maxGlyphHeight() const { return MaxGlyphHeight; }

private:
    // The character's area, the fallback area for unknown ones, -1 when the
    // font has no areas.
    s32 areaOf(wchar character) const;
    // leading + width + trailing, 0 without an area.
    s64 glyphAdvance(wchar character) const;
    // The markers of a 16-bit (A1R5G5B5) or 32-bit (A8R8G8B8) image, as
    // Format reads them; the number of lower-right markers accepted, 0 when
    // the scan failed.
    template <typename Format>
    u32 scan(video::IImage* image);
    // Closes glyph k at (x, y): its sprite, area and character.
    void closeGlyph(u32 k, s32 x, s32 y);
    void finishLoading();

    core::array<SFontArea> Areas;
    core::map<wchar, s32> CharacterMap;
    video::IVideoDriver* Driver = nullptr;
    IGUISpriteBank* GlyphBank = nullptr;
    IGUIEnvironment* Environment;
    s32 FallbackArea = 0;
    s32 MaxGlyphHeight = 0;
    s32 CharacterSpacing = 0;
    s32 LineSpacing = 0;
};

} // namespace ulx::gui
