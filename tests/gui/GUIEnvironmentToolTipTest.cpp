// Tool tips on the stopped virtual clock: when one opens, where it stands and
// how big it is, the half-second the next one gains, and the old one after
// clear.

#include "GUIEnvironmentTestSupport.h"

#include "gui/IGUIStaticText.h"

namespace ulx::gui::test {
namespace {

using ulx::test::FrozenVirtualTime;

class GUIEnvironmentToolTipTest : public GUIEnvironmentTest
{
protected:
    GUIEnvironmentToolTipTest()
    {
        Env->skin()->setFont(Font.get(), EGSF_TOOLTIP);
        left->setToolTipText(u"left tip");
        right->setToolTipText(u"right");
    }

    // Draws a frame at the time: the tip, when its time has come, opens in
    // the frame's afterDraw.
    IGUIStaticText* frameAt(u32 timeMs)
    {
        Clock.set(timeMs);
        Env->drawAll();
        return Env->toolTipElement();
    }
    void moveTo(u32 timeMs, s32 x, s32 y)
    {
        Clock.set(timeMs);
        Env->postEvent(mouseEvent(EMK_MOVED, x, y));
    }

    FrozenVirtualTime Clock{0};
    Held<FixedFont> Font{new FixedFont};
    ProbeElement* left = addProbe(1, core::recti(0, 100, 400, 600));
    ProbeElement* right = addProbe(2, core::recti(400, 0, 800, 600));
};

TEST_F(GUIEnvironmentToolTipTest, OpensASecondAfterTheHoverAboveAndRightOfThePointerSizedByFontAndSkin)
{
    moveTo(5000, 100, 300);
    EXPECT_EQ(frameAt(5999), nullptr);
    IGUIStaticText* tip = frameAt(6000);
    ASSERT_NE(tip, nullptr);

    // 8 letters of 8 pixels plus the metallic skin's text distances (3, 2)
    // on both sides; the top 1 pixel above the height, the bottom 2 above
    // the pointer before the height is fitted to the one wrapped line.
    const s32 width = 8 * 8 + 2 * Env->skin()->size(EGSS_TEXT_DISTANCE_X);
    const s32 height = 10 + 2 * Env->skin()->size(EGSS_TEXT_DISTANCE_Y);
    EXPECT_EQ(tip->relativeRect(), core::recti(100, 300 - height - 1, 100 + width, 300 - height - 1 + 10));
    EXPECT_EQ(tip->textHeight(), 10);
    EXPECT_EQ(tip->parent(), Env->rootElement());
    EXPECT_TRUE(tip->isSubElement());
    EXPECT_EQ(tip->overrideFont(), Font.get());
    EXPECT_EQ(tip->overrideColor(), Env->skin()->color(EGSC_TOOLTIP));
    EXPECT_TRUE(tip->isOverrideColorEnabled());
    EXPECT_EQ(std::u16string(tip->text()), u"left tip");

    // Drawn from the next frame on, on top, with the tip colour.
    Font->Draws.clear();
    frameAt(6016);
    ASSERT_FALSE(Font->Draws.empty());
    EXPECT_EQ(Font->Draws.back().text, u"left tip");
    EXPECT_EQ(Font->Draws.back().colour, Env->skin()->color(EGSC_TOOLTIP));
    EXPECT_EQ(Env->rootElement()->children().getLast()->element, tip);
    // Staying on the element keeps the same tip.
    moveTo(7000, 120, 310);
    EXPECT_EQ(frameAt(7000), tip);
}

TEST_F(GUIEnvironmentToolTipTest, IsMovedOntoTheScreenWhenItFitsAndLeftAloneWhenItDoesNot)
{
    struct Case
    {
        const char* name;
        const wchar* text;
        core::position2di pointer;
        s32 x1, y1;
    };
    const s32 height = 10 + 2 * Env->skin()->size(EGSS_TEXT_DISTANCE_Y);
    const s32 fits = 5 * 8 + 2 * Env->skin()->size(EGSS_TEXT_DISTANCE_X);
    const Case cases[] = {
        {"past the right edge", u"tip 5", {790, 300}, 800 - fits, 300 - height - 1},
        {"past the top edge", u"tip 5", {500, 5}, 500, 0},
        {"wider than the screen", u"a tip of more than a hundred characters is wider than the eight hundred pixels "
                                  u"of the screen and stays where it is",
         {790, 5}, 790, 5 - height - 1},
    };
    u32 time = 10000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        right->setToolTipText(c.text);
        // Off onto the root and on again, so that each case opens a tip of
        // its own.
        moveTo(time, 100, 50);
        moveTo(time += 2000, c.pointer.X, c.pointer.Y);
        IGUIStaticText* tip = frameAt(time += 2000);
        ASSERT_NE(tip, nullptr);
        EXPECT_EQ(tip->relativeRect().UpperLeftCorner, core::position2di(c.x1, c.y1));
    }
}

TEST_F(GUIEnvironmentToolTipTest, AnotherElementGainsHalfASecondOnTheStamp)
{
    moveTo(5000, 100, 300);
    ASSERT_NE(frameAt(6000), nullptr);
    // A hover change closes the open tip and moves the stamp from 5000 to
    // 5500 only, not to the time of the move.
    moveTo(6100, 500, 300);
    EXPECT_EQ(Env->toolTipElement(), nullptr);
    EXPECT_EQ(frameAt(6499), nullptr);
    IGUIStaticText* tip = frameAt(6500);
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(std::u16string(tip->text()), u"right");

    // So a tip may open at the very next frame after a move: stamp 6000.
    moveTo(6600, 100, 300);
    EXPECT_EQ(frameAt(6999), nullptr);
    EXPECT_NE(frameAt(7000), nullptr);

    // Without an open tip the same: onto the root (closing it, stamp 6500),
    // then onto an element, 7000.
    moveTo(7100, 100, 50);
    moveTo(7200, 500, 300);
    EXPECT_EQ(frameAt(7999), nullptr);
    EXPECT_NE(frameAt(8000), nullptr);
}

TEST_F(GUIEnvironmentToolTipTest, AfterClearTheOldTipIsNotDrawnAndNoneOpensUntilTheHoverChanges)
{
    moveTo(5000, 100, 300);
    IGUIStaticText* tip = frameAt(6000);
    ASSERT_NE(tip, nullptr);

    Env->clear();
    EXPECT_EQ(Env->toolTipElement(), tip);
    EXPECT_EQ(tip->parent(), nullptr);
    Driver->clearRecords();
    Font->Draws.clear();
    EXPECT_EQ(frameAt(9000), tip);
    EXPECT_TRUE(Driver->rects.empty());
    EXPECT_TRUE(Font->Draws.empty());

    // A new element under the pointer with a tip: the hover change lets the
    // old tip go, and a new one opens later.
    ProbeElement* again = addProbe(3, core::recti(0, 100, 400, 600));
    again->setToolTipText(u"again");
    moveTo(9100, 100, 300);
    EXPECT_EQ(Env->toolTipElement(), nullptr);
    IGUIStaticText* next = frameAt(20000);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(std::u16string(next->text()), u"again");
}

TEST_F(GUIEnvironmentToolTipTest, NoTipForTheRootAnEmptyTextOrASkinWithoutFont)
{
    moveTo(5000, 100, 50);
    EXPECT_EQ(frameAt(9000), nullptr) << "the root";

    left->setToolTipText(u"");
    moveTo(10000, 100, 300);
    EXPECT_EQ(frameAt(20000), nullptr) << "an empty text";

    left->setToolTipText(u"x");
    Env->skin()->setFont(nullptr, EGSF_TOOLTIP);
    Env->skin()->setFont(nullptr, EGSF_DEFAULT);
    EXPECT_EQ(frameAt(30000), nullptr) << "no font";
    Env->setSkin(nullptr);
    EXPECT_EQ(frameAt(40000), nullptr) << "no skin";
}

} // namespace
} // namespace ulx::gui::test
