// The colour select dialog: placement and rows, the ring texture (its
// pixels, made once per driver with mip maps off), the scroll bars writing
// their values, OK and Cancel with their single report, the wheel, the
// marker's colour, a parent that removes the dialog while it hears the
// report, and life without a skin.

#include "GUIEnvironmentTestSupport.h"

#include "gui/CGUIColorSelectDialog.h"
#include "gui/IGUIButton.h"
#include "gui/IGUIEditBox.h"
#include "gui/IGUIFileOpenDialog.h"
#include "gui/IGUIScrollBar.h"
#include "gui/IGUIStaticText.h"
#include "video/ETextureCreationFlag.h"
#include "video/IImage.h"
#include "video/ITexture.h"

namespace ulx::gui::test {
namespace {

using ulx::test::guiEvent;

// Notes whether mip maps were asked for when each texture was made.
class MipNotingDriver : public ulx::test::RecordingNullDriver
{
public:
    using RecordingNullDriver::RecordingNullDriver;
    // The flag is read at the moment the texture is made, because the dialog puts it back
    // afterwards and a later look would miss the change.
    video::ITexture* createDriverTexture(video::IImage* image, const char* name) override
    {
        // The null test must come first, since a std::string cannot be built from a null pointer.
        // Textures with other names are not noted.
        if (name && std::string(name) == "#colorring")
            mipMapsAtCreation.push_back(textureFlag(video::ETCF_CREATE_MIP_MAPS));
        return RecordingNullDriver::createDriverTexture(image, name);
    }
    // One entry for each ring made, so the length tells how often and the value tells with which
    // setting.
    std::vector<bool> mipMapsAtCreation;
};

class GUIColorSelectDialogTest : public GUIEnvironmentTest
{
protected:
    // Puts a new parent probe on the screen and opens a dialog without a modal screen under it.
    // Parent is overwritten each time, so a test that opens several dialogs removes the old probe
    // first.
    CGUIColorSelectDialog* open(s32 width = 640, s32 height = 480, const wchar* title = u"Colour")
    {
        Parent = addProbe(1, core::recti(0, 0, width, height));
        return static_cast<CGUIColorSelectDialog*>(Env->addColorSelectDialog(title, false, Parent));
    }
    // Collects the texts in child order, so the result also fixes the order in which the labels
    // were added.
    std::vector<std::u16string> labels(IGUIElement* dialog) const
    {
        std::vector<std::u16string> out;
        for (IGUIElement* child : dialog->children())
            if (child->type() == EGUIET_STATIC_TEXT)
                out.emplace_back(child->text());
        return out;
    }
    // Counts lines that match exactly over the whole log of the test, not just those since the
    // last call.
    size_t ringMessages() const
    {
        return static_cast<size_t>(std::count(Logger.lines.begin(), Logger.lines.end(),
                                              "Could not open file of texture: #colorring"));
    }

    // Null until open() or the test itself sets it.
    ProbeElement* Parent = nullptr;
};

TEST_F(GUIColorSelectDialogTest, ItIsCentredInItsParentWithSevenRows)
{
    CGUIColorSelectDialog* dialog = open();
    // The dialog is 350 by 300, so its corner lies at ((640 - 350) / 2, (480 - 300) / 2) = (145,
    // 90).
    EXPECT_EQ(dialog->relativeRect(), core::recti(145, 90, 495, 390));
    EXPECT_EQ(dialog->type(), EGUIET_COLOR_SELECT_DIALOG);
    EXPECT_EQ(dialog->okButton()->relativeRect(), core::recti(270, 30, 340, 50));
    EXPECT_EQ(dialog->cancelButton()->relativeRect(), core::recti(270, 55, 340, 75));
    for (IGUIElement* part : dialog->children())
        EXPECT_TRUE(part->isSubElement());
    // OK and Cancel are drawn last.
    IGUIElement* last = nullptr;
    for (IGUIElement* child : dialog->children())
        last = child;
    EXPECT_EQ(last, dialog->okButton());

    // Ten labels for seven rows: the four colour channels have a name alone, while H, S and L are
    // each followed by a unit.
    EXPECT_EQ(labels(dialog), (std::vector<std::u16string>{u"A:", u"R:", u"G:", u"B:", u"H:", u"\u00C2\u00B0",
                                                          u"S:", u"%", u"L:", u"%"}));
    const auto& rows = dialog->rows();
    ASSERT_EQ(rows.size(), 7u);
    // The upper ends in row order: 255 for A, R, G and B, 360 for H, and 100 for S and L.
    const s32 ends[] = {255, 255, 255, 255, 360, 100, 100};
    for (u32 i = 0; i < 7; ++i) {
        EXPECT_EQ(std::u16string(rows[i].edit->text()), u"0");
        EXPECT_EQ(rows[i].scrollBar->max(), ends[i]);
        EXPECT_EQ(rows[i].scrollBar->smallStep(), 1);
    }
    // Row 4 is H. The bar is 12 pixels high beside an edit box of 20, so it sits 4 pixels lower to
    // share its middle line: 205 + 4 = 209.
    EXPECT_EQ(rows[4].edit->relativeRect(), core::recti(195, 205, 230, 225));
    EXPECT_EQ(rows[4].scrollBar->relativeRect(), core::recti(250, 209, 310, 221));
    // No expectation follows; the call just has to get through drawing the complete dialog.
    Env->drawAll();
}

TEST_F(GUIColorSelectDialogTest, TheRingIsAnOpaqueHueBandWithSoftEdges)
{
    // The dialog's texture takes the driver's format; the ring's own image
    // is A8R8G8B8.
    CGUIColorSelectDialog* dialog = open();
    ASSERT_NE(dialog->ringTexture(), nullptr);
    EXPECT_EQ(dialog->ringTexture()->requestedSize(), core::size2du(128, 128));
    EXPECT_EQ(dialog->ringTexture()->size(), core::size2du(128, 128));

    // Both settings must give an image of the requested size. Exact edge values are checked for 1
    // alone, since sampling from a larger ring gives other pixels there.
    for (const s32 supersampling : {1, 2}) {
        SCOPED_TRACE(supersampling);
        Held<video::IImage> ring(CGUIColorSelectDialog::makeColorRingImage(core::size2du(128, 128), supersampling));
        ASSERT_EQ(ring->size(), core::size2du(128, 128));
        ASSERT_EQ(ring->colorFormat(), video::ECF_A8R8G8B8);
        // Turns coordinates measured from the centre into pixel positions, so x and y must stay
        // within -64 to 63. Negative y is above the centre.
        const auto at = [&](s32 x, s32 y) {
            return ring->getPixel(static_cast<u32>(x + 64), static_cast<u32>(y + 64));
        };
        if (supersampling == 1) {
            EXPECT_EQ(at(0, -45), video::SColor(255, 255, 0, 0));
            // This colour has a hue of about 270 degrees. With red at the top and this at the
            // left, the hue runs clockwise from the top.
            EXPECT_EQ(at(-45, 0), video::SColor(255, 127, 0, 255));
            // This pixel is about 59.5 from the centre and the next one about 59.9, so the alpha
            // drops from 46 to 8 within half a pixel of the outer edge.
            EXPECT_EQ(at(-56, -20).alpha(), 46u);
            EXPECT_EQ(at(-50, -33).alpha(), 8u);
        } else {
            // Nearest pixels of the ring at twice the size.
            EXPECT_EQ(at(0, -45), video::SColor(255, 255, 0, 0));
            EXPECT_EQ(at(0, 45).alpha(), 255u);
        }
        // These points lie at most 29 pixels from the centre, inside the hole, where the fully
        // transparent grey fill must be untouched.
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{29, 0}, std::pair{-20, 20}, std::pair{0, -29}})
            EXPECT_EQ(at(x, y), video::SColor(0x00808080)) << x << ", " << y;
        // Outside the circle the fill stays.
        EXPECT_EQ(at(-64, -64), video::SColor(0x00808080));
    }
}

TEST_F(GUIColorSelectDialogTest, TheRingIsMadeOncePerDriverWithMipMapsOff)
{
    // A driver and an environment of its own, so the ring cannot have been made before. The
    // environment is declared last and is released first, while the driver still exists.
    Held<MipNotingDriver> driver(new MipNotingDriver(Files.get()));
    Held<IGUIEnvironment> env(createGUIEnvironment(Files.get(), driver.get(), nullptr));
    // Switched on beforehand, so a false noted at creation can only come from the dialog switching
    // it off.
    driver->setTextureFlag(video::ETCF_CREATE_MIP_MAPS, true);
    // Counted after the environment exists, so textures it may have made itself do not enter the
    // result.
    const u32 textures = driver->textureCount();
    const size_t before = Logger.lines.size();

    auto* first = static_cast<CGUIColorSelectDialog*>(env->addColorSelectDialog());
    EXPECT_EQ(ringMessages(), 1u);
    EXPECT_TRUE(Logger.has("Could not open file of texture: #colorring", ELL_WARNING));
    EXPECT_EQ(driver->textureCount(), textures + 1);
    // Comparing the whole vector checks two things: one ring was made, and mip maps were off at
    // that moment. The next line checks that the flag is back on.
    EXPECT_EQ(driver->mipMapsAtCreation, std::vector<bool>{false});
    EXPECT_TRUE(driver->textureFlag(video::ETCF_CREATE_MIP_MAPS));

    const size_t afterFirst = Logger.lines.size();
    EXPECT_GT(afterFirst, before);
    auto* second = static_cast<CGUIColorSelectDialog*>(env->addColorSelectDialog());
    // The whole log is compared, not just the ring's message, so a second dialog may not log
    // anything at all.
    EXPECT_EQ(Logger.lines.size(), afterFirst);
    EXPECT_EQ(second->ringTexture(), first->ringTexture());
    EXPECT_EQ(driver->textureCount(), textures + 1);

    // With the flag off it stays off.
    env->clear();
    driver->setTextureFlag(video::ETCF_CREATE_MIP_MAPS, false);
    env->addColorSelectDialog();
    // The dialog must put back the value it found; switching the flag on regardless would pass the
    // earlier check but fail here.
    EXPECT_FALSE(driver->textureFlag(video::ETCF_CREATE_MIP_MAPS));
}

TEST_F(GUIColorSelectDialogTest, AScrollBarWritesItsValueIntoItsRow)
{
    CGUIColorSelectDialog* dialog = open();
    const auto& rows = dialog->rows();
    const std::u16string ends[] = {u"255", u"255", u"255", u"255", u"360", u"100", u"100"};
    for (u32 i = 0; i < 7; ++i) {
        IGUIScrollBar* bar = rows[i].scrollBar;
        bar->setValue(bar->max());
        // The test sends the change event itself, because it is the dialog's handling of it that
        // copies the value into the edit box.
        EXPECT_TRUE(dialog->handleEvent(guiEvent(EGUIEventKind::ScrollBarChanged, bar)));
        EXPECT_EQ(std::u16string(rows[i].edit->text()), ends[i]) << i;
    }
    rows[1].scrollBar->setValue(17);
    dialog->handleEvent(guiEvent(EGUIEventKind::ScrollBarChanged, rows[1].scrollBar));
    EXPECT_EQ(std::u16string(rows[1].edit->text()), u"17");
    // Row 0 still shows the value from the loop, so an event updates the row of its own bar and no
    // other.
    EXPECT_EQ(std::u16string(rows[0].edit->text()), u"255");
    // A bar that is not one of the rows' changes nothing and ends there.
    Parent->Events.clear();
    IGUIScrollBar* stranger = Env->addScrollBar(true, core::recti(0, 0, 50, 10));
    // The event counts as taken even though no row matches, and so it must not reach the parent.
    EXPECT_TRUE(dialog->handleEvent(guiEvent(EGUIEventKind::ScrollBarChanged, stranger)));
    EXPECT_TRUE(Parent->Events.empty());
}

TEST_F(GUIColorSelectDialogTest, TheWheelGoesToTheParent)
{
    CGUIColorSelectDialog* dialog = open();
    // The dialog returns whatever the parent answers to the wheel: true while the probe consumes
    // events, false once it does not.
    Parent->Consume = true;
    EXPECT_TRUE(dialog->handleEvent(mouseEvent(EMK_WHEEL, 200, 200, 1.0f)));
    ASSERT_EQ(Parent->Events.size(), 1u);
    EXPECT_EQ(Parent->Events[0].mouse.mouseKind, EMK_WHEEL);
    Parent->Consume = false;
    EXPECT_FALSE(dialog->handleEvent(mouseEvent(EMK_WHEEL, 200, 200, 1.0f)));
}

TEST_F(GUIColorSelectDialogTest, ADragMovesItAndTheReleaseGivesUpTheFocus)
{
    CGUIColorSelectDialog* dialog = open();
    EXPECT_TRUE(dialog->handleEvent(mouseEvent(EMK_LEFT_PRESSED, 200, 100)));
    EXPECT_EQ(Env->focus(), dialog);
    // The pointer is beyond the parent's right edge at 640, so this move is ignored. It must not
    // become the new drag origin either, or the next step would come out wrong.
    dialog->handleEvent(mouseEvent(EMK_MOVED, 700, 100));
    EXPECT_EQ(dialog->relativeRect().UpperLeftCorner, core::position2di(145, 90));
    dialog->handleEvent(mouseEvent(EMK_MOVED, 190, 120));
    // Measured from the press at (200, 100), the pointer moved by (-10, 20), which takes (145, 90)
    // to (135, 110).
    EXPECT_EQ(dialog->relativeRect().UpperLeftCorner, core::position2di(135, 110));
    EXPECT_TRUE(dialog->handleEvent(mouseEvent(EMK_LEFT_RELEASED, 190, 120)));
    EXPECT_NE(Env->focus(), dialog);
}

TEST_F(GUIColorSelectDialogTest, OkCancelAndCloseReportOnceAndTheDialogLeaves)
{
    // 0 presses OK, 1 Cancel and 2 the close button; the last two report the same event kind.
    for (const int which : {0, 1, 2}) {
        SCOPED_TRACE(which);
        CGUIColorSelectDialog* dialog = open();
        IGUIButton* button = which == 0 ? dialog->okButton() : which == 1 ? dialog->cancelButton()
                                                                          : dialog->closeButton();
        EXPECT_TRUE(dialog->handleEvent(guiEvent(EGUIEventKind::ButtonClicked, button)));
        const auto events = Parent->guiEvents();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(std::get<0>(events[0]),
                  which == 0 ? EGUIEventKind::DialogAccepted : EGUIEventKind::DialogCancelled);
        // Only the address is compared, as the dialog has already left its parent by now and
        // should not be used any more.
        EXPECT_EQ(std::get<1>(events[0]), dialog);
        EXPECT_TRUE(Parent->children().empty());
        Parent->remove();
    }
}

TEST_F(GUIColorSelectDialogTest, AParentThatRemovesTheDialogWhileHearingTheReportLeavesNothingBehind)
{
    for (const bool accept : {true, false}) {
        CGUIColorSelectDialog* dialog = open();
        // Removes the dialog from inside its own report, while its event handler is still running.
        // When control returns there, the dialog has to cope with being out of the tree already.
        Parent->OnEvent = [dialog](const SEngineEvent& event) {
            if (event.kind == EEK_GUI && event.gui.caller == dialog)
                dialog->remove();
            return false;
        };
        EXPECT_TRUE(dialog->handleEvent(
            guiEvent(EGUIEventKind::ButtonClicked, accept ? dialog->okButton() : dialog->cancelButton())));
        EXPECT_TRUE(Parent->children().empty());
        // The callback holds a pointer to a dialog that is gone, so it is dropped before the
        // parent's removal can raise further events.
        Parent->OnEvent = nullptr;
        Parent->remove();
    }
}

TEST_F(GUIColorSelectDialogTest, TheMarkerTakesTheCaptionColourWithOrWithoutATitle)
{
    const video::SColor caption(0xFF123456);
    // A colour of its own lets the marker be picked out of the recorded images below.
    Env->skin()->setColor(EGSC_ACTIVE_CAPTION, caption);
    for (const wchar* title : {u"Colour", u""}) {
        // A parent of the dialog's size puts the dialog, and the marker's
        // place on the screen, at the origin.
        CGUIColorSelectDialog* dialog = open(350, 300, title);
        ASSERT_EQ(dialog->absoluteRect(), core::recti(0, 0, 350, 300));
        Driver->images.clear();
        dialog->draw();
        // A match needs both the caption colour and a position near the dialog's upper left
        // corner, so an image in that colour elsewhere does not count.
        const bool marked = std::any_of(Driver->images.begin(), Driver->images.end(), [&](const auto& image) {
            return image.color == caption && core::recti(20, 20, 50, 50).containsPoint(image.position);
        });
        EXPECT_TRUE(marked) << (title[0] ? "with a title" : "without a title");
        Parent->remove();
    }
}

TEST_F(GUIColorSelectDialogTest, BothDialogsWorkWithoutASkin)
{
    // Taken away before the dialogs are built, so their constructors have to manage without a skin
    // as well, with texts and sizes of their own.
    Env->setSkin(nullptr);
    Parent = addProbe(1, core::recti(0, 0, 640, 480));
    // Opened as modal, so each dialog sits under a modal screen, and those two screens are the
    // parent's children.
    auto* colours = static_cast<CGUIColorSelectDialog*>(Env->addColorSelectDialog(u"c", true, Parent));
    IGUIFileOpenDialog* files = Env->addFileOpenDialog(u"f", true, Parent);
    EXPECT_EQ(std::u16string(colours->okButton()->text()), u"OK");
    EXPECT_EQ(colours->closeButton()->relativeRect(), core::recti(331, 3, 346, 18));
    Env->drawAll();
    colours->rows()[4].scrollBar->setValue(90);
    colours->handleEvent(guiEvent(EGUIEventKind::ScrollBarChanged, colours->rows()[4].scrollBar));
    EXPECT_EQ(std::u16string(colours->rows()[4].edit->text()), u"90");
    colours->handleEvent(mouseEvent(EMK_LEFT_PRESSED, 200, 100));
    colours->handleEvent(mouseEvent(EMK_MOVED, 210, 110));
    colours->handleEvent(mouseEvent(EMK_LEFT_RELEASED, 210, 110));
    EXPECT_TRUE(colours->handleEvent(guiEvent(EGUIEventKind::ButtonClicked, colours->okButton())));
    files->handleEvent(mouseEvent(EMK_WHEEL, 200, 200, 1.0f));
    // Drawn again with one dialog gone and the other still open.
    Env->drawAll();
    // Each dialog left with its modal screen.
    EXPECT_EQ(Parent->children().getSize(), 1u);
    Env->clear();
}

} // namespace
} // namespace ulx::gui::test
