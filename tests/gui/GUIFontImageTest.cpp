// Image fonts: the marker scans of both pixel sizes, how markers pair up
// into glyphs, what the scan leaves of the pixels, the formats scanned
// through converted copies and the images that cannot be scanned.

#include "GUIFontTestSupport.h"

#include "video/ColorConversion.h"
#include "video/ITexture.h"

namespace ulx::gui::test {
namespace {

using ulx::test::Held;

// Three glyphs: widths 2, 2 and 1, all two rows high.
const std::vector<std::string> threeGlyphs = {
    "UL.U#.U.",
    "#..#..#.",
    "..L..L.L",
};

// The name is both the trace label of a pass and the file name its font is made with.
struct Format
{
    video::EColorFormat format;
    const char* name;
};
// pictureImage writes 32-bit values for every format except A1R5G5B5, so a format of another pixel
// size added here would be filled wrongly.
const Format scannedFormats[] = {{video::ECF_A1R5G5B5, "16-bit"}, {video::ECF_A8R8G8B8, "32-bit"}};

// An image that answers another pixel format than its pixels have.
class RelabelledImage : public video::CImage
{
public:
    // The base class gets A8R8G8B8, so the pixel buffer is a real 32-bit one and just the answer
    // of colorFormat() differs.
    RelabelledImage(video::EColorFormat answered, const core::size2du& size)
        : CImage(video::ECF_A8R8G8B8, size), Answered(answered)
    {
    }
    video::EColorFormat colorFormat() const override { return Answered; }

private:
    video::EColorFormat Answered;
};

// An image whose pixels cannot be had.
class UnlockableImage : public video::CImage
{
public:
    // threeGlyphs loads with this format and size, which leaves the null from lock() as the reason
    // to fail.
    UnlockableImage() : CImage(video::ECF_A1R5G5B5, core::size2du(8, 3)) {}
    void* lock() override { return nullptr; }
};

using GUIFontImageTest = GUIFontTest;

TEST_F(GUIFontImageTest, MarkersPairUpIntoGlyphsFromTheSpaceInScanOrder)
{
    for (const Format& f : scannedFormats) {
        SCOPED_TRACE(f.name);
        auto font = makeFont(f.name);
        // loadFromImage takes over the one reference pictureImage returns, on failure too, so the
        // tests release no image they pass in this way.
        ASSERT_TRUE(font->loadFromImage(pictureImage(threeGlyphs, f.format), "glyphs"));
        IGUISpriteBank* bank = font->spriteBank();
        ASSERT_EQ(bank->rectangles().size(), 3u);
        // The lower marker's column and row lie outside the glyph: 'U' at (3, 0) and 'L' at (5, 2)
        // give a box 2 wide and 2 high.
        EXPECT_EQ(bank->rectangles()[0], core::recti(0, 0, 2, 2));
        EXPECT_EQ(bank->rectangles()[1], core::recti(3, 0, 5, 2));
        EXPECT_EQ(bank->rectangles()[2], core::recti(6, 0, 7, 2));
        ASSERT_EQ(bank->sprites().size(), 3u);
        EXPECT_EQ(bank->sprites()[2].frames[0].rectIndex, 2u);
        EXPECT_EQ(bank->sprites()[2].frames[0].textureIndex, 0u);
        ASSERT_EQ(bank->textureCount(), 1u);
        EXPECT_EQ(core::stringc(bank->texture(0)->name()), "glyphs");

        // Sprite numbers count up from the space, 0x20, so '!' (0x21) gets 1 and '"' (0x22) gets
        // 2.
        EXPECT_EQ(font->spriteNumber(u' '), 0);
        EXPECT_EQ(font->spriteNumber(u'!'), 1);
        EXPECT_EQ(font->spriteNumber(u'"'), 2);
        // Unknown characters fall back on the space.
        EXPECT_EQ(font->spriteNumber(u'A'), 0);
        EXPECT_EQ(font->maxGlyphHeight(), 2);
        EXPECT_EQ(font->dimension(u" !\"A"), core::size2du(2 + 2 + 1 + 2, 2));
        // The picture has four 'L' for three 'U', but the 'L' at (1, 0) is the key that gives the
        // lower marker's colour and closes no box. The counts therefore match and nothing is
        // logged.
        EXPECT_TRUE(Logger.lines.empty());
    }
}

// The lower markers at x 0 and 3 of the second row close the two open boxes. The one at x 6 finds
// none left, which fails the whole load before a texture is made.
TEST_F(GUIFontImageTest, MoreLowerThanUpperMarkersInTheSecondRowStopTheScan)
{
    const std::vector<std::string> picture = {
        "UL.U....",
        "L..L..L.",
    };
    for (const Format& f : scannedFormats) {
        SCOPED_TRACE(f.name);
        auto font = makeFont(f.name);
        EXPECT_FALSE(font->loadFromImage(pictureImage(picture, f.format), "glyphs"));
        EXPECT_TRUE(logged(noMarkersMessage));
        EXPECT_EQ(font->spriteBank()->textureCount(), 0u);
        EXPECT_EQ(Driver->texturesMade, 0u);
        // The logger lives as long as the test, so a message left from the 16-bit pass would
        // satisfy the check of the 32-bit one.
        Logger.lines.clear();
        Logger.levels.clear();
    }
}

TEST_F(GUIFontImageTest, MoreUpperThanLowerMarkersLoadTheFirstGlyphs)
{
    const std::vector<std::string> picture = {
        "UL.U..U.",
        "L..L....",
    };
    for (const Format& f : scannedFormats) {
        SCOPED_TRACE(f.name);
        auto font = makeFont(f.name);
        EXPECT_TRUE(font->loadFromImage(pictureImage(picture, f.format), "glyphs"));
        EXPECT_TRUE(logged(unequalMarkersMessage));
        EXPECT_FALSE(logged(noMarkersMessage));
        // An upper marker adds a rectangle, a sprite comes only with the lower marker that closes
        // it. Three 'U' and two closing 'L' leave the last rectangle without a sprite.
        EXPECT_EQ(font->spriteBank()->sprites().size(), 2u);
        EXPECT_EQ(font->spriteBank()->rectangles().size(), 3u);
        // The unclosed box is 0 high.
        EXPECT_EQ(font->maxGlyphHeight(), 1);
        Logger.lines.clear();
        Logger.levels.clear();
    }
}

TEST_F(GUIFontImageTest, SixteenBitMarkersMatchTheUpperWithAnyAlphaBitAndTheLowerOnlyExactly)
{
    // The key pixel 'u' is the upper marker without the alpha bit, which
    // 'U' matches; 'l', the lower one without it, is a glyph pixel here.
    Held<video::CImage> image(pictureImage({"uL.U#.", "......", "..L.lL"}, video::ECF_A1R5G5B5));
    image->addReference(); // the font takes one
    auto font = makeFont();
    ASSERT_TRUE(font->loadFromImage(image.get(), "glyphs"));
    ASSERT_EQ(font->spriteBank()->rectangles().size(), 2u);
    // Had 'l' at (4, 2) matched as a lower marker, this box would end at x 4 and the 'L' at (5, 2)
    // would have no box to close.
    EXPECT_EQ(font->spriteBank()->rectangles()[1], core::recti(3, 0, 5, 2));

    // The scan writes into the image it is given, so the reference held here shows its result:
    // markers and background become 0, any other pixel 0xFFFF. Index 16 is the 'l' at (4, 2).
    const auto* pixels = static_cast<const u16*>(image->lock());
    const std::vector<u16> expected = {0, 0, 0, 0, 0xFFFF, 0, //
                                       0, 0, 0, 0, 0,      0, //
                                       0, 0, 0, 0, 0xFFFF, 0};
    EXPECT_EQ(std::vector<u16>(pixels, pixels + 18), expected);
}

TEST_F(GUIFontImageTest, ThirtyTwoBitMarkersMatchWhateverTheirAlphaAndGlyphAlphaIsTheBrightness)
{
    Held<video::CImage> image(pictureImage({"UL.u#.", "......", "..l..L"}, video::ECF_A8R8G8B8));
    image->addReference();
    auto font = makeFont();
    ASSERT_TRUE(font->loadFromImage(image.get(), "glyphs"));
    ASSERT_EQ(font->spriteBank()->rectangles().size(), 2u);
    EXPECT_EQ(font->spriteBank()->rectangles()[0], core::recti(0, 0, 2, 2));
    EXPECT_EQ(font->spriteBank()->rectangles()[1], core::recti(3, 0, 5, 2));

    // (0x30 + 0x60 + 0x90) / 3 = 0x60.
    const auto* pixels = static_cast<const u32*>(image->lock());
    std::vector<u32> expected(18, 0);
    // Index 4 is the '#' at (4, 0). Its own alpha of 0xFF is dropped: the brightness goes into the
    // alpha and the colour turns white.
    expected[4] = 0x60FFFFFF;
    EXPECT_EQ(std::vector<u32>(pixels, pixels + 18), expected);
    EXPECT_TRUE(Logger.lines.empty());
}

TEST_F(GUIFontImageTest, TwentyFourAndSixteenBitImagesWithoutAlphaAreScannedThroughCopies)
{
    struct Case
    {
        // pictureImage can draw the first format; the font is given the second.
        video::EColorFormat drawnIn, given;
        const char* name;
    };
    const Case cases[] = {{video::ECF_A1R5G5B5, video::ECF_R5G6B5, "R5G6B5"},
                          {video::ECF_A8R8G8B8, video::ECF_R8G8B8, "R8G8B8"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Held<video::CImage> picture(pictureImage(threeGlyphs, c.drawnIn));
        // A plain pointer, since the font takes this image's only reference, while the drawn
        // picture stays with its holder.
        auto* image = new video::CImage(c.given, picture->size());
        // 24 is the pixel count of threeGlyphs, 8 by 3.
        video::convertPixels(picture->lock(), c.drawnIn, 24, image->lock(), c.given);
        auto font = makeFont(c.name);
        ASSERT_TRUE(font->loadFromImage(image, "glyphs"));
        EXPECT_EQ(font->spriteBank()->sprites().size(), 3u);
        EXPECT_EQ(font->spriteBank()->rectangles()[2], core::recti(6, 0, 7, 2));
        // The texture is made from the scanned copy: markers are gone.
        video::ITexture* texture = font->spriteBank()->texture(0);
        ASSERT_NE(texture, nullptr);
        const auto* texels = static_cast<const u16*>(texture->lock(true));
        EXPECT_EQ(texels[0], 0);
        // Row 2, column 2 of the 8 wide texture: the first glyph's lower marker.
        EXPECT_EQ(texels[2 * 8 + 2], 0);
        EXPECT_NE(texels[4], 0); // the glyph pixel
        texture->unlock();
    }
}

TEST_F(GUIFontImageTest, ImagesThatCannotBeScannedFailWithTheFirstMessage)
{
    struct Case
    {
        const char* name;
        video::IImage* image;
        // Whether the lock message must come as well; for the other cases the comparison below
        // demands its absence.
        bool lockMessage;
    };
    // The 2 wide pictures have no third pixel in their first row; the 16-bit one fails although it
    // has six pixels in all.
    const Case cases[] = {
        {"another pixel format", new RelabelledImage(static_cast<video::EColorFormat>(4), core::size2du(8, 3)), false},
        {"16-bit, 2 wide", pictureImage({"UL", "L.", "#."}, video::ECF_A1R5G5B5), false},
        {"32-bit, 2 wide", pictureImage({"UL"}, video::ECF_A8R8G8B8), false},
        {"16-bit, no rows", new video::CImage(video::ECF_A1R5G5B5, core::size2du(8, 0)), false},
        {"32-bit, no rows", new video::CImage(video::ECF_A8R8G8B8, core::size2du(8, 0)), false},
        {"24-bit, 1 wide", new video::CImage(video::ECF_R8G8B8, core::size2du(1, 4)), false},
        {"pixels not to be had", new UnlockableImage, true},
    };
    // The table creates all images up front and each is given away only by its load. An ASSERT
    // that left the loop early would leak the remaining ones.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto font = makeFont(c.name);
        EXPECT_FALSE(font->loadFromImage(c.image, "glyphs"));
        EXPECT_TRUE(logged(noMarkersMessage));
        EXPECT_EQ(logged("Could not lock texture while preparing texture for a font."), c.lockMessage);
        EXPECT_EQ(font->spriteBank()->sprites().size(), 0u);
        EXPECT_EQ(Driver->texturesMade, 0u);
        Logger.lines.clear();
        Logger.levels.clear();
    }
    auto font = makeFont("none");
    EXPECT_FALSE(font->loadFromImage(nullptr, "glyphs"));
}

TEST_F(GUIFontImageTest, AFontWithoutDriverOrBankLoadsNothing)
{
    auto first = makeFont("same.bmp");
    // The bank's name is taken: the second font has none.
    auto second = makeFont("same.bmp");
    EXPECT_EQ(second->spriteBank(), nullptr);
    EXPECT_FALSE(second->loadFromImage(pictureImage(threeGlyphs, video::ECF_A1R5G5B5), "glyphs"));
    // Loading the first font after the second has failed shows that the failure left the first
    // one's bank usable.
    EXPECT_TRUE(first->loadFromImage(pictureImage(threeGlyphs, video::ECF_A1R5G5B5), "glyphs"));

    // Without an environment there is neither a driver nor a bank, so both ways of loading must
    // return false.
    CGUIFont orphan(nullptr, "orphan.bmp");
    EXPECT_EQ(orphan.spriteBank(), nullptr);
    EXPECT_FALSE(orphan.loadImageFileByName("orphan.bmp"));
    EXPECT_FALSE(orphan.loadFromImage(pictureImage(threeGlyphs, video::ECF_A1R5G5B5), "glyphs"));
    // With no glyph there is no width or height to add, and the character spacing has not been
    // set.
    EXPECT_EQ(orphan.dimension(u"abc"), core::size2du(0, 0));
}

} // namespace
} // namespace ulx::gui::test
