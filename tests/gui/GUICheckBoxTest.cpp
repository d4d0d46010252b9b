// The check box: toggling by mouse and keys and what cancels it, a box
// without a parent, drawing the square, the mark and the label, and the
// attribute form.

#include "GUIEnvironmentTestSupport.h"

#include "foundation/io/CAttributes.h"
#include "gui/CGUICheckBox.h"
#include "gui/CGUISkin.h"

namespace ulx::gui::test {
namespace {

using ulx::test::FrozenVirtualTime;

// A skin that notes its sunken panes and icons before drawing them.
class RecordingSkin : public CGUISkin
{
public:
    explicit RecordingSkin(video::IVideoDriver* driver) : CGUISkin(EGSK_WINDOWS_METALLIC, driver) {}

    // One sunken pane as the check box asked for it: its fill colour and its rectangle before
    // clipping.
    struct Pane
    {
        video::SColor color;
        core::recti rect;
    };
    struct Icon
    {
        EGUISkinIcon icon;
        core::position2di position;
        // Both times are kept as the caller passed them, so a test can tell when the animation
        // began from when the mark was drawn.
        u32 start, now;
    };

    void drawSunkenPane(IGUIElement* element, video::SColor color, bool flat, bool fillBackground,
                        const core::recti& rect, const core::recti* clip) override
    {
        // The arguments are noted first and then handed on to the real skin, so recording does not
        // change what reaches the driver.
        Panes.push_back({color, rect});
        CGUISkin::drawSunkenPane(element, color, flat, fillBackground, rect, clip);
    }
    void drawIcon(IGUIElement* element, EGUISkinIcon icon, const core::position2di& position, u32 startTimeMs,
                  u32 currentTimeMs, bool loop, const core::recti* clip) override
    {
        Icons.push_back({icon, position, startTimeMs, currentTimeMs});
        CGUISkin::drawIcon(element, icon, position, startTimeMs, currentTimeMs, loop, clip);
    }

    // Both lists grow with each draw, so a test that draws more than once clears them before it
    // counts again.
    std::vector<Pane> Panes;
    std::vector<Icon> Icons;
};

// Members are built in declaration order, ahead of the constructor body: the clock is frozen
// first, and the box already exists when the recording skin is installed. The box therefore has to
// look its skin up later than its own construction for the drawing test to see anything.
class GUICheckBoxTest : public GUIEnvironmentTest
{
protected:
    GUICheckBoxTest()
    {
        Env->setSkin(Skin.get());
        Skin->setFont(Font.get(), EGSF_DEFAULT);
    }

    // Counts the change reports received so far in the test, so expectations on it are running
    // totals.
    size_t toggles() const { return receivedGUIEvents(EGUIEventKind::CheckBoxChanged).size(); }
    bool post(const SEngineEvent& event) { return Env->postEvent(event); }

    FrozenVirtualTime Clock{1000};
    Held<FixedFont> Font{new FixedFont};
    Held<RecordingSkin> Skin{new RecordingSkin(Driver.get())};
    // The box is 100 by 30 pixels at (100, 100), which makes (150, 115) its centre. It is a plain
    // pointer, so the fixture holds no reference of its own.
    IGUICheckBox* box = Env->addCheckBox(false, core::recti(100, 100, 200, 130), nullptr, 3, u"Sound");
};

TEST_F(GUICheckBoxTest, IsATabStopWithItsText)
{
    EXPECT_EQ(box->type(), EGUIET_CHECK_BOX);
    EXPECT_STREQ(box->typeName(), "checkBox");
    EXPECT_EQ(std::u16string(box->text()), u"Sound");
    EXPECT_TRUE(box->isTabStop());
    EXPECT_FALSE(box->isChecked());
    EXPECT_TRUE(Env->addCheckBox(true, core::recti(0, 0, 5, 5))->isChecked());
}

TEST_F(GUICheckBoxTest, AClickTogglesButAReleaseOutsideDoesNot)
{
    EXPECT_TRUE(post(mouseEvent(EMK_LEFT_PRESSED, 150, 115)));
    EXPECT_EQ(Env->focus(), box);
    EXPECT_TRUE(post(mouseEvent(EMK_LEFT_RELEASED, 150, 115)));
    EXPECT_TRUE(box->isChecked());
    ASSERT_EQ(toggles(), 1u);
    EXPECT_EQ(receivedGUIEvents(EGUIEventKind::CheckBoxChanged)[0].gui.caller, box);
    EXPECT_EQ(Env->focus(), nullptr) << "the release gives the focus up";

    EXPECT_TRUE(post(mouseEvent(EMK_LEFT_PRESSED, 150, 115)));
    // Handed straight to the box instead of posted, so the release arrives there although (300,
    // 300) lies outside its rectangle. The event is still taken, but the check stays as it was.
    EXPECT_TRUE(box->handleEvent(mouseEvent(EMK_LEFT_RELEASED, 300, 300)));
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(toggles(), 1u);

    // A release without a press toggles nothing either.
    EXPECT_TRUE(box->handleEvent(mouseEvent(EMK_LEFT_RELEASED, 150, 115)));
    EXPECT_EQ(toggles(), 1u);
}

TEST_F(GUICheckBoxTest, ReturnAndSpaceToggleOnReleaseAndEscapeCancels)
{
    auto* checkBox = static_cast<CGUICheckBox*>(box);
    // The box starts unchecked, so the first pass checks it and the second unchecks it. Comparing
    // with the state before the press works for both, and two reports result.
    for (const s32 code : {32, 13}) {
        SCOPED_TRACE(code);
        const bool before = box->isChecked();
        EXPECT_TRUE(box->handleEvent(keyEvent(code, true)));
        EXPECT_TRUE(checkBox->isPressed());
        EXPECT_TRUE(box->handleEvent(keyEvent(code, false)));
        EXPECT_NE(box->isChecked(), before);
    }
    EXPECT_EQ(toggles(), 2u);

    EXPECT_TRUE(box->handleEvent(keyEvent(32, true)));
    // Escape lets go of the held key without a toggle, which is why the release that follows finds
    // nothing to finish and returns false.
    EXPECT_TRUE(box->handleEvent(keyEvent(27, true)));
    EXPECT_FALSE(checkBox->isPressed());
    EXPECT_FALSE(box->handleEvent(keyEvent(32, false))) << "nothing held: the release passes on";
    EXPECT_EQ(toggles(), 2u);
    EXPECT_FALSE(box->handleEvent(keyEvent(27, true))) << "Escape with nothing held";
    EXPECT_FALSE(box->handleEvent(keyEvent(65, true, u'a')));

    // Losing the focus lets go as well.
    box->handleEvent(keyEvent(32, true));
    // The key above was delivered directly, so the box is given the focus here to make sure that
    // there is one to lose on the next line.
    Env->setFocus(box);
    Env->setFocus(nullptr);
    EXPECT_FALSE(checkBox->isPressed());

    // A disabled box takes nothing.
    box->setEnabled(false);
    EXPECT_FALSE(box->handleEvent(keyEvent(32, true)));
    EXPECT_FALSE(box->handleEvent(mouseEvent(EMK_LEFT_PRESSED, 150, 115)));
    EXPECT_FALSE(checkBox->isPressed());
}

TEST_F(GUICheckBoxTest, ABoxWithoutAParentNeverToggles)
{
    // Built directly with a null parent instead of through the environment. Held takes over the
    // reference from new, so the box lives until the end of the test.
    Held<CGUICheckBox> orphan(new CGUICheckBox(false, Env.get(), nullptr, 1, core::recti(0, 0, 50, 20)));
    // The press and the release are still taken as usual; what is missing without a parent is the
    // change of state and the report.
    EXPECT_TRUE(orphan->handleEvent(mouseEvent(EMK_LEFT_PRESSED, 10, 10)));
    EXPECT_TRUE(orphan->handleEvent(mouseEvent(EMK_LEFT_RELEASED, 10, 10)));
    EXPECT_TRUE(orphan->handleEvent(keyEvent(32, true)));
    EXPECT_TRUE(orphan->handleEvent(keyEvent(32, false)));
    EXPECT_FALSE(orphan->isChecked());
    EXPECT_EQ(toggles(), 0u);
    // Direct presses can move the focus to the orphan, so it is cleared before the box goes out of
    // scope.
    Env->setFocus(nullptr);
}

TEST_F(GUICheckBoxTest, DrawsTheSquareTheCentredMarkAndTheLabel)
{
    Skin->setSize(EGSS_CHECK_BOX_WIDTH, 18);
    box->draw();
    // The square: 18 pixels at the left edge, centred vertically.
    ASSERT_EQ(Skin->Panes.size(), 1u);
    // With a height of 30 and a square of 18, (30 - 18) / 2 = 6 pixels stay free above it, so it
    // runs from 106 to 124.
    EXPECT_EQ(Skin->Panes[0].rect, core::recti(100, 106, 118, 124));
    EXPECT_EQ(Skin->Panes[0].color, Skin->color(EGSC_ACTIVE_CAPTION));
    EXPECT_TRUE(Skin->Icons.empty());
    ASSERT_EQ(Font->Draws.size(), 1u);
    EXPECT_EQ(Font->Draws[0].text, u"Sound");
    // The label starts 5 pixels right of the square, at 118 + 5 = 123, and takes the rest of the
    // box at full height.
    EXPECT_EQ(Font->Draws[0].rect, core::recti(123, 100, 200, 130));
    EXPECT_FALSE(Font->Draws[0].centreHorizontally);
    EXPECT_TRUE(Font->Draws[0].centreVertically);
    EXPECT_EQ(Font->Draws[0].colour, Skin->color(EGSC_BUTTON_TEXT));

    // Checked and held: a face-coloured square and the mark at its centre,
    // animated from the press.
    box->handleEvent(mouseEvent(EMK_LEFT_PRESSED, 150, 115));
    // Set by code because a release would check the box but also end the press, and this case
    // needs both states together.
    box->setChecked(true);
    Clock.set(1400);
    Skin->Panes.clear();
    box->draw();
    ASSERT_EQ(Skin->Panes.size(), 1u);
    EXPECT_EQ(Skin->Panes[0].color, Skin->color(EGSC_3D_FACE));
    ASSERT_EQ(Skin->Icons.size(), 1u);
    EXPECT_EQ(Skin->Icons[0].icon, EGSI_CHECK_BOX_CHECKED);
    // The mark's position is the centre of the square: 100 + 9 and 106 + 9.
    EXPECT_EQ(Skin->Icons[0].position, core::position2di(109, 115));
    EXPECT_EQ(Skin->Icons[0].start, 1000u);
    EXPECT_EQ(Skin->Icons[0].now, 1400u);

    // An odd height puts the square's top half a pixel up, the centre with it.
    IGUICheckBox* odd = Env->addCheckBox(true, core::recti(0, 0, 40, 25));
    Skin->Icons.clear();
    odd->draw();
    ASSERT_EQ(Skin->Icons.size(), 1u);
    // Here (25 - 18) / 2 is 3.5 and becomes 3, so the centre lies at 3 + 9 = 12.
    EXPECT_EQ(Skin->Icons[0].position, core::position2di(9, 12));

    // Without a skin, drawing must return quietly, and the label is left out along with the
    // square.
    Env->setSkin(nullptr);
    Font->Draws.clear();
    box->draw();
    EXPECT_TRUE(Font->Draws.empty());
}

TEST_F(GUICheckBoxTest, AttributesRoundTrip)
{
    box->setChecked(true);
    Held<io::CAttributes> bag(new io::CAttributes(Driver.get()));
    box->writeAttributes(bag.get());
    EXPECT_TRUE(bag->fetchBool("Checked"));
    // The copy starts with another state, no text and another rectangle, so each match below must
    // come from the bag.
    IGUICheckBox* copy = Env->addCheckBox(false, core::recti(0, 0, 1, 1));
    copy->readAttributes(bag.get());
    EXPECT_TRUE(copy->isChecked());
    EXPECT_EQ(std::u16string(copy->text()), u"Sound");
    EXPECT_EQ(copy->relativeRect(), box->relativeRect());
}

} // namespace
} // namespace ulx::gui::test
