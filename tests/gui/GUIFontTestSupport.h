#pragma once
// The fixture of the font tests: a recording driver, an environment that
// answers only the driver and empty sprite banks, a logger that keeps the
// messages, and image fonts drawn as text pictures.

#include "gui/CGUIFont.h"

#include "support/GUIEnvironmentDoubles.h"
#include "support/GUITestKit.h"
#include "support/Held.h"
#include "support/RecordingLogger.h"

#include "gui/IGUISpriteBank.h"
#include "foundation/io/IReadFile.h"
#include "foundation/io/IUlxXMLReader.h"
#include "video/CImage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ulx::gui::test {

inline const std::string noMarkersMessage =
    "Either no upper or lower corner pixels in the font file. If this font was made using the new font tool, "
    "please load the XML file instead. If not, the font may be corrupted.";
inline const std::string unequalMarkersMessage =
    "The amount of upper corner pixels and the lower corner pixels is not equal, font file may be corrupted.";
inline const std::string texturesMessage = "Unable to load all textures in the font, aborting";

// Colours of the pictures: 'U' upper-left marker, 'L' lower-right marker,
// '.' background, '#' glyph; 'u' and 'l' are the markers with another
// alpha (none in 16 bits, 0x00 and 0x10 in 32 bits).
struct PictureColours
{
    u32 upper, lower, background, glyph, upperOtherAlpha, lowerOtherAlpha;
};

inline constexpr PictureColours colours16{0xFFE0, 0xFC00, 0x8000, 0x8421, 0x7FE0, 0x7C00};
inline constexpr PictureColours colours32{0xFFFFFF00, 0xFFFF0000, 0xFF000000, 0xFF306090, 0x00FFFF00, 0x10FF0000};

inline u32 pictureColour(char c, const PictureColours& colours)
{
    switch (c) {
    case 'U':
        return colours.upper;
    case 'L':
        return colours.lower;
    case 'u':
        return colours.upperOtherAlpha;
    case 'l':
        return colours.lowerOtherAlpha;
    case '#':
        return colours.glyph;
    default:
        return colours.background;
    }
}

// An A1R5G5B5 or A8R8G8B8 image of the picture's rows, with one reference.
inline video::CImage* pictureImage(const std::vector<std::string>& rows, video::EColorFormat format)
{
    const u32 width = rows.empty() ? 0 : static_cast<u32>(rows[0].size());
    const u32 height = static_cast<u32>(rows.size());
    auto* image = new video::CImage(format, core::size2du(width, height));
    void* pixels = image->lock();
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x) {
            const char c = rows[y][x];
            if (format == video::ECF_A1R5G5B5)
                static_cast<u16*>(pixels)[y * width + x] = static_cast<u16>(pictureColour(c, colours16));
            else
                static_cast<u32*>(pixels)[y * width + x] = pictureColour(c, colours32);
        }
    return image;
}

class GUIFontTest : public ::testing::Test
{
protected:
    ulx::test::Held<CGUIFont> makeFont(const char* fileName = "font.bmp")
    {
        return ulx::test::Held<CGUIFont>(new CGUIFont(&Environment, fileName));
    }

    bool logged(const std::string& message) const { return Logger.has(message, ELL_ERROR); }

    // The sprite of each glyph drawn since the last call, with where it went.
    std::vector<std::pair<core::recti, core::position2di>> drawnGlyphs()
    {
        std::vector<std::pair<core::recti, core::position2di>> out;
        for (const auto& image : Driver->images)
            out.emplace_back(image.source, image.position);
        Driver->clearRecords();
        return out;
    }

    ulx::test::GUILeakCheck LeakCheck;
    ulx::test::RecordingLogger Logger;
    ulx::test::Held<ulx::test::RecordingNullDriver> Driver{new ulx::test::RecordingNullDriver};
    ulx::test::StrictGUIEnvironment Environment{Driver.get()};
};

} // namespace ulx::gui::test

namespace ulx::gui::test {

// Reads an XML font file held in the text, from its start.
inline bool loadFontXml(CGUIFont* font, const std::string& xml)
{
    io::IReadFile* file = io::makeMemoryReadFile(xml.data(), static_cast<s32>(xml.size()), "font.xml", false);
    io::IXMLReader* reader = io::makeXMLReader(file);
    file->releaseReference();
    const bool loaded = font->loadFromXML(reader);
    reader->releaseReference();
    return loaded;
}

} // namespace ulx::gui::test
