// The scroll bar: its buttons and slider geometry, the setters' limits, the
// reports of keys, buttons and the wheel, the tray press repeated on the
// real clock, dragging, huge maxima, and the attribute form.

#include "GUIEnvironmentTestSupport.h"

#include "foundation/io/CAttributes.h"
#include "gui/CGUIButton.h"
#include "gui/CGUIScrollBar.h"
#include "support/FakeClock.h"

namespace ulx::gui::test {
namespace {

class GUIScrollBarTest : public GUIEnvironmentTest
{
protected:
    CGUIScrollBar* addBar(bool horizontal, const core::recti& rect, IGUIElement* parent = nullptr)
    {
        return static_cast<CGUIScrollBar*>(Env->addScrollBar(horizontal, rect, parent, 3));
    }
    size_t changes() const { return receivedGUIEvents(EGUIEventKind::ScrollBarChanged).size(); }
    bool send(CGUIScrollBar* bar, EMouseEventKind kind, s32 x, s32 y, f32 wheel = 0.0f)
    {
        return bar->handleEvent(mouseEvent(kind, x, y, wheel));
    }
};

TEST_F(GUIScrollBarTest, ButtonsSitAtBothEndsAndTheSliderBetweenThem)
{
    CGUIScrollBar* bar = addBar(false, core::recti(10, 10, 30, 110));
    EXPECT_EQ(bar->type(), EGUIET_SCROLL_BAR);
    EXPECT_STREQ(bar->typeName(), "scrollBar");
    EXPECT_TRUE(bar->isTabStop());
    EXPECT_EQ(bar->max(), 100);
    EXPECT_EQ(bar->upButton()->relativeRect(), core::recti(0, 0, 20, 20));
    EXPECT_EQ(bar->downButton()->relativeRect(), core::recti(0, 80, 20, 100));
    EXPECT_TRUE(bar->upButton()->isSubElement());
    EXPECT_FALSE(bar->downButton()->isTabStop());

    // Factor (100 - 3 * 20) / 100 = 0.4: at 50 the slider starts 30 + 20 -
    // 10 pixels below the top and is 20 long.
    bar->setValue(50);
    EXPECT_EQ(bar->drawPosition(), 30);
    bar->draw();
    EXPECT_EQ(bar->sliderRect(), core::recti(10, 50, 30, 70));
    // At both ends it touches the buttons.
    bar->setValue(0);
    bar->draw();
    EXPECT_EQ(bar->sliderRect(), core::recti(10, 30, 30, 50));
    bar->setValue(100);
    bar->draw();
    EXPECT_EQ(bar->sliderRect(), core::recti(10, 70, 30, 90));

    // A horizontal bar made longer keeps its buttons at the ends.
    CGUIScrollBar* wide = addBar(true, core::recti(0, 0, 100, 16));
    EXPECT_EQ(wide->downButton()->relativeRect(), core::recti(84, 0, 100, 16));
    wide->setDesiredRect(core::recti(0, 0, 200, 16));
    EXPECT_EQ(wide->upButton()->relativeRect(), core::recti(0, 0, 16, 16));
    EXPECT_EQ(wide->downButton()->relativeRect(), core::recti(184, 0, 200, 16));
}

TEST_F(GUIScrollBarTest, SettersKeepTheirLimits)
{
    CGUIScrollBar* bar = addBar(false, core::recti(0, 0, 20, 100));
    bar->setValue(150);
    EXPECT_EQ(bar->value(), 100);
    bar->setValue(-5);
    EXPECT_EQ(bar->value(), 0);

    bar->setValue(80);
    bar->setMax(40);
    EXPECT_EQ(bar->value(), 40) << "a lower maximum clamps the value";
    bar->setMax(-3);
    EXPECT_EQ(bar->max(), 0);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_FALSE(bar->upButton()->isEnabled());
    EXPECT_FALSE(bar->downButton()->isEnabled());
    bar->draw();
    EXPECT_EQ(bar->sliderRect(), bar->absoluteRect()) << "no slider without a range";
    bar->setMax(1);
    EXPECT_TRUE(bar->upButton()->isEnabled());

    const struct
    {
        s32 given, small, large;
    } steps[] = {{0, 10, 50}, {-1, 10, 50}, {1, 1, 1}, {7, 7, 7}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.given);
        bar->setSmallStep(step.given);
        bar->setLargeStep(step.given);
        EXPECT_EQ(bar->smallStep(), step.small);
        EXPECT_EQ(bar->largeStep(), step.large);
    }
}

TEST_F(GUIScrollBarTest, KeysMoveTheValueAndReportOnlyChanges)
{
    CGUIScrollBar* bar = addBar(false, core::recti(0, 0, 20, 100));
    bar->setSmallStep(3);
    bar->setLargeStep(30);
    const struct
    {
        s32 code;
        s32 from, to;
    } keys[] = {{33, 50, 20}, {34, 50, 80}, {35, 50, 100}, {36, 50, 0}, {37, 50, 47},
                {38, 50, 47}, {39, 50, 53}, {40, 50, 53},  {33, 10, 0},  {40, 99, 100}};
    for (const auto& key : keys) {
        SCOPED_TRACE(key.code);
        bar->setValue(key.from);
        const size_t before = changes();
        EXPECT_TRUE(bar->handleEvent(keyEvent(key.code)));
        EXPECT_EQ(bar->value(), key.to);
        EXPECT_EQ(changes(), before + 1);
    }
    // No change, no report, but the key is taken; releases and other keys
    // pass on.
    bar->setValue(0);
    const size_t before = changes();
    EXPECT_TRUE(bar->handleEvent(keyEvent(36)));
    EXPECT_FALSE(bar->handleEvent(keyEvent(40, false)));
    EXPECT_FALSE(bar->handleEvent(keyEvent(65, true, u'a')));
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(changes(), before);

    // A disabled bar takes nothing.
    bar->setEnabled(false);
    EXPECT_FALSE(bar->handleEvent(keyEvent(40)));
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(GUIScrollBarTest, ButtonClicksAlwaysReportAndTheWheelNeedsTheFocus)
{
    ulx::test::FrozenVirtualTime clock(1000);
    CGUIScrollBar* bar = addBar(false, core::recti(0, 0, 20, 100));
    // The up button at value 0: pressed and released through the
    // environment, reported although the value stays.
    Env->postEvent(mouseEvent(EMK_LEFT_PRESSED, 10, 10));
    Env->postEvent(mouseEvent(EMK_LEFT_RELEASED, 10, 10));
    EXPECT_EQ(bar->value(), 0);
    ASSERT_EQ(changes(), 1u);
    EXPECT_EQ(receivedGUIEvents(EGUIEventKind::ScrollBarChanged)[0].gui.caller, bar);
    Env->postEvent(mouseEvent(EMK_LEFT_PRESSED, 10, 90));
    Env->postEvent(mouseEvent(EMK_LEFT_RELEASED, 10, 90));
    EXPECT_EQ(bar->value(), 10);
    EXPECT_EQ(changes(), 2u);

    // The wheel without the focus passes on and changes nothing.
    Env->setFocus(nullptr);
    EXPECT_FALSE(send(bar, EMK_WHEEL, 10, 50, -2.0f));
    EXPECT_EQ(bar->value(), 10);
    EXPECT_EQ(changes(), 2u);
    // With it: notches truncated, one step each, reported even when the
    // value stays.
    Env->setFocus(bar);
    EXPECT_TRUE(send(bar, EMK_WHEEL, 10, 50, -2.7f));
    EXPECT_EQ(bar->value(), 30);
    EXPECT_TRUE(send(bar, EMK_WHEEL, 10, 50, 0.5f));
    EXPECT_EQ(bar->value(), 30);
    EXPECT_EQ(changes(), 4u);
}

TEST_F(GUIScrollBarTest, AHeldTrayPressStepsByTheLargeStepEvery200MsOfRealTime)
{
    ulx::test::FakeClock clock(1000000, 1000);
    // 260 long and 20 thick with a maximum of 200: one value per pixel.
    CGUIScrollBar* bar = addBar(false, core::recti(0, 0, 20, 260));
    bar->setMax(200);
    bar->draw();
    ASSERT_EQ(bar->sliderRect(), core::recti(0, 20, 20, 40));

    // 180 values beyond the slider.
    EXPECT_TRUE(send(bar, EMK_LEFT_PRESSED, 10, 210));
    std::vector<s32> values;
    const auto frame = [&](u64 advanceMs) {
        clock.advanceMs(advanceMs);
        bar->draw();
        values.push_back(bar->value());
    };
    frame(0);
    frame(200); // not more than 200 ms after the step
    frame(1);
    frame(201);
    frame(201);
    frame(201);
    EXPECT_EQ(values, (std::vector<s32>{50, 50, 100, 150, 180, 180}));
    EXPECT_EQ(changes(), 4u);

    // Released, the repeat stops.
    EXPECT_TRUE(send(bar, EMK_LEFT_RELEASED, 10, 30));
    bar->setValue(0);
    frame(1000);
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(GUIScrollBarTest, DraggingTheSliderPastTheEndsGivesTheEnds)
{
    CGUIScrollBar* bar = addBar(false, core::recti(0, 0, 20, 100));
    bar->draw();
    EXPECT_TRUE(send(bar, EMK_LEFT_PRESSED, 10, 25));
    EXPECT_TRUE(send(bar, EMK_MOVED, 10, 60));
    // (60 - 30) / 40 * 100.
    EXPECT_EQ(bar->value(), 75);
    EXPECT_TRUE(send(bar, EMK_MOVED, 10, 500));
    EXPECT_EQ(bar->value(), 100);
    EXPECT_TRUE(send(bar, EMK_LEFT_RELEASED, 10, -500));
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(changes(), 3u);
    // Not dragging any more: moves pass on.
    EXPECT_FALSE(send(bar, EMK_MOVED, 10, 60));
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(GUIScrollBarTest, AShortBarWithTheLargestMaximumStaysWithinTheIntRange)
{
    CGUIScrollBar* bar = addBar(true, core::recti(0, 0, 40, 12));
    bar->setMax(INT32_MAX);
    bar->draw();
    ASSERT_EQ(bar->sliderRect(), core::recti(12, 0, 24, 12));
    EXPECT_TRUE(send(bar, EMK_LEFT_PRESSED, 18, 6));
    EXPECT_TRUE(send(bar, EMK_MOVED, 100000, 6));
    EXPECT_EQ(bar->value(), INT32_MAX);
    EXPECT_TRUE(send(bar, EMK_MOVED, -100000, 6));
    EXPECT_EQ(bar->value(), 0);
    EXPECT_TRUE(send(bar, EMK_MOVED, INT32_MAX, 6));
    EXPECT_EQ(bar->value(), INT32_MAX);
    bar->draw();
    EXPECT_EQ(bar->sliderRect(), core::recti(16, 0, 28, 12));
}

TEST_F(GUIScrollBarTest, TheAttributeFormKeepsOrientationValueRangeAndSteps)
{
    CGUIScrollBar* bar = addBar(true, core::recti(0, 0, 100, 16));
    bar->setMax(500);
    bar->setValue(123);
    bar->setSmallStep(4);
    bar->setLargeStep(40);
    Held<io::CAttributes> bag(new io::CAttributes());
    bar->writeAttributes(bag.get());
    EXPECT_TRUE(bag->fetchBool("Horizontal"));
    EXPECT_EQ(bag->fetchInt("Value"), 123);

    CGUIScrollBar* copy = addBar(false, core::recti(0, 0, 20, 100));
    copy->readAttributes(bag.get());
    EXPECT_TRUE(copy->isHorizontal());
    EXPECT_EQ(copy->relativeRect(), core::recti(0, 0, 100, 16));
    EXPECT_EQ(copy->max(), 500);
    EXPECT_EQ(copy->value(), 123);
    EXPECT_EQ(copy->smallStep(), 4);
    EXPECT_EQ(copy->largeStep(), 40);
    EXPECT_EQ(copy->downButton()->relativeRect(), core::recti(84, 0, 100, 16));

    // Values a file may hold: the value is clamped to the range read.
    Held<io::CAttributes> odd(new io::CAttributes());
    odd->appendInt("Max", -7);
    odd->appendInt("Value", 9);
    odd->appendInt("SmallStep", INT32_MIN);
    copy->readAttributes(odd.get());
    EXPECT_EQ(copy->max(), 0);
    EXPECT_EQ(copy->value(), 0);
    EXPECT_EQ(copy->smallStep(), 10);
    EXPECT_EQ(copy->largeStep(), 50);
}

} // namespace
} // namespace ulx::gui::test
