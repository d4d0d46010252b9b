// The static text: word wrapping at the width less 6 pixels with 8-pixel
// glyphs, drawing with both alignments, colours, border and background, the
// text's measures and the attribute form.

#include "GUIEnvironmentTestSupport.h"

#include "foundation/io/CAttributes.h"
#include "gui/CGUIStaticText.h"

namespace ulx::gui::test {
namespace {

// Checks how a static text breaks, measures, draws and stores its content, using a fixed-width
// font that records what it is asked to draw. A text is created through the environment, changed
// by its setters, and then judged by wrappedLines() or, after draw(), by the font's and the
// driver's records. The lines are kept between changes, so several tests depend on which call
// rebuilds them. Those records pile up over draws, so tests clear them or look at the last entry.
class GUIStaticTextTest : public GUIEnvironmentTest
{
protected:
    // The skin needs the font before a test creates its first text, because wrapping already
    // measures words at creation.
    GUIStaticTextTest() { Env->skin()->setFont(Font.get(), EGSF_DEFAULT); }

    // Wrapped at wrapWidth pixels: the element is 6 pixels wider.
    CGUIStaticText* text(const wchar* content, s32 wrapWidth, bool wordWrap = true)
    {
        // The frame starts at (50, 50) and is 100 high; a wrap width of 40 makes it end at x = 96.
        return static_cast<CGUIStaticText*>(
            Env->addStaticText(content, core::recti(50, 50, 50 + wrapWidth + 6, 150), false, wordWrap));
    }
    static std::vector<std::u16string> lines(const CGUIStaticText* t)
    {
        std::vector<std::u16string> out;
        // The stored length is used so that a line is compared as a whole, including its trailing
        // blank.
        for (const core::stringw& line : t->wrappedLines())
            out.emplace_back(line.c_str(), line.length());
        return out;
    }
    std::vector<std::u16string> drawnTexts() const
    {
        std::vector<std::u16string> out;
        for (const FixedFont::Draw& d : Font->Draws)
            out.push_back(d.text);
        return out;
    }

    Held<FixedFont> Font{new FixedFont};
};

TEST_F(GUIStaticTextTest, WrapsWordsByTheirWidths)
{
    struct Case
    {
        const char* name;
        const wchar* text;
        s32 wrapWidth;
        std::vector<std::u16string> lines;
    };
    // Words are never split. A first word that is too wide pushes out the still empty line before
    // it, hence the leading "". A lone last letter is not measured, so "c" stays behind the
    // 64-pixel "abcdefgh", while "ij" is measured by its "i" and wraps. A line ended by a line
    // break keeps a blank in the break's place, and a break at the very end leaves an empty last
    // line.
    const Case cases[] = {
        // "ab c" is 32 pixels; the last character joins without a test.
        {"two words that fit, the last character untested", u"ab cd", 32, {u"ab cd"}},
        {"the second word does not fit", u"ab cd e", 32, {u"ab", u"cd e"}},
        {"a first word wider than the width", u"abcdefgh ij", 40, {u"", u"abcdefgh", u"ij"}},
        {"a long word later stands alone", u"ab abcdefgh c", 40, {u"ab", u"abcdefgh c"}},
        {"carriage return and line feed", u"x\r\ny", 100, {u"x ", u"y"}},
        {"carriage return alone", u"x\ry", 100, {u"x ", u"y"}},
        // The shortened text ends the loop: nothing past its end is read.
        {"carriage return and line feed at the end", u"x\r\n", 100, {u"x ", u""}},
        {"two line feeds", u"\n\n", 100, {u" ", u" ", u""}},
        {"blanks are kept between words", u"a  b c", 100, {u"a  b c"}},
        {"blanks before a wrap are dropped", u"abcd   efg", 40, {u"abcd", u"efg"}},
        {"empty text", u"", 100, {u""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lines(text(c.text, c.wrapWidth)), c.lines);
    }
}

TEST_F(GUIStaticTextTest, ALineFeedAfterACarriageReturnIsErasedFromTheTextItself)
{
    CGUIStaticText* t = text(u"x\r\ny\r\n\r\nz", 100);
    // Wrapping edits the stored text: three characters are gone, so text() no longer returns what
    // was set. The loop over the text has to follow the shrinking length.
    EXPECT_EQ(std::u16string(t->text()), u"x\ry\r\rz");
    EXPECT_EQ(lines(t), (std::vector<std::u16string>{u"x ", u"y ", u" ", u"z"}));
    // Without wrapping the text stays as it is.
    EXPECT_EQ(std::u16string(text(u"a\r\nb", 100, false)->text()), u"a\r\nb");
}

TEST_F(GUIStaticTextTest, LinesAreRebuiltByTextWidthWrapFontAndDraw)
{
    CGUIStaticText* t = text(u"ab cd ef", 40);
    EXPECT_EQ(lines(t), (std::vector<std::u16string>{u"ab cd", u"ef"}));
    t->setText(u"gh ij kl mn");
    EXPECT_EQ(lines(t), (std::vector<std::u16string>{u"gh ij", u"kl mn"}));
    // 16 pixels hold two glyphs, so each two-letter word gets its own line.
    t->setDesiredRect(core::recti(50, 50, 50 + 16 + 6, 100));
    EXPECT_EQ(lines(t), (std::vector<std::u16string>{u"gh", u"ij", u"kl", u"mn"}));

    Held<FixedFont> narrow(new FixedFont(4));
    t->setOverrideFont(narrow.get());
    // With 4-pixel glyphs "gh i" takes 16 pixels and would fit too, yet the result keeps "gh" and
    // "ij" apart and joins only "kl mn", where the last letter goes unmeasured.
    EXPECT_EQ(lines(t), (std::vector<std::u16string>{u"gh", u"ij", u"kl mn"}));
    t->setOverrideFont(nullptr);
    EXPECT_EQ(lines(t).size(), 4u);

    // A new skin font is noticed at the next draw.
    Env->skin()->setFont(narrow.get(), EGSF_DEFAULT);
    // The skin does not tell its elements about the font, so the old four lines stay until draw()
    // compares the fonts.
    EXPECT_EQ(lines(t).size(), 4u);
    t->draw();
    EXPECT_EQ(lines(t), (std::vector<std::u16string>{u"gh", u"ij", u"kl mn"}));
    EXPECT_EQ(narrow->Draws.size(), 3u);

    // Without a skin nothing is rebuilt.
    Env->setSkin(nullptr);
    t->setText(u"a");
    // The three lines of the old text remain, although the text itself is now "a".
    EXPECT_EQ(lines(t).size(), 3u);
}

TEST_F(GUIStaticTextTest, WrappedLinesStackFromTheTopTheBottomOrTheMiddle)
{
    struct Case
    {
        EGUIAlignment horizontal, vertical;
        std::vector<s32> tops;
        std::vector<s32> lefts;
    };
    // Frame (50, 50)-(96, 150); lines "ab cd" (40 px), "ef" (16 px).
    const Case cases[] = {
        {EGUIA_UPPERLEFT, EGUIA_UPPERLEFT, {50, 60}, {50, 50}},
        {EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, {130, 140}, {56, 80}},
        {EGUIA_CENTER, EGUIA_CENTER, {90, 100}, {50, 50}},
    };
    CGUIStaticText* t = text(u"ab cd ef", 40);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vertical);
        t->setTextAlignment(c.horizontal, c.vertical);
        Font->Draws.clear();
        t->draw();
        ASSERT_EQ(Font->Draws.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(Font->Draws[i].rect.UpperLeftCorner.Y, c.tops[i]);
            EXPECT_EQ(Font->Draws[i].rect.UpperLeftCorner.X, c.lefts[i]);
            EXPECT_EQ(Font->Draws[i].centreHorizontally, c.horizontal == EGUIA_CENTER);
            // The line's top already includes the vertical placement; centring in the font as well
            // would move it twice.
            EXPECT_FALSE(Font->Draws[i].centreVertically);
            EXPECT_EQ(Font->Draws[i].clip, t->absoluteClipRect());
        }
        // The last line's text ends on the frame's bottom when bottom aligned.
        if (c.vertical == EGUIA_LOWERRIGHT) {
            EXPECT_EQ(Font->Draws[1].rect.UpperLeftCorner.Y + 10, 150);
        }
    }
}

TEST_F(GUIStaticTextTest, UnwrappedTextIsPlacedWholeByTheAlignments)
{
    struct Case
    {
        EGUIAlignment horizontal, vertical;
        core::recti rect;
    };
    // Frame (50, 50)-(156, 150), "one two" 56 px, a line 10 px.
    const Case cases[] = {
        {EGUIA_UPPERLEFT, EGUIA_UPPERLEFT, core::recti(50, 50, 156, 150)},
        {EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, core::recti(100, 140, 156, 150)},
        {EGUIA_CENTER, EGUIA_CENTER, core::recti(50, 50, 156, 150)},
        {EGUIA_SCALE, EGUIA_SCALE, core::recti(50, 50, 156, 150)},
    };
    CGUIStaticText* t = text(u"one two", 100, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.horizontal);
        t->setTextAlignment(c.horizontal, c.vertical);
        Font->Draws.clear();
        t->draw();
        ASSERT_EQ(Font->Draws.size(), 1u);
        EXPECT_EQ(Font->Draws[0].text, u"one two");
        EXPECT_EQ(Font->Draws[0].rect, c.rect);
        EXPECT_EQ(Font->Draws[0].centreHorizontally, c.horizontal == EGUIA_CENTER);
        EXPECT_EQ(Font->Draws[0].centreVertically, c.vertical == EGUIA_CENTER);
    }
}

TEST_F(GUIStaticTextTest, ColoursBorderAndBackground)
{
    CGUIStaticText* t = text(u"hi", 100, false);
    t->setBorder(true);
    // Setting the colour also switches the background on; no separate call is made here.
    t->setBackgroundColor(video::SColor(0xFF102030));
    Driver->clearRecords();
    t->draw();
    ASSERT_FALSE(Driver->rects.empty());
    // The fill has to come first, or it would cover the border.
    EXPECT_EQ(Driver->rects[0].area, t->absoluteRect());
    EXPECT_EQ(Driver->rects[0].upperLeft, video::SColor(0xFF102030));
    EXPECT_GT(Driver->rects.size(), 1u) << "the sunken border";
    ASSERT_EQ(Font->Draws.size(), 1u);
    EXPECT_EQ(Font->Draws[0].rect.UpperLeftCorner.X, 50 + Env->skin()->size(EGSS_TEXT_DISTANCE_X));
    EXPECT_EQ(Font->Draws[0].colour, Env->skin()->color(EGSC_BUTTON_TEXT));

    t->setEnabled(false);
    t->draw();
    EXPECT_EQ(Font->Draws.back().colour, Env->skin()->color(EGSC_GRAY_TEXT));
    // An override colour wins even over the grey of a disabled text; switching it off brings the
    // grey back, since the text is still disabled.
    t->setOverrideColor(video::SColor(0xFFABCDEF));
    t->draw();
    EXPECT_EQ(Font->Draws.back().colour, video::SColor(0xFFABCDEF));
    t->setOverrideColorEnabled(false);
    t->draw();
    EXPECT_EQ(Font->Draws.back().colour, Env->skin()->color(EGSC_GRAY_TEXT));

    // The background colour defaults to the skin's face.
    EXPECT_EQ(text(u"", 10)->getReferenceCount(), 1);
    Driver->clearRecords();
    CGUIStaticText* plain = static_cast<CGUIStaticText*>(
        Env->addStaticText(u"", core::recti(0, 0, 10, 10), false, false, nullptr, -1, true));
    plain->draw();
    ASSERT_EQ(Driver->rects.size(), 1u);
    EXPECT_EQ(Driver->rects[0].upperLeft, Env->skin()->color(EGSC_3D_FACE));
}

TEST_F(GUIStaticTextTest, WithoutASkinNothingIsDrawnAndTheHeightIsZero)
{
    // "ab cd", "ef", "ghijk" with 8-pixel glyphs; "ab cd ef", "ghijk" with
    // 4-pixel ones.
    CGUIStaticText* t = text(u"ab cd ef ghijk", 40);
    std::vector<std::string> trace;
    auto* child = new ulx::test::TestElement(t, 4, core::recti(0, 0, 5, 5), &trace);
    // The parent keeps its own reference to the child, so the one from new is given back at once.
    child->releaseReference();
    // Three lines of 10 pixels give 30, and the widest, "ab cd" or "ghijk", has 5 glyphs of 8
    // pixels. A spacing of 2 adds 6 to the height.
    EXPECT_EQ(t->textHeight(), 30);
    EXPECT_EQ(t->textWidth(), 40);
    Font->Spacing = 2;
    EXPECT_EQ(t->textHeight(), 36) << "the line spacing counts per line";

    Held<FixedFont> own(new FixedFont(4));
    // The override font has to be set while there is still a skin, because the lines are not
    // rebuilt without one.
    t->setOverrideFont(own.get());
    Env->setSkin(nullptr);
    // The height needs the skin even with an override font, whereas the width below gets by with
    // the font alone.
    EXPECT_EQ(t->textHeight(), 0);
    EXPECT_EQ(t->textWidth(), 32) << "the widest line measured with the override font";
    t->setWordWrap(false);
    // Unwrapped, the whole text is measured: 14 glyphs of 4 pixels.
    EXPECT_EQ(t->textWidth(), 56);
    Driver->clearRecords();
    t->draw();
    EXPECT_TRUE(own->Draws.empty());
    // Drawing stops before the children, so the child leaves no trace either.
    EXPECT_TRUE(trace.empty());

    // With neither font: 0.
    t->setOverrideFont(nullptr);
    EXPECT_EQ(t->textWidth(), 0);
}

TEST_F(GUIStaticTextTest, AttributesRoundTrip)
{
    CGUIStaticText* t = text(u"label", 100, true);
    t->setBorder(true);
    t->setBackground(true);
    t->setOverrideColor(video::SColor(0x80112233));
    t->setTextAlignment(EGUIA_CENTER, EGUIA_LOWERRIGHT);
    Held<io::CAttributes> bag(new io::CAttributes);
    t->writeAttributes(bag.get());
    EXPECT_STREQ(bag->fetchEnum("HTextAlign"), "center");
    EXPECT_STREQ(bag->fetchEnum("VTextAlign"), "lowerRight");

    // The copy starts with other text, width and wrapping, so the matches below must come from the
    // attributes.
    CGUIStaticText* copy = text(u"", 10, false);
    copy->readAttributes(bag.get());
    Held<io::CAttributes> again(new io::CAttributes);
    copy->writeAttributes(again.get());
    for (const char* key : {"Border", "OverrideColorEnabled", "WordWrap", "Background"})
        EXPECT_EQ(again->fetchBool(key), bag->fetchBool(key)) << key;
    EXPECT_EQ(again->fetchColor("OverrideColor"), video::SColor(0x80112233));
    EXPECT_STREQ(again->fetchEnum("HTextAlign"), "center");
    EXPECT_STREQ(again->fetchEnum("VTextAlign"), "lowerRight");
    EXPECT_EQ(std::u16string(copy->text()), u"label");
    EXPECT_TRUE(copy->isWordWrap());
    EXPECT_EQ(lines(copy), (std::vector<std::u16string>{u"label"}));

    // The colour is read without switching it on; unknown alignments read
    // as -1, draw as the first and are written back empty.
    Held<io::CAttributes> partial(new io::CAttributes);
    partial->appendColor("OverrideColor", video::SColor(0xFF445566));
    partial->appendString("HTextAlign", "sideways");
    copy->readAttributes(partial.get());
    // The copy had its override colour switched on by the first read; the key missing from this
    // bag reads as false and switches it off.
    EXPECT_FALSE(copy->isOverrideColorEnabled());
    EXPECT_EQ(copy->overrideColor(), video::SColor(0xFF445566));
    Held<io::CAttributes> written(new io::CAttributes);
    copy->writeAttributes(written.get());
    EXPECT_STREQ(written->fetchEnum("HTextAlign"), "");
}

} // namespace
} // namespace ulx::gui::test
