// The tool bar: its place below the full-width strips of its parent, the
// parent's width kept, buttons laid out by their images, the presses it
// takes, and drawing.

#include "GUIEnvironmentTestSupport.h"
#include "GUIRecordingSkin.h"

#include "gui/CGUIToolBar.h"
#include "gui/IGUIButton.h"
#include "video/IImage.h"
#include "video/ITexture.h"

namespace ulx::gui::test {
namespace {

using ulx::test::addTestElement;

// Runs tool bars inside a real GUI environment and checks them from outside, through their
// rectangles, return values and recorded events. Bars are placed from the parent's existing
// children at the time they are added, so the order of creation decides each expected position.
// Buttons are likewise placed from the button before them. The last test swaps the environment's
// skin and draws the same bar with and without one.
class GUIToolBarTest : public GUIEnvironmentTest
{
protected:
    // Goes through an image because the driver builds the texture from one; Held drops the image
    // on return. The texture name comes from the width alone, so the textures within one test use
    // different widths.
    video::ITexture* texture(u32 width, u32 height)
    {
        Held<video::IImage> image(Driver->newImage(video::ECF_A8R8G8B8, core::size2du(width, height)));
        return Driver->addTextureFromImage(("t" + std::to_string(width)).c_str(), image.get());
    }
    const s32 MenuHeight = Env->skin()->size(EGSS_MENU_HEIGHT);
};

TEST_F(GUIToolBarTest, BarsStackBelowTheFullWidthStripsMadeBeforeThem)
{
    // A full-width strip, and elements that are not: indented, narrower, or
    // starting below.
    addTestElement(Env->rootElement(), 1, core::recti(0, 0, 800, 20));
    addTestElement(Env->rootElement(), 2, core::recti(5, 0, 800, 300));
    addTestElement(Env->rootElement(), 3, core::recti(0, 0, 799, 300));
    addTestElement(Env->rootElement(), 4, core::recti(0, 400, 800, 500));
    // Both bars get their place when they are added, so all four elements have to exist before
    // this line.
    IGUIToolBar* first = Env->addToolBar(nullptr, 7);
    IGUIToolBar* second = Env->addToolBar();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->type(), EGUIET_TOOL_BAR);
    EXPECT_STREQ(first->typeName(), "toolBar");
    EXPECT_EQ(first->id(), 7);
    EXPECT_EQ(first->getReferenceCount(), 1);
    // Only element 1 counts, and it ends at 20. Had element 2 or 3 counted, the bar would start at
    // 300.
    EXPECT_EQ(first->relativeRect(), core::recti(0, 20, 800, 20 + MenuHeight));
    EXPECT_EQ(second->relativeRect(), core::recti(0, 20 + MenuHeight, 800, 20 + 2 * MenuHeight));

    // The bar keeps its parent's width.
    ProbeElement* panel = addProbe(9, core::recti(100, 100, 400, 300));
    IGUIToolBar* inside = Env->addToolBar(panel);
    // The rectangle is relative to the panel, whose 300 pixels run from 100 to 400, so the bar
    // starts at 0 and not at 100.
    EXPECT_EQ(inside->relativeRect(), core::recti(0, 0, 300, MenuHeight));
    panel->setDesiredRect(core::recti(100, 100, 500, 300));
    EXPECT_EQ(inside->relativeRect(), core::recti(0, 0, 400, MenuHeight));
}

TEST_F(GUIToolBarTest, ButtonsAreLaidOutFromLeftToRightSizedToTheirImages)
{
    IGUIToolBar* bar = Env->addToolBar();
    IGUIButton* plain = bar->addButton(3, u"text", u"tip");
    EXPECT_EQ(plain->parent(), bar);
    EXPECT_EQ(plain->getReferenceCount(), 1) << "the bar keeps no reference of its own";
    EXPECT_EQ(plain->id(), 3);
    // The first button starts 8 from the left and 2 from the top. With no image to size it, its
    // lower right corner stays at 0, 0.
    EXPECT_EQ(plain->desiredRect(), core::recti(8, 2, 0, 0));
    EXPECT_EQ(std::u16string(plain->text()), u"text");
    EXPECT_EQ(plain->toolTipText(), core::stringw(u"tip"));
    EXPECT_FALSE(plain->isPushButton());
    EXPECT_FALSE(plain->usesAlphaChannel());
    EXPECT_FALSE(plain->isNoClip());
    // Without an image the next one starts again at 3.
    video::ITexture* icon = texture(16, 16);
    video::ITexture* pressed = texture(20, 20);
    IGUIButton* first = bar->addButton(-1, nullptr, nullptr, icon, pressed, true, true);
    // The normal image sets the size, with 8 added to its width and 6 to its height: 3 + 16 + 8 =
    // 27 and 2 + 16 + 6 = 24. The 20 x 20 pressed image has no part in it.
    EXPECT_EQ(first->desiredRect(), core::recti(3, 2, 27, 24));
    EXPECT_TRUE(first->isPushButton());
    EXPECT_TRUE(first->usesAlphaChannel());
    EXPECT_EQ(std::u16string(first->text()), u"");

    IGUIToolBar* other = Env->addToolBar();
    EXPECT_EQ(other->addButton(-1, nullptr, nullptr, icon)->desiredRect(), core::recti(8, 2, 32, 24));
    // Starts 3 after the previous right edge, 32 + 3 = 35, and ends at 35 + 32 + 8 = 75. The
    // height follows this button's own image: 2 + 8 + 6 = 16.
    EXPECT_EQ(other->addButton(-1, nullptr, nullptr, texture(32, 8))->desiredRect(), core::recti(35, 2, 75, 16));
    EXPECT_EQ(other->addButton()->desiredRect(), core::recti(78, 2, 0, 0));
}

TEST_F(GUIToolBarTest, TakesLeftPressesInsideItAndDrawsItsPaneWithASkin)
{
    ProbeElement* parent = addProbe(1, core::recti(0, 0, 800, 600));
    IGUIToolBar* bar = Env->addToolBar(parent);
    // Starts from an empty list, so that the count below covers only the four mouse events sent
    // here.
    parent->Events.clear();
    EXPECT_TRUE(bar->handleEvent(mouseEvent(EMK_LEFT_PRESSED, 10, 10)));
    // The lower right corner still counts as inside; one pixel further down does not.
    EXPECT_TRUE(bar->handleEvent(mouseEvent(EMK_LEFT_PRESSED, 800, MenuHeight)));
    EXPECT_FALSE(bar->handleEvent(mouseEvent(EMK_LEFT_PRESSED, 10, MenuHeight + 1)));
    EXPECT_FALSE(bar->handleEvent(mouseEvent(EMK_LEFT_RELEASED, 10, 10)));
    EXPECT_EQ(parent->Events.size(), 2u) << "the rest goes on to the parent";
    bar->setEnabled(false);
    EXPECT_FALSE(bar->handleEvent(mouseEvent(EMK_LEFT_PRESSED, 10, 10)));

    Held<RecordingSkin> skin(new RecordingSkin(Driver.get()));
    Env->setSkin(skin.get());
    std::vector<std::string> trace;
    (new ulx::test::TestElement(bar, 5, core::recti(0, 0, 5, 5), &trace))->releaseReference();
    bar->draw();
    const auto panes = skin->of("toolBar");
    ASSERT_EQ(panes.size(), 1u);
    EXPECT_EQ(panes[0].rect, bar->absoluteRect());
    EXPECT_EQ(trace, std::vector<std::string>{"draw 5"});
    Env->setSkin(nullptr);
    bar->draw();
    EXPECT_EQ(trace.size(), 1u) << "nothing without a skin, children included";
}

} // namespace
} // namespace ulx::gui::test
