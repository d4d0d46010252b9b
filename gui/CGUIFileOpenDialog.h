#pragma once
// The file open dialog of addFileOpenDialog: a 350 x 250 frame centred in
// its parent with close, OK and Cancel buttons, the working directory's
// entries in a list box and its path above it. A folder is entered when it
// is selected again (a double-click) and stays the working directory; OK
// needs a chosen file.

#include "foundation/core/ulxString.h"
#include "gui/IGUIFileOpenDialog.h"

namespace ulx::io {
class IFileList;
class IFileSystem;
}

namespace ulx::gui {

class IGUIButton;
class IGUIListBox;
class IGUIStaticText;

class CGUIFileOpenDialog : public IGUIFileOpenDialog
{
public:
    // The parent must not be null. Without a skin the buttons take the
    // window's fallbacks and the list stays empty.
    CGUIFileOpenDialog(const wchar* title, IGUIEnvironment* environment, IGUIElement* parent, s32 id);
    ~CGUIFileOpenDialog() override;

    const wchar* fileName() const override { return FileName.c_str(); }

    bool handleEvent(const SEngineEvent& event) override;
    void draw() override;

    // For tests.
    IGUIButton* closeButton() const { return CloseButton; }
    IGUIButton* okButton() const { return OkButton; }
    IGUIButton* cancelButton() const { return CancelButton; }
    IGUIListBox* fileBox() const { return FileBox; }
    IGUIStaticText* pathText() const { return PathText; }

private:
    void refreshFileList();
    // Tells the parent, then leaves it.
    // The selected entry when it lies in the listing, else -1.
    s32 selectedEntry() const;
    bool passOn(const SEngineEvent& event);

    core::position2di DragStart;
    core::stringw FileName;
    bool Dragging = false;
    // Each also held by the child list.
    IGUIButton* CloseButton = nullptr;
    IGUIButton* OkButton = nullptr;
    IGUIButton* CancelButton = nullptr;
    IGUIListBox* FileBox = nullptr;
    IGUIStaticText* PathText = nullptr;
    io::IFileSystem* FileSystem = nullptr;
    io::IFileList* FileList = nullptr;
};

} // namespace ulx::gui
