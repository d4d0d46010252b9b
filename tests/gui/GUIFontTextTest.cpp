// Measuring and drawing text: dimensions over line breaks, centring by an
// arithmetic shift, one sprite per character with the advances of the
// areas, the character under a pixel, pair spacing, unknown characters and
// a font without any glyph.

#include "GUIFontTestSupport.h"

#include "video/ITexture.h"

namespace ulx::gui::test {
namespace {

// space: 4 wide; a: lead 1, 6 wide, trail 2 (advance 9); b: 3 wide;
// c: lead -1, 7 wide (advance 6). All 15 high.
const std::string metricsFont = R"(<?xml version="1.0"?>
<font type="bitmap">
  <Texture filename="glyphs.png" index="0" hasAlpha="true" />
  <c c=" " r="0,0,4,15" />
  <c c="a" r="4,0,10,15" u="1" o="2" />
  <c c="b" r="10,0,13,15" />
  <c c="c" r="13,0,20,15" u="-1" />
</font>
)";

class GUIFontTextTest : public GUIFontTest
{
protected:
    GUIFontTextTest()
    {
        Driver->addBlankTexture(core::size2du(32, 16), "glyphs.png", video::ECF_A1R5G5B5);
        EXPECT_TRUE(loadFontXml(Font.get(), metricsFont));
    }

    ulx::test::Held<CGUIFont> Font = makeFont("metrics.xml");
};

TEST_F(GUIFontTextTest, DimensionsBreakLinesAtReturnsNewlinesAndPairsOfThem)
{
    struct Case
    {
        const char16_t* text;
        s32 spacing;
        core::size2du size;
    };
    const Case cases[] = {
        {u"", 0, {0, 15}},
        {u"abc", 0, {18, 15}},
        {u"a\r\nb\nc", 0, {9, 45}},
        {u"b\rb\r\rb", 0, {3, 60}},
        {u"ab\n", 0, {12, 30}},
        {u"abc", 2, {24, 15}},
        {u"a\r\nbb\nc", 3, {12, 45}},
        // Unknown characters measure as the space.
        {u"Zb", 0, {7, 15}},
    };
    for (const Case& c : cases) {
        Font->setCharacterSpacing(c.spacing);
        EXPECT_EQ(Font->dimension(c.text), c.size) << "case " << (&c - cases);
    }
}

TEST_F(GUIFontTextTest, DrawCentresByAnArithmeticShiftAndDrawsOneSpritePerCharacter)
{
    const core::recti clip(0, 0, 200, 200);
    const video::SColor colour(0x80FF8040);
    // "aaa" is 27 wide and 15 high: 17 and 5 pixels too big for the box,
    // which moves it left by 9 and up by 3.
    Font->draw(u"aaa", core::recti(100, 50, 110, 60), colour, true, true, &clip);
    auto glyphs = drawnGlyphs();
    ASSERT_EQ(glyphs.size(), 3u);
    EXPECT_EQ(glyphs[0].second, core::position2di(92, 47));
    EXPECT_EQ(glyphs[1].second, core::position2di(101, 47));
    EXPECT_EQ(glyphs[2].second, core::position2di(110, 47));
    EXPECT_EQ(glyphs[0].first, core::recti(4, 0, 10, 15));

    // A wider box: (30 - 27) >> 1 = 1; not centred vertically.
    Font->draw(u"aaa", core::recti(100, 50, 130, 60), colour, true, false, nullptr);
    glyphs = drawnGlyphs();
    ASSERT_EQ(glyphs.size(), 3u);
    EXPECT_EQ(glyphs[0].second, core::position2di(102, 50));

    // Each glyph carries the clip, the colour, alpha and no filtering.
    Font->draw(u"ab", core::recti(0, 0, 10, 10), colour, false, false, &clip);
    ASSERT_EQ(Driver->images.size(), 2u);
    for (const auto& image : Driver->images) {
        EXPECT_EQ(image.clip, clip);
        EXPECT_EQ(image.color, colour);
        EXPECT_TRUE(image.useAlphaChannel);
        EXPECT_FALSE(image.linearFilter);
    }
    Driver->clearRecords();

    // Line breaks are not interpreted: they draw as the space glyph.
    Font->setCharacterSpacing(1);
    Font->draw(u"a\nb", core::recti(0, 0, 10, 10), colour, false, false, nullptr);
    glyphs = drawnGlyphs();
    ASSERT_EQ(glyphs.size(), 3u);
    EXPECT_EQ(glyphs[0].second, core::position2di(1, 0));
    EXPECT_EQ(glyphs[1].first, core::recti(0, 0, 4, 15));
    EXPECT_EQ(glyphs[1].second, core::position2di(10, 0));
    EXPECT_EQ(glyphs[2].second, core::position2di(15, 0));
}

TEST_F(GUIFontTextTest, AnUnknownCharacterDrawsTheSpaceGlyphWithTheSpacesAdvance)
{
    Font->draw(u"aZb", core::recti(100, 0, 200, 20), video::SColor(0xFFFFFFFF), false, false, nullptr);
    const auto glyphs = drawnGlyphs();
    ASSERT_EQ(glyphs.size(), 3u);
    EXPECT_EQ(glyphs[1].first, core::recti(0, 0, 4, 15));
    EXPECT_EQ(glyphs[1].second, core::position2di(109, 0));
    EXPECT_EQ(glyphs[2].second, core::position2di(113, 0));
    EXPECT_EQ(Font->spriteNumber(u'Z'), Font->spriteNumber(u' '));
}

TEST_F(GUIFontTextTest, TheCharacterUnderAPixelLeavesTheSpacingOut)
{
    // Advances 9, 3 and 6: the sums 9, 12 and 18.
    struct Case
    {
        s32 x, index;
    };
    const Case cases[] = {{-5, 0}, {0, 0}, {1, 0}, {9, 0}, {10, 1}, {12, 1}, {13, 2}, {18, 2}, {19, -1}, {1000, -1}};
    for (const s32 spacing : {0, 5}) {
        Font->setCharacterSpacing(spacing);
        for (const Case& c : cases)
            EXPECT_EQ(Font->characterAt(u"abc", c.x), c.index) << "x " << c.x << ", spacing " << spacing;
    }
    EXPECT_EQ(Font->characterAt(u"", 0), -1);
    EXPECT_EQ(Font->characterAt(nullptr, 3), -1);
}

TEST_F(GUIFontTextTest, PairSpacingSpacingsAndType)
{
    const wchar a = u'a', c = u'c';
    Font->setCharacterSpacing(4);
    EXPECT_EQ(Font->pairSpacing(nullptr, nullptr), 4);
    EXPECT_EQ(Font->pairSpacing(nullptr, &c), 4);
    // Plus the character's trail, and the previous one's lead.
    EXPECT_EQ(Font->pairSpacing(&a, nullptr), 6);
    EXPECT_EQ(Font->pairSpacing(&a, &c), 5);
    EXPECT_EQ(Font->pairSpacing(&c, &a), 5);

    EXPECT_EQ(Font->lineSpacing(), 0);
    Font->setLineSpacing(7);
    EXPECT_EQ(Font->lineSpacing(), 7);
    // Stored only: nothing is measured with it.
    EXPECT_EQ(Font->dimension(u"a\nb").Height, 30u);
    EXPECT_EQ(Font->fontType(), EGFT_BITMAP);
    EXPECT_EQ(Font->maxGlyphHeight(), 15);
}

TEST_F(GUIFontTextTest, AFontWithoutGlyphsDrawsNothingAndMeasuresOnlyTheSpacing)
{
    // A file without any "c" element still loads.
    auto empty = makeFont("empty.xml");
    ASSERT_TRUE(loadFontXml(empty.get(), R"(<font type="bitmap"><Texture filename="glyphs.png" index="0"/></font>)"));
    empty->setCharacterSpacing(3);
    const wchar a = u'a', b = u'b';

    empty->draw(u"ab", core::recti(0, 0, 100, 100), video::SColor(0xFFFFFFFF), true, true, nullptr);
    EXPECT_TRUE(Driver->images.empty());
    EXPECT_EQ(empty->dimension(u"ab"), core::size2du(6, 0));
    EXPECT_EQ(empty->dimension(u"ab\nabc"), core::size2du(9, 0));
    EXPECT_EQ(empty->spriteNumber(u'a'), -1);
    EXPECT_EQ(empty->pairSpacing(&a, &b), 3);
    EXPECT_EQ(empty->characterAt(u"ab", 0), 0);
    EXPECT_EQ(empty->characterAt(u"ab", 1), -1);
}

TEST_F(GUIFontTextTest, ASecondFontOfTheSameFileNameCannotLoad)
{
    auto second = makeFont("metrics.xml");
    EXPECT_EQ(second->spriteBank(), nullptr);
    EXPECT_FALSE(loadFontXml(second.get(), metricsFont));
    second->draw(u"ab", core::recti(0, 0, 100, 100), video::SColor(0xFFFFFFFF), false, false, nullptr);
    EXPECT_TRUE(Driver->images.empty());
    EXPECT_EQ(second->spriteNumber(u'a'), -1);
}

} // namespace
} // namespace ulx::gui::test
