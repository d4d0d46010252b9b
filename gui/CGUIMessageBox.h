#pragma once
// The message box the environment's addMessageBox makes: a window with a
// caption, a wrapped message and a centred row of up to four buttons (OK,
// Cancel, Yes, No). It takes the focus, answers its buttons and the keys
// Return, Y, N and Escape by telling its parent MessageBoxOk,
// MessageBoxCancel, MessageBoxYes or MessageBoxNo, and then leaves its
// parent. Main thread only.

#include "gui/CGUIWindow.h"

namespace ulx::gui {

class IGUIStaticText;

// The buttons of a message box, as a bit set.
enum EMessageBoxFlag : s32 {
    EMBF_OK = 1,
    EMBF_CANCEL = 2,
    EMBF_YES = 4,
    EMBF_NO = 8
};

class CGUIMessageBox : public CGUIWindow
{
public:
    // Of the window's title-bar buttons only the close button stays.
    CGUIMessageBox(IGUIEnvironment* environment, const wchar* caption, const wchar* text, s32 flags,
                   IGUIElement* parent, s32 id, const core::recti& rectangle);
    ~CGUIMessageBox() override;

    bool handleEvent(const SEngineEvent& event) override;

    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    // Rebuilds the buttons and the message from the attributes.
    void readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

    // ---- for tests -------------------------------------------------------------------
    IGUIButton* okButton() const { return OkButton; }
    IGUIButton* cancelButton() const { return CancelButton; }
    IGUIButton* yesButton() const { return YesButton; }
    IGUIButton* noButton() const { return NoButton; }
    IGUIStaticText* messageText() const { return MessageText; }
    s32 flags() const { return Flags; }

private:
    // Sizes the message, centres the box vertically in its parent and lays
    // out the buttons the flags name; without a skin nothing is done.
    void layout();
    // Tells the parent, then leaves it.
    void answer(EGUIEventKind kind);

    // Each also held by the child list.
    IGUIButton* OkButton = nullptr;
    IGUIButton* CancelButton = nullptr;
    IGUIButton* YesButton = nullptr;
    IGUIButton* NoButton = nullptr;
    IGUIStaticText* MessageText = nullptr;
    s32 Flags;
    core::stringw Message;
    // A key has put one of the buttons into its pressed state.
    bool Pressed = false;
};

} // namespace ulx::gui
