// The in-out fader: the cover's colour over a fade in and a fade out, a
// fade of no length, the colour pair, the environment's screen-sized
// fader and the attribute form.

#include "GUIEnvironmentTestSupport.h"

#include "foundation/io/CAttributes.h"
#include "gui/CGUIInOutFader.h"

namespace ulx::gui::test {
namespace {

using ulx::test::FrozenVirtualTime;

// Freezes the clock so that a fade's colour at a given millisecond can be checked exactly. A fade
// starts at the time the clock shows when fadeIn() or fadeOut() is called; coverAt() then moves
// the clock, draws, and reads the colour from the recorded rectangle. In both directions the
// colour runs from fullColor() to transColor(); the direction decides which of the two set colours
// goes in which place.
class GUIInOutFaderTest : public GUIEnvironmentTest
{
protected:
    // The colour the fader covers with at the time, or none.
    std::optional<video::SColor> coverAt(u32 timeMs)
    {
        Clock.set(timeMs);
        Driver->clearRecords();
        fader->draw();
        if (Driver->rects.empty())
            return std::nullopt;
        // EXPECT is needed here, as ASSERT cannot be used in a function that returns a value.
        EXPECT_EQ(Driver->rects.size(), 1u);
        EXPECT_EQ(Driver->rects[0].area, core::recti(10, 20, 110, 70));
        return Driver->rects[0].upperLeft;
    }

    // Members are initialised in this order: the clock is frozen before the fader exists, and Area
    // has its value before its address is passed on.
    FrozenVirtualTime Clock{1000};
    core::recti Area{10, 20, 110, 70};
    CGUIInOutFader* fader = static_cast<CGUIInOutFader*>(Env->addInOutFader(&Area, nullptr, 2));
};

TEST_F(GUIInOutFaderTest, AFadeInUncoversAndThenStopsDrawing)
{
    EXPECT_EQ(fader->type(), EGUIET_IN_OUT_FADER);
    EXPECT_STREQ(fader->typeName(), "inOutFader");
    EXPECT_EQ(coverAt(1000), std::nullopt) << "nothing before a fade";

    fader->fadeIn(1000);
    EXPECT_EQ(coverAt(1000), video::SColor(0xFF000000));
    // 255 * 500 / 1000 = 127.5, cut to 127, which is 0x7F.
    EXPECT_EQ(coverAt(1500), video::SColor(0x7F000000)) << "half the alpha, truncated";
    EXPECT_FALSE(fader->isReady());
    // The end time itself still belongs to the fade: a rectangle with alpha 0 is drawn, and one
    // millisecond later there is none.
    EXPECT_EQ(coverAt(2000), video::SColor(0x00000000));
    EXPECT_EQ(coverAt(2001), std::nullopt);
    EXPECT_TRUE(fader->isReady());
    EXPECT_EQ(fader->action(), 0);
    // The clock goes back into the fade's span, which shows that the end is remembered and not
    // worked out from the time again.
    EXPECT_EQ(coverAt(1500), std::nullopt) << "an ended fade-in stays ended";
}

TEST_F(GUIInOutFaderTest, AFadeOutCoversAndKeepsCovering)
{
    fader->setColor(video::SColor(0x00FF0000));
    // The colour is kept as given, and an opaque one is derived from it by setting the alpha to
    // 0xFF.
    EXPECT_EQ(fader->opaqueColor(), video::SColor(0xFFFF0000));
    EXPECT_EQ(fader->color(), video::SColor(0x00FF0000));
    // No fade runs: the pair being drawn stays as it was.
    EXPECT_EQ(fader->fullColor(), video::SColor(0xFF000000));
    EXPECT_EQ(fader->transColor(), video::SColor(0));

    fader->fadeOut(1000);
    EXPECT_EQ(fader->fullColor(), video::SColor(0x00FF0000));
    EXPECT_EQ(fader->transColor(), video::SColor(0xFFFF0000));
    EXPECT_EQ(coverAt(1000), video::SColor(0x00FF0000));
    // A quarter of the way: 255 * 250 / 1000 = 63.75, cut to 63, which is 0x3F.
    EXPECT_EQ(coverAt(1250), video::SColor(0x3FFF0000));
    EXPECT_EQ(coverAt(5000), video::SColor(0xFFFF0000));
    EXPECT_EQ(coverAt(9000), video::SColor(0xFFFF0000));
    EXPECT_EQ(fader->action(), 2);

    // Colours set during a fade take over its pair.
    fader->setColors(video::SColor(0xFF00FF00), video::SColor(0x0000FF00));
    // The fade-out is past its end but still in force, so the new end colour, the first argument,
    // shows at once.
    EXPECT_EQ(coverAt(9000), video::SColor(0xFF00FF00));
}

TEST_F(GUIInOutFaderTest, AFadeOfNoLengthShowsItsEndAtOnce)
{
    // A length of 0 leaves no span to take a fraction of, so the end colour has to come without an
    // interpolation.
    fader->fadeOut(0);
    EXPECT_EQ(coverAt(1000), video::SColor(0xFF000000));
    EXPECT_FALSE(fader->isReady());
    EXPECT_EQ(coverAt(1001), video::SColor(0xFF000000));

    // The clock was left at 1001, so this fade starts and ends there: that millisecond draws the
    // clear end colour, the next one nothing.
    fader->fadeIn(0);
    EXPECT_EQ(coverAt(1001), video::SColor(0x00000000));
    EXPECT_EQ(coverAt(1002), std::nullopt);
}

TEST_F(GUIInOutFaderTest, HiddenFadersAndTheirChildrenAreNotDrawn)
{
    std::vector<std::string> trace;
    auto* child = new ulx::test::TestElement(fader, 9, core::recti(0, 0, 5, 5), &trace);
    child->releaseReference();
    fader->draw();
    EXPECT_TRUE(trace.empty()) << "no fade, no children";
    fader->fadeOut(100);
    fader->setVisible(false);
    EXPECT_EQ(coverAt(1050), std::nullopt);
    EXPECT_TRUE(trace.empty());
    fader->setVisible(true);
    EXPECT_NE(coverAt(1050), std::nullopt);
    // One entry shows that the hidden draw before it did not reach the child.
    EXPECT_EQ(trace, std::vector<std::string>{"draw 9"});
}

TEST_F(GUIInOutFaderTest, WithoutARectangleItCoversTheScreen)
{
    IGUIInOutFader* screen = Env->addInOutFader();
    EXPECT_EQ(screen->relativeRect(), core::recti(0, 0, 800, 600));
}

TEST_F(GUIInOutFaderTest, TheAttributeFormHoldsTheDrawnPairOnly)
{
    Held<io::CAttributes> bag(new io::CAttributes(Driver.get()));
    fader->writeAttributes(bag.get());
    EXPECT_EQ(bag->fetchColor("FullColor"), video::SColor(0xFF000000));
    EXPECT_EQ(bag->fetchColor("TransColor"), video::SColor(0));

    bag->storeColor("FullColor", video::SColor(0xFF0000FF));
    bag->storeColor("TransColor", video::SColor(0x000000FF));
    auto* copy = static_cast<CGUIInOutFader*>(Env->addInOutFader(&Area));
    copy->readAttributes(bag.get());
    EXPECT_EQ(copy->fullColor(), video::SColor(0xFF0000FF));
    EXPECT_EQ(copy->transColor(), video::SColor(0x000000FF));
    EXPECT_EQ(copy->color(), video::SColor(0)) << "the pair set is not part of the form";
    // The next fade takes its pair from the colours set again.
    copy->fadeIn(10);
    // Opaque black again: fadeIn() overwrites the blue pair read from the bag with the pair that
    // belongs to color() 0.
    EXPECT_EQ(copy->fullColor(), video::SColor(0xFF000000));
}

} // namespace
} // namespace ulx::gui::test
