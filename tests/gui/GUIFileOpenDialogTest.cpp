// The file open dialog over a folder tree the test makes: placement, the
// file name a selection gives, entering folders, the wheel, dragging, OK and
// Cancel with their single report, a selection of -1, a parent that removes
// the dialog while it hears the report, and life without a skin.

#include "GUIEnvironmentTestSupport.h"

#include "gui/CGUIFileOpenDialog.h"
#include "gui/CGUIListBox.h"
#include "gui/CGUIScrollBar.h"
#include "gui/IGUIButton.h"
#include "gui/IGUIStaticText.h"
#include "support/ScratchFolder.h"

#include <filesystem>
#include <fstream>

namespace ulx::gui::test {
namespace {

using ulx::test::guiEvent;

// A folder "alpha" holding "inner.txt", and the files "b.txt" and "c.txt",
// entered as the working directory for the test's length.
class GUIFileOpenDialogTest : public GUIEnvironmentTest
{
protected:
    // The directory is read in the initialiser list, before the body changes it, so the destructor
    // can put it back.
    GUIFileOpenDialogTest() : Previous(Files->workingDirectory())
    {
        // The tests compare Folder's text with the working directory the file system reports, so
        // links and dot parts are resolved first.
        Folder = std::filesystem::canonical(ulx::test::scratchFolder());
        std::filesystem::create_directory(Folder / "alpha");
        // Each stream is a temporary that closes at the end of its statement, so the files are
        // complete before a dialog lists them.
        std::ofstream(Folder / "alpha" / "inner.txt") << "x";
        std::ofstream(Folder / "b.txt") << "b";
        std::ofstream(Folder / "c.txt") << "c";
        Files->changeWorkingDirectory(Folder.string().c_str());
    }
    ~GUIFileOpenDialogTest() override
    {
        // The directory is left before it is deleted, since a test may end inside it or inside
        // "alpha"; the next test then starts from an existing directory.
        Files->changeWorkingDirectory(Previous.c_str());
        std::filesystem::remove_all(Folder);
    }

    // The dialog under a probe parent of the given size at the origin.
    CGUIFileOpenDialog* open(s32 width = 640, s32 height = 480)
    {
        // Each call replaces Parent, so a test that opens a second dialog removes the earlier
        // parent first.
        Parent = addProbe(1, core::recti(0, 0, width, height));
        // With false the dialog hangs directly under Parent and not under a modal screen, which
        // isChild() and the checks on Parent's children rely on.
        return static_cast<CGUIFileOpenDialog*>(Env->addFileOpenDialog(u"Open", false, Parent));
    }
    // Finds an entry by its text, so tests need not know its place in the listing. A missing name
    // is recorded as a failure here, because the -1 returned is also an index that choose()
    // accepts.
    static s32 entry(CGUIFileOpenDialog* dialog, const std::u16string& name)
    {
        IGUIListBox* list = dialog->fileBox();
        for (u32 i = 0; i < list->itemCount(); ++i)
            if (std::u16string(list->listItem(i)) == name)
                return static_cast<s32>(i);
        ADD_FAILURE() << "no entry of that name";
        return -1;
    }
    // What the list box reports once the entry is selected.
    static bool choose(CGUIFileOpenDialog* dialog, s32 index, EGUIEventKind kind)
    {
        // The event carries only its kind and the box, not an index, so the selection has to be
        // set before the dialog hears of it.
        dialog->fileBox()->setSelected(index);
        return dialog->handleEvent(guiEvent(kind, dialog->fileBox()));
    }
    bool isChild(IGUIElement* element) const
    {
        // Only addresses are compared; the element itself is not touched.
        for (IGUIElement* child : Parent->children())
            if (child == element)
                return true;
        return false;
    }
    std::u16string path(const std::string& name) const
    {
        // Widens byte by byte, which is right for ASCII paths only. An empty name gives the folder
        // with a separator at its end.
        const std::string full = (Folder / name).string();
        return std::u16string(full.begin(), full.end());
    }
    std::vector<EGUIEventKind> parentKinds() const
    {
        // Keeps the order of arrival and drops the callers, so one comparison checks which events
        // came, how many and in what order.
        std::vector<EGUIEventKind> out;
        for (const auto& [kind, caller, other] : Parent->guiEvents())
            out.push_back(kind);
        return out;
    }

    std::filesystem::path Folder;
    core::stringc Previous;
    // Null until open() runs, so isChild() and parentKinds() need an opened dialog.
    ProbeElement* Parent = nullptr;
};

TEST_F(GUIFileOpenDialogTest, ItIsCentredInItsParentWithItsPartsInPlace)
{
    CGUIFileOpenDialog* dialog = open();
    // The dialog measures 350 by 250: (640 - 350) / 2 = 145 and (480 - 250) / 2 = 115 give the
    // upper left corner.
    EXPECT_EQ(dialog->relativeRect(), core::recti(145, 115, 495, 365));
    EXPECT_EQ(dialog->type(), EGUIET_FILE_OPEN_DIALOG);
    EXPECT_TRUE(dialog->isTabGroup());
    const s32 bw = Env->skin()->size(EGSS_WINDOW_BUTTON_WIDTH);
    // The button is a square of the skin's button width, with its right edge 4 units inside the
    // dialog's width of 350.
    EXPECT_EQ(dialog->closeButton()->relativeRect(), core::recti(346 - bw, 3, 346, 3 + bw));
    EXPECT_EQ(dialog->okButton()->relativeRect(), core::recti(270, 30, 340, 50));
    EXPECT_EQ(dialog->cancelButton()->relativeRect(), core::recti(270, 55, 340, 75));
    EXPECT_EQ(dialog->fileBox()->relativeRect(), core::recti(10, 55, 260, 230));
    EXPECT_EQ(dialog->pathText()->relativeRect(), core::recti(10, 30, 260, 50));
    for (IGUIElement* part : dialog->children())
        EXPECT_TRUE(part->isSubElement());
    // path("") ends in a separator that the dialog's text lacks, so the last character is cut off
    // before comparing.
    EXPECT_EQ(std::u16string(dialog->pathText()->text()), path("").substr(0, path("").size() - 1));
    // Folders first; the icons tell folders from files.
    const s32 alpha = entry(dialog, u"alpha");
    const s32 b = entry(dialog, u"b.txt");
    EXPECT_LT(alpha, b);
    EXPECT_EQ(dialog->fileBox()->icon(static_cast<u32>(alpha)), static_cast<s32>(Env->skin()->icon(EGSI_DIRECTORY)));
    EXPECT_EQ(dialog->fileBox()->icon(static_cast<u32>(b)), static_cast<s32>(Env->skin()->icon(EGSI_FILE)));
    Env->drawAll();

    Parent->remove();
    // A parent smaller than the dialog does not shrink or shift it: (300 - 350) / 2 and (200 -
    // 250) / 2 are both -25, so it sticks out evenly on all sides.
    EXPECT_EQ(open(300, 200)->relativeRect(), core::recti(-25, -25, 325, 225));
}

TEST_F(GUIFileOpenDialogTest, AFileIsChosenBySelectionAndAFolderChoosesNothing)
{
    CGUIFileOpenDialog* dialog = open();
    choose(dialog, entry(dialog, u"c.txt"), EGUIEventKind::ListBoxChanged);
    // The name is the full path, not just the entry's text.
    EXPECT_EQ(std::u16string(dialog->fileName()), path("c.txt"));
    choose(dialog, entry(dialog, u"alpha"), EGUIEventKind::ListBoxChanged);
    // c.txt was chosen a step earlier, so an empty name shows that selecting a folder drops the
    // former choice.
    EXPECT_EQ(std::u16string(dialog->fileName()), u"");

    // OK without a file is passed on and changes nothing.
    Parent->Events.clear();
    // The probe now answers true to what it hears, and the dialog hands that answer back as its
    // own result.
    Parent->Consume = true;
    EXPECT_TRUE(dialog->handleEvent(guiEvent(EGUIEventKind::ButtonClicked, dialog->okButton())));
    EXPECT_EQ(parentKinds(), std::vector<EGUIEventKind>{EGUIEventKind::ButtonClicked});
    EXPECT_TRUE(isChild(dialog));
}

TEST_F(GUIFileOpenDialogTest, SelectingAFileAgainTakesItsNameAndEndsThere)
{
    CGUIFileOpenDialog* dialog = open();
    Parent->Events.clear();
    // Unlike a folder, a file selected again is used up by the dialog: it returns true and the
    // parent hears nothing.
    EXPECT_TRUE(choose(dialog, entry(dialog, u"b.txt"), EGUIEventKind::ListBoxSelectedAgain));
    EXPECT_EQ(std::u16string(dialog->fileName()), path("b.txt"));
    EXPECT_TRUE(Parent->Events.empty());
    EXPECT_TRUE(isChild(dialog));
}

TEST_F(GUIFileOpenDialogTest, SelectingAFolderAgainEntersItAndItStaysTheWorkingDirectory)
{
    CGUIFileOpenDialog* dialog = open();
    choose(dialog, entry(dialog, u"b.txt"), EGUIEventKind::ListBoxChanged);
    // Drops what the first selection sent up, so that only the second event is counted.
    Parent->Events.clear();
    choose(dialog, entry(dialog, u"alpha"), EGUIEventKind::ListBoxSelectedAgain);
    EXPECT_EQ(parentKinds(), std::vector<EGUIEventKind>{EGUIEventKind::ListBoxSelectedAgain});
    // b.txt was chosen before, so entering a folder has to clear the name.
    EXPECT_EQ(std::u16string(dialog->fileName()), u"");
    const std::string inside = (Folder / "alpha").string();
    EXPECT_EQ(std::string(Files->workingDirectory()), inside);
    EXPECT_EQ(std::u16string(dialog->pathText()->text()), std::u16string(inside.begin(), inside.end()));
    // Called only for the failure it records when the entry is missing; the index is not needed.
    entry(dialog, u"inner.txt");
    // The old folder's entries must be gone, not just joined by the new ones.
    for (u32 i = 0; i < dialog->fileBox()->itemCount(); ++i)
        EXPECT_NE(std::u16string(dialog->fileBox()->listItem(i)), u"b.txt");

    // Back up and into it again; the dialog going leaves the directory as is.
    choose(dialog, entry(dialog, u".."), EGUIEventKind::ListBoxSelectedAgain);
    EXPECT_EQ(std::string(Files->workingDirectory()), Folder.string());
    choose(dialog, entry(dialog, u"alpha"), EGUIEventKind::ListBoxSelectedAgain);
    // Cancelling takes the dialog away, so only the file system is asked afterwards.
    dialog->handleEvent(guiEvent(EGUIEventKind::ButtonClicked, dialog->cancelButton()));
    EXPECT_EQ(std::string(Files->workingDirectory()), inside);
}

TEST_F(GUIFileOpenDialogTest, ASelectionOutsideTheListingChangesNothingAndIsPassedOn)
{
    // The list box reports -1 for a release over an empty list.
    CGUIFileOpenDialog* dialog = open();
    // A file is chosen first, so that an unchanged name can be told from a cleared one.
    choose(dialog, entry(dialog, u"c.txt"), EGUIEventKind::ListBoxChanged);
    Parent->Events.clear();
    for (const EGUIEventKind kind : {EGUIEventKind::ListBoxChanged, EGUIEventKind::ListBoxSelectedAgain}) {
        // The probe does not consume here, so false is the answer of an event that was passed up
        // and not taken.
        EXPECT_FALSE(choose(dialog, -1, kind));
        EXPECT_EQ(std::u16string(dialog->fileName()), path("c.txt"));
    }
    EXPECT_EQ(parentKinds(),
              (std::vector<EGUIEventKind>{EGUIEventKind::ListBoxChanged, EGUIEventKind::ListBoxSelectedAgain}));
}

TEST_F(GUIFileOpenDialogTest, TheWheelAnywhereOnTheDialogScrollsTheList)
{
    // The list is 175 units high, and these 40 files make it long enough to need its scroll bar.
    // They are written before open(), which reads the folder.
    for (int i = 0; i < 40; ++i)
        std::ofstream(Folder / ("many" + std::to_string(i) + ".txt")) << i;
    CGUIFileOpenDialog* dialog = open();
    auto* list = static_cast<CGUIListBox*>(dialog->fileBox());
    ASSERT_TRUE(list->scrollBar()->isVisible());
    // The check at the end only shows movement if the bar starts at 0.
    ASSERT_EQ(list->scrollBar()->value(), 0);
    // Over the title bar, far from the list.
    EXPECT_TRUE(dialog->handleEvent(mouseEvent(EMK_WHEEL, 480, 118, -1.0f)));
    EXPECT_GT(list->scrollBar()->value(), 0);
}

TEST_F(GUIFileOpenDialogTest, ADragOutsideTheParentWaitsAndThenCatchesUp)
{
    CGUIFileOpenDialog* dialog = open();
    EXPECT_TRUE(dialog->handleEvent(mouseEvent(EMK_LEFT_PRESSED, 200, 120)));
    EXPECT_EQ(Env->focus(), dialog);
    // The pointer moves by (10, 5) from the press, taking the corner from (145, 115) to (155,
    // 120).
    dialog->handleEvent(mouseEvent(EMK_MOVED, 210, 125));
    EXPECT_EQ(dialog->relativeRect().UpperLeftCorner, core::position2di(155, 120));
    // The parent's edge lines count as outside.
    for (const core::position2di outside : {core::position2di(700, 130), core::position2di(640, 130),
                                            core::position2di(0, 130), core::position2di(300, 0),
                                            core::position2di(300, 480)})
        EXPECT_TRUE(dialog->handleEvent(mouseEvent(EMK_MOVED, outside.X, outside.Y)));
    EXPECT_EQ(dialog->relativeRect().UpperLeftCorner, core::position2di(155, 120));
    // The drag still counts from (210, 125), the last point inside, so the step is (20, 20) and
    // the corner goes to (175, 140). Had the outside points moved that reference, the step from
    // (300, 480) would be (-70, -335).
    dialog->handleEvent(mouseEvent(EMK_MOVED, 230, 145));
    EXPECT_EQ(dialog->relativeRect().UpperLeftCorner, core::position2di(175, 140));
    EXPECT_TRUE(dialog->handleEvent(mouseEvent(EMK_LEFT_RELEASED, 230, 145)));
    // After the release a further move of (30, 15) must leave the dialog where it is.
    dialog->handleEvent(mouseEvent(EMK_MOVED, 260, 160));
    EXPECT_EQ(dialog->relativeRect().UpperLeftCorner, core::position2di(175, 140));
}

TEST_F(GUIFileOpenDialogTest, OkAndCancelReportOnceAndTheDialogLeaves)
{
    // Cancel and close give the same report, so the name also serves to pick the button between
    // them.
    struct Case
    {
        const char* name;
        bool ok;
        EGUIEventKind report;
    };
    for (const Case& c : {Case{"ok", true, EGUIEventKind::DialogAccepted},
                          Case{"cancel", false, EGUIEventKind::DialogCancelled},
                          Case{"close", false, EGUIEventKind::DialogCancelled}}) {
        SCOPED_TRACE(c.name);
        CGUIFileOpenDialog* dialog = open();
        // OK reports only with a file chosen; without one the click is merely passed on.
        choose(dialog, entry(dialog, u"b.txt"), EGUIEventKind::ListBoxChanged);
        Parent->Events.clear();
        IGUIButton* button = c.ok ? dialog->okButton()
                                  : (std::string(c.name) == "cancel" ? dialog->cancelButton() : dialog->closeButton());
        EXPECT_TRUE(dialog->handleEvent(guiEvent(EGUIEventKind::ButtonClicked, button)));
        const auto events = Parent->guiEvents();
        // Exactly one event means the click itself does not reach the parent beside the report.
        // The assertion also guards the indexing below.
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(std::get<0>(events[0]), c.report);
        // Compared by address only, as the dialog has already left its parent and may no longer
        // exist.
        EXPECT_EQ(std::get<1>(events[0]), dialog);
        EXPECT_EQ(std::get<2>(events[0]), nullptr);
        EXPECT_TRUE(Parent->children().empty());
        Parent->remove();
    }
}

TEST_F(GUIFileOpenDialogTest, AParentThatRemovesTheDialogWhileHearingTheReportLeavesNothingBehind)
{
    for (const bool accept : {true, false}) {
        CGUIFileOpenDialog* dialog = open();
        choose(dialog, entry(dialog, u"b.txt"), EGUIEventKind::ListBoxChanged);
        // Reacts only to events the dialog sends in its own name, that is to the report, and
        // removes it while its handleEvent() is still running. The dialog must stay alive until
        // that call returns, and its own leaving must cope with being out of the tree already.
        Parent->OnEvent = [dialog](const SEngineEvent& event) {
            if (event.kind == EEK_GUI && event.gui.caller == dialog)
                dialog->remove();
            return false;
        };
        // As a button's click arrives: only the parent holds the dialog.
        EXPECT_TRUE(dialog->handleEvent(
            guiEvent(EGUIEventKind::ButtonClicked, accept ? dialog->okButton() : dialog->cancelButton())));
        EXPECT_TRUE(Parent->children().empty());
        // The handler holds a pointer to a dialog that is gone, so it is taken off before the
        // parent is used again.
        Parent->OnEvent = nullptr;
        Parent->remove();
    }
}

TEST_F(GUIFileOpenDialogTest, WithoutASkinTheListStaysEmptyAndTheDialogStillWorks)
{
    // Done before open(), so that the dialog is also built without a skin and not just drawn
    // without one.
    Env->setSkin(nullptr);
    CGUIFileOpenDialog* dialog = open();
    EXPECT_EQ(dialog->fileBox()->itemCount(), 0u);
    // A width of 15 stands in for the skin's: 346 - 15 = 331 and 3 + 15 = 18.
    EXPECT_EQ(dialog->closeButton()->relativeRect(), core::recti(331, 3, 346, 18));
    EXPECT_EQ(std::u16string(dialog->closeButton()->toolTipText().c_str()), u"Close");
    EXPECT_EQ(std::u16string(dialog->okButton()->text()), u"OK");
    EXPECT_EQ(std::u16string(dialog->cancelButton()->text()), u"Cancel");
    Env->drawAll();
    EXPECT_FALSE(choose(dialog, -1, EGUIEventKind::ListBoxSelectedAgain));
    // The results of the drag and the wheel are not checked; they only have to run with no skin
    // and an empty list.
    dialog->handleEvent(mouseEvent(EMK_LEFT_PRESSED, 200, 120));
    dialog->handleEvent(mouseEvent(EMK_MOVED, 210, 130));
    dialog->handleEvent(mouseEvent(EMK_WHEEL, 210, 130, 1.0f));
    EXPECT_TRUE(dialog->handleEvent(guiEvent(EGUIEventKind::ButtonClicked, dialog->closeButton())));
    // Earlier events passed up are still in the record, so the report is looked for at its end.
    EXPECT_EQ(parentKinds().back(), EGUIEventKind::DialogCancelled);
    EXPECT_TRUE(Parent->children().empty());
}

} // namespace
} // namespace ulx::gui::test
