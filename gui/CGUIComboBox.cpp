/*
 * Shows one chosen text and lets the user change it with a button, keys, the wheel or a drop-down
 * list. The button and the text are children made once in the constructor, while openCloseMenu
 * makes the list box on opening and takes it out of the tree on closing. Input arrives in
 * handleEvent, which changes the choice through setSelected, so that the index and the shown text
 * move together, and then tells the parent with ComboBoxChanged. Calling setSelected, addItem or
 * clear from code changes the choice without that event.
 */
#include "gui/CGUIComboBox.h"

#include "foundation/io/IAttributes.h"
#include "gui/CGUIListBox.h"
#include "gui/GUIClampedMath.h"
#include "gui/GUIEvents.h"
#include "gui/IGUIButton.h"
#include "gui/IGUIEnvironment.h"
#include "gui/IGUIFont.h"
#include "gui/IGUISkin.h"
#include "gui/IGUIStaticText.h"

#include <algorithm>

namespace ulx::gui {

namespace {

using clamped::saturated;
using clamped::box;
using clamped::widthOf;
using clamped::heightOf;

// Index 3 gives "Item3Text". Writing and reading share this key, so changing it makes the texts in
// existing GUI files unreadable.
core::stringc itemKey(const u32 index)
{
    core::stringc key("Item");
    key.appendString(core::stringc::fromUnsigned(index));
    key.appendString("Text");
    return key;
}

// The list shows up to this many texts at once.
constexpr s64 visibleItems = 5;

} // namespace

// Both children are placed relative to the box. Without a skin the button is 15 wide, so a 100 x
// 20 box gets a button from x 83 to 98 and a text from x 2 to 83, each from y 2 to 18. Without an
// environment neither child exists, which is why other methods test the pointers.
CGUIComboBox::CGUIComboBox(IGUIEnvironment* environment, IGUIElement* parent, const s32 id,
                           const core::recti& rectangle)
    : IGUIComboBox(environment, parent, id, rectangle)
{
    IGUISkin* skin = Environment ? Environment->skin() : nullptr;
    const s64 w = widthOf(rectangle);
    const s64 h = heightOf(rectangle);
    const s64 bw = skin ? skin->size(EGSS_WINDOW_BUTTON_WIDTH) : 15;

    if (Environment) {
        ListButton = Environment->addButton(box(w - bw - 2, 2, w - 2, h - 2), this, -1, u"", nullptr);
        if (IGUISpriteBank* bank = skin ? skin->spriteBank() : nullptr) {
            ListButton->setSpriteBank(bank);
            const s32 icon = static_cast<s32>(skin->icon(EGSI_CURSOR_DOWN));
            ListButton->setSprite(EGBS_BUTTON_UP, icon, skin->color(EGSC_WINDOW_SYMBOL), false);
            ListButton->setSprite(EGBS_BUTTON_DOWN, icon, skin->color(EGSC_WINDOW_SYMBOL), false);
        }
        // Both side edges follow the box's right edge, so the button keeps its width when the box
        // is resized and only its height stretches.
        ListButton->setAlignment(EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT);
        ListButton->setSubElement(true);
        ListButton->setTabStop(false);

        // Measured on the placed button, so that the text ends exactly where the button begins.
        const s64 buttonWidth = widthOf(ListButton->absoluteRect());
        SelectedText = Environment->addStaticText(u"", box(2, 2, w - buttonWidth - 2, h - 2), false, false, this, -1,
                                                  false);
        SelectedText->setSubElement(true);
        SelectedText->setAlignment(EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT);
        SelectedText->setTextAlignment(EGUIA_UPPERLEFT, EGUIA_CENTER);
        SelectedText->setOverrideColorEnabled(true);
        // The draw sets it on each change of the focus; until the first
        // change the text would keep the static text's faint default.
        if (skin)
            SelectedText->setOverrideColor(skin->color(EGSC_BUTTON_TEXT));
    }

    // The open list hangs below the box's own rectangle and would be cut off if the parent clipped
    // it.
    setNoClip(true);
    setTabStop(true);
    setTabOrder(-1);
}

// ---- texts ----------------------------------------------------------------------------

const wchar* CGUIComboBox::text() const
{
    return Selected < 0 ? nullptr : item(static_cast<u32>(Selected));
}

// The result points into the stored string, so adding, removing or clearing texts can invalidate
// it.
const wchar* CGUIComboBox::item(const u32 index) const
{
    return index < Items.size() ? Items[index].c_str() : nullptr;
}

// Returns the new text's index. If nothing is selected, the first text becomes the selection, not
// the new one: with three texts and Selected at -1, the new text gets index 3 and index 0 is
// selected.
s32 CGUIComboBox::addItem(const wchar* text)
{
    Items.emplace_back(text);
    if (Selected == -1)
        setSelected(0);
    return saturated(static_cast<s64>(Items.size()) - 1);
}

// Removing the selected text leaves nothing selected instead of moving on to a neighbour; the
// shown text is blanked while the index is still valid.
void CGUIComboBox::removeItem(const u32 index)
{
    if (index >= Items.size())
        return;
    if (Selected >= 0 && static_cast<u32>(Selected) == index)
        setSelected(-1);
    Items.erase(Items.begin() + index);
}

void CGUIComboBox::clear()
{
    Items.clear();
    // -1 passes the range test even with no texts, so this also blanks the shown text.
    setSelected(-1);
}

// Accepts -1 for none up to the last index and ignores anything else. The keys and the wheel rely
// on this: with three texts, a step from 2 to 3 is refused and 2 stays selected.
void CGUIComboBox::setSelected(const s32 index)
{
    if (index < -1 || static_cast<s64>(index) >= static_cast<s64>(Items.size()))
        return;
    Selected = index;
    if (SelectedText)
        SelectedText->setText(index < 0 ? u"" : Items[static_cast<u32>(index)].c_str());
}

void CGUIComboBox::setTextAlignment(const EGUIAlignment horizontal, const EGUIAlignment vertical)
{
    HAlign = horizontal;
    VAlign = vertical;
    if (SelectedText)
        SelectedText->setTextAlignment(horizontal, vertical);
}

// Finishes a step made by a key or the wheel. A step up from 0 arrives as -1, which setSelected
// accepts, so it is put back to 0 here and, as old was 0 too, no event goes out. With no texts the
// 0 is refused and the selection stays at -1.
void CGUIComboBox::clampSelection(const s32 old)
{
    if (Selected < 0)
        setSelected(0);
    if (static_cast<s64>(Selected) >= static_cast<s64>(Items.size()))
        setSelected(saturated(static_cast<s64>(Items.size()) - 1));
    if (Selected != old)
        sendSelectionChangedEvent();
}

// The parent may remove this box while handling the event, so callers send it as their last step
// or hold a reference across it.
void CGUIComboBox::sendSelectionChangedEvent()
{
    if (!Parent)
        return;
    const SEngineEvent event = guiEventFrom(this, EGUIEventKind::ComboBoxChanged);
    Parent->handleEvent(event);
}

// ---- the list -------------------------------------------------------------------------

void CGUIComboBox::openCloseMenu()
{
    if (ListBox) {
        // The focus moves while the list is still known. The resulting FocusLost names this box as
        // the gaining element, which handleEvent does not take as a reason to close the list
        // again.
        if (Environment)
            Environment->setFocus(this);
        // Forgotten first: removing it may destroy it.
        IGUIListBox* list = ListBox;
        ListBox = nullptr;
        list->remove();
        return;
    }

    // Siblings drawn after this box would otherwise cover the open list.
    if (Parent)
        Parent->bringToFront(this);
    IGUISkin* skin = Environment ? Environment->skin() : nullptr;
    IGUIFont* font = skin ? skin->font(EGSF_DEFAULT) : nullptr;
    // First a number of rows, at least one, then pixels: eight texts and a font 12 high give 5 *
    // (12 + 4) = 80.
    s64 n = Items.empty() ? 1 : std::min<s64>(static_cast<s64>(Items.size()), visibleItems);
    if (font)
        n *= static_cast<s64>(font->dimension(u"A").Height) + 4;
    const s64 w = widthOf(AbsoluteRect);
    const s64 h = heightOf(AbsoluteRect);

    // The child list keeps the list box.
    auto* list = new CGUIListBox(Environment, this, -1, box(0, h, w, h + n), false, true, true);
    list->setSubElement(true);
    list->releaseReference();
    ListBox = list;
    for (const core::stringw& text : Items)
        list->addItem(text.c_str());
    list->setSelected(Selected);
    if (Environment)
        Environment->setFocus(list);
}

void CGUIComboBox::removeChild(IGUIElement* child)
{
    // openCloseMenu has already cleared ListBox when it removes the list, so this matters when
    // something else removes it. Without it the next toggle would use a dangling pointer.
    if (child && child == ListBox)
        ListBox = nullptr;
    IGUIElement::removeChild(child);
}

// ---- input ----------------------------------------------------------------------------

bool CGUIComboBox::handleEvent(const SEngineEvent& event)
{
    if (!IsEnabled)
        return IGUIElement::handleEvent(event);

    switch (event.kind) {
    case EEK_GUI: {
        IGUIElement* const caller = event.gui.caller;
        switch (event.gui.guiKind) {
        case EGUIEventKind::FocusLost: {
            IGUIElement* const gaining = event.gui.element;
            // The list closes when the focus leaves it for something outside. The list button is
            // excepted because its click toggles the list itself: closing here first would make
            // that same click open it again.
            if (ListBox && ((Environment && Environment->hasFocus(ListBox)) || ListBox->isDescendant(caller)) &&
                gaining != this && gaining != ListButton && gaining != ListBox && !ListBox->isDescendant(gaining))
                openCloseMenu();
            break;
        }
        case EGUIEventKind::ButtonClicked:
            if (caller == ListButton) {
                openCloseMenu();
                return true;
            }
            break;
        case EGUIEventKind::ListBoxChanged:
        case EGUIEventKind::ListBoxSelectedAgain:
            if (ListBox && caller == ListBox) {
                setSelected(ListBox->selected());
                // setSelected ignores an index that does not fit, so Selected may still hold an
                // old value past the end if texts were removed while the list was open. That
                // becomes -1.
                if (Selected < 0 || static_cast<s64>(Selected) >= static_cast<s64>(Items.size()))
                    setSelected(-1);
                // Closed before the event is sent, since closing still uses members of this box.
                openCloseMenu();
                // Also when the same text was chosen again.
                sendSelectionChangedEvent();
            }
            return true;
        default:
            break;
        }
        break;
    }
    case EEK_MOUSE: {
        const core::position2di at(event.mouse.x, event.mouse.y);
        switch (event.mouse.mouseKind) {
        case EMK_LEFT_PRESSED:
            if (ListBox && ListBox->isPointInside(at))
                ListBox->handleEvent(event);
            return true;
        case EMK_LEFT_RELEASED: {
            // The list may close and go while it handles the release.
            IGUIListBox* list = ListBox;
            if (list && list->absoluteRect().containsPoint(at) && list->handleEvent(event))
                return true;
            openCloseMenu();
            return true;
        }
        case EMK_WHEEL: {
            // The parent may remove this box when it hears of the change.
            addReference();
            const s32 old = Selected;
            // The step is one text whatever the wheel's amount: from 2, a negative value gives 3
            // and any other gives 1.
            setSelected(event.mouse.wheel < 0 ? saturated(static_cast<s64>(old) + 1)
                                              : saturated(static_cast<s64>(old) - 1));
            clampSelection(old);
            const bool taken = IGUIElement::handleEvent(event);
            releaseReference();
            return taken;
        }
        default:
            break;
        }
        break;
    }
    case EEK_KEY: {
        const s32 code = event.key.keyCode;
        // Taken only while the list is open; otherwise this code reaches the switch below and goes
        // on to the base class.
        if (event.key.pressed && code == 27 && ListBox) {
            openCloseMenu();
            return true;
        }
        // Both codes toggle the list on release; the press is taken as well, so it goes no
        // further.
        if (code == 13 || code == 32) {
            if (!event.key.pressed)
                openCloseMenu();
            if (ListButton)
                ListButton->setPressed(ListBox == nullptr);
            return true;
        }
        if (!event.key.pressed)
            break;
        const s32 old = Selected;
        const s64 last = static_cast<s64>(Items.size()) - 1;
        switch (code) {
        case 0x21:
        case 0x24:
            setSelected(0);
            break;
        case 0x22:
        case 0x23:
            // With no texts last is -1, which simply selects nothing.
            setSelected(saturated(last));
            break;
        case 0x26:
            setSelected(saturated(static_cast<s64>(old) - 1));
            break;
        case 0x28:
            setSelected(saturated(static_cast<s64>(old) + 1));
            break;
        default:
            return IGUIElement::handleEvent(event);
        }
        clampSelection(old);
        return true;
    }
    default:
        break;
    }
    return IGUIElement::handleEvent(event);
}

// ---- drawing --------------------------------------------------------------------------

void CGUIComboBox::draw()
{
    if (!IsVisible)
        return;
    IGUISkin* skin = Environment ? Environment->skin() : nullptr;
    IGUIElement* const focus = Environment ? Environment->focus() : nullptr;
    // Colours are fetched only when the focus has moved since the last draw. Focus on a child,
    // such as the open list, counts as inside, so the text stays highlighted while the list is
    // open.
    if (focus != LastFocus && skin && SelectedText) {
        FocusInside = focus == this || isDescendant(focus);
        LastFocus = focus;
        SelectedText->setBackgroundColor(skin->color(EGSC_HIGHLIGHT));
        SelectedText->setBackground(FocusInside);
        SelectedText->setOverrideColor(skin->color(FocusInside ? EGSC_HIGHLIGHT_TEXT : EGSC_BUTTON_TEXT));
    }
    if (skin)
        skin->drawSunkenPane(this, skin->color(EGSC_3D_HIGHLIGHT), true, true, AbsoluteRect, &AbsoluteClipRect);
    IGUIElement::draw();
}

// ---- attributes -----------------------------------------------------------------------

void CGUIComboBox::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    if (!out)
        return;
    IGUIElement::writeAttributes(out, options);
    out->appendEnumIndex("HTextAlign", HAlign, guiAlignmentNames);
    out->appendEnumIndex("VTextAlign", VAlign, guiAlignmentNames);
    out->appendInt("Selected", Selected);
    out->appendInt("ItemCount", saturated(static_cast<s64>(Items.size())));
    for (u32 i = 0; i < Items.size(); ++i)
        out->appendWideString(itemKey(i).c_str(), Items[i].c_str());
}

void CGUIComboBox::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    if (!in)
        return;
    IGUIElement::readAttributes(in, options);
    setTextAlignment(static_cast<EGUIAlignment>(in->fetchEnumIndex("HTextAlign", guiAlignmentNames)),
                     static_cast<EGUIAlignment>(in->fetchEnumIndex("VTextAlign", guiAlignmentNames)));
    // Replaces the old texts. The first addItem then selects index 0, and the stored selection is
    // applied last; if it does not fit, as 7 with three texts, index 0 stays selected.
    clear();
    // The count comes from a file: a negative one reads as none, and a huge
    // one must neither allocate without bound nor loop for minutes.
    s32 count = in->fetchInt("ItemCount");
    if (count < 0)
        count = 0;
    if (count > maxStoredItems)
        count = maxStoredItems;
    for (u32 i = 0; i < static_cast<u32>(count); ++i)
        addItem(in->fetchWideString(itemKey(i).c_str()).c_str());
    setSelected(in->fetchInt("Selected"));
}

} // namespace ulx::gui
