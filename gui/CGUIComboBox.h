#pragma once
// The combo box the environment's addComboBox makes. Its list is a list box
// made when it opens and removed when it closes.

#include "foundation/core/ulxString.h"
#include "gui/IGUIComboBox.h"

#include <vector>

namespace ulx::gui {

class IGUIButton;
class IGUIListBox;
class IGUIStaticText;

class CGUIComboBox : public IGUIComboBox
{
public:
    // A tab stop ordered after the last one of its group.
    CGUIComboBox(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle);

    bool handleEvent(const SEngineEvent& event) override;
    void draw() override;
    // The selected text; null when nothing is selected.
    const wchar* text() const override;
    // Forgets the open list when it leaves the tree by other hands.
    void removeChild(IGUIElement* child) override;

    u32 itemCount() const override { return static_cast<u32>(Items.size()); }
    const wchar* item(u32 index) const override;
    s32 addItem(const wchar* text) override;
    void removeItem(u32 index) override;
    void clear() override;
    s32 selected() const override { return Selected; }
    void setSelected(s32 index) override;
    void setTextAlignment(EGUIAlignment horizontal, EGUIAlignment vertical) override;

    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    // At most maxStoredItems texts are read.
    void readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

    // The most texts a GUI file can ask for.
    static constexpr s32 maxStoredItems = 100000;

    // ---- for tests -------------------------------------------------------------------
    IGUIButton* listButton() const { return ListButton; }
    IGUIStaticText* selectedText() const { return SelectedText; }
    // Null while the list is closed.
    IGUIListBox* listBox() const { return ListBox; }

private:
    void openCloseMenu();
    void sendSelectionChangedEvent();
    // old is the selection before a key or the wheel moved it.
    void clampSelection(s32 old);

    // Children for the combo box's whole life; the tree holds them.
    IGUIButton* ListButton = nullptr;
    IGUIStaticText* SelectedText = nullptr;
    IGUIListBox* ListBox = nullptr;
    std::vector<core::stringw> Items;
    s32 Selected = -1;
    bool FocusInside = false;
    // Only compared, never dereferenced.
    const IGUIElement* LastFocus = nullptr;
    EGUIAlignment HAlign = EGUIA_UPPERLEFT;
    EGUIAlignment VAlign = EGUIA_CENTER;
};

} // namespace ulx::gui
