/*
 * Shows a folder's entries in a list box and lets the user walk through folders and pick one file.
 * refreshFileList fills the box from the file system's working directory, which entering a folder
 * changes, so the folder shown is the file system's own state and not a copy kept here. Selections
 * arrive as GUI events from the list box and set FileName; the OK button accepts only while that
 * name is not empty. Box rows and listing entries share one index, which selectedEntry checks
 * before the listing is read. Events not used here go to the parent.
 */
#include "gui/CGUIFileOpenDialog.h"

#include "foundation/io/IFileList.h"
#include "foundation/io/IFileSystem.h"
#include "gui/GUIDialogParts.h"
#include "gui/GUIEvents.h"
#include "gui/IGUIListBox.h"
#include "gui/IGUIStaticText.h"

namespace ulx::gui {

CGUIFileOpenDialog::CGUIFileOpenDialog(const wchar* title, IGUIEnvironment* environment, IGUIElement* parent,
                                       const s32 id)
    : IGUIFileOpenDialog(environment, parent, id, dialog::centredIn(parent, 350, 250))
{
    Text = title;
    const dialog::SButtons buttons = dialog::addButtons(Environment, this);
    CloseButton = buttons.close;
    OkButton = buttons.ok;
    CancelButton = buttons.cancel;

    const s64 w = clamped::widthOf(RelativeRect);
    FileBox = Environment->addListBox(clamped::box(10, 55, w - 90, 230), this, -1, true);
    FileBox->setSubElement(true);
    FileBox->setAlignment(EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT);
    // The dialog keeps its own reference to match the release in the destructor, so the pointer
    // stays valid even if the element leaves the tree earlier.
    FileBox->addReference();

    PathText = Environment->addStaticText(nullptr, clamped::box(10, 30, w - 90, 50), true, false, this, -1, false);
    PathText->setSubElement(true);
    PathText->setAlignment(EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_UPPERLEFT);
    PathText->addReference();

    FileSystem = Environment->fileSystem();
    if (FileSystem)
        FileSystem->addReference();
    setTabGroup(true);
    // Comes last because it needs the file system, the list box and the path text to be set
    // already.
    refreshFileList();
}

CGUIFileOpenDialog::~CGUIFileOpenDialog()
{
    dialog::SButtons buttons{CloseButton, OkButton, CancelButton};
    dialog::releaseButtons(buttons);
    FileBox->releaseReference();
    PathText->releaseReference();
    if (FileSystem)
        FileSystem->releaseReference();
    if (FileList)
        FileList->releaseReference();
}

void CGUIFileOpenDialog::refreshFileList()
{
    IGUISkin* skin = Environment->skin();
    if (!FileSystem || !FileBox || !skin)
        return;
    if (FileList)
        FileList->releaseReference();
    // Null while the box is emptied, so selectedEntry answers -1 instead of reading the released
    // listing.
    FileList = nullptr;
    FileBox->clear();

    FileList = FileSystem->createFileList();
    const u32 count = FileList ? FileList->fileCount() : 0;
    // Every entry is added, in listing order, so row i is entry i. Skipping or sorting rows here
    // would make selectedEntry point to the wrong file.
    for (u32 i = 0; i < count; ++i) {
        core::stringw name;
        name.assignNarrowText(FileList->fileName(i));
        const EGUISkinIcon icon = FileList->isDirectory(i) ? EGSI_DIRECTORY : EGSI_FILE;
        FileBox->addItem(name.c_str(), static_cast<s32>(skin->icon(icon)));
    }
    if (PathText) {
        core::stringw path;
        path.assignNarrowText(FileSystem->workingDirectory());
        PathText->setText(path.c_str());
    }
}

s32 CGUIFileOpenDialog::selectedEntry() const
{
    if (!FileList || !FileSystem)
        return -1;
    // The list box reports a selection of -1 for a release over an empty
    // list; only entries of the listing are taken.
    const s32 s = FileBox->selected();
    // With 5 entries, 4 is taken and 5 gives -1.
    if (s < 0 || static_cast<u32>(s) >= FileList->fileCount())
        return -1;
    return s;
}

bool CGUIFileOpenDialog::passOn(const SEngineEvent& event)
{
    return Parent ? Parent->handleEvent(event) : false;
}

bool CGUIFileOpenDialog::handleEvent(const SEngineEvent& event)
{
    // A disabled dialog reacts to nothing, not even its own buttons; the parent gets the event.
    if (!IsEnabled)
        return passOn(event);

    switch (event.kind) {
    case EEK_GUI: {
        IGUIElement* const caller = event.gui.caller;
        switch (event.gui.guiKind) {
        case EGUIEventKind::FocusLost:
            Dragging = false;
            break;
        case EGUIEventKind::ButtonClicked:
            if (caller == CloseButton || caller == CancelButton) {
                dialog::finish(this, EGUIEventKind::DialogCancelled);
                return true;
            }
            // With no file chosen the click falls through to the parent and nothing is accepted.
            if (caller == OkButton && !FileName.empty()) {
                dialog::finish(this, EGUIEventKind::DialogAccepted);
                return true;
            }
            break;
        case EGUIEventKind::ListBoxChanged: {
            const s32 s = selectedEntry();
            if (s < 0)
                break;
            // Selecting a folder drops a file name chosen before, so OK cannot accept a file that
            // is no longer selected.
            if (FileList->isDirectory(static_cast<u32>(s)))
                FileName = core::stringw();
            else
                FileName.assignNarrowText(FileList->fullFileName(static_cast<u32>(s)));
            break;
        }
        case EGUIEventKind::ListBoxSelectedAgain: {
            const s32 s = selectedEntry();
            if (s < 0)
                break;
            if (FileList->isDirectory(static_cast<u32>(s))) {
                // The name lives in the listing that the refresh replaces.
                const core::stringc folder(FileList->fileName(static_cast<u32>(s)));
                FileSystem->changeWorkingDirectory(folder.c_str());
                refreshFileList();
                // The old name belonged to the folder just left; OK needs a new choice.
                FileName = core::stringw();
                break;
            }
            // Selecting a file again only stores its name; the dialog still waits for OK.
            FileName.assignNarrowText(FileList->fullFileName(static_cast<u32>(s)));
            return true;
        }
        default:
            break;
        }
        break;
    }
    case EEK_MOUSE: {
        const core::position2di at(event.mouse.x, event.mouse.y);
        switch (event.mouse.mouseKind) {
        case EMK_LEFT_PRESSED:
            DragStart = at;
            Dragging = true;
            Environment->setFocus(this);
            return true;
        case EMK_LEFT_RELEASED:
            Dragging = false;
            return true;
        case EMK_MOVED:
            if (!Dragging)
                break;
            dialog::dragTo(this, DragStart, at);
            return true;
        case EMK_WHEEL:
            // The wheel scrolls the list wherever it reaches the dialog, and the list's answer is
            // final: the parent is not asked.
            return FileBox->handleEvent(event);
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
    return passOn(event);
}

void CGUIFileOpenDialog::draw()
{
    if (!IsVisible)
        return;
    // The frame goes first so that what the base class draws lands on top of it.
    dialog::drawFrame(this, Environment->skin(), Text);
    IGUIElement::draw();
}

} // namespace ulx::gui
