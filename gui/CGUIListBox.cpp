/*
 * Keeps a vertical list of text rows with optional icons and colours, and turns mouse and key
 * input into one selected index that the parent hears about. Row height comes from the skin's
 * default font, and with the item count it sets the scroll bar's range, so code that changes the
 * count calls recalculateItemHeight. Input arrives in handleEvent, which hands clicks and drags to
 * selectNew and typed characters to typeAhead; both move Selected, scroll it into view and may
 * report. Drawing and hit testing share the scroll bar's value as the pixel offset of the list.
 * Sums are made in 64 bits and saturated when stored, so extreme rectangles do not wrap.
 */
#include "gui/CGUIListBox.h"

#include "foundation/io/IAttributes.h"
#include "foundation/os/ulxOs.h"
#include "gui/CGUIScrollBar.h"
#include "gui/GUIClampedMath.h"
#include "gui/GUIEvents.h"
#include "gui/IGUIEnvironment.h"
#include "gui/IGUIFont.h"
#include "gui/IGUISkin.h"
#include "gui/IGUISpriteBank.h"

#include <cmath>

namespace ulx::gui {

namespace {

using clamped::saturated;
using clamped::truncated;
using clamped::keyOf;

// Adds 32 to the capitals, so 'B' (66) becomes 'b' (98). Other characters come back as they are,
// which leaves accented capitals distinct from their small forms.
wchar foldedAscii(const wchar c)
{
    return (c >= u'A' && c <= u'Z') ? static_cast<wchar>(c + (u'a' - u'A')) : c;
}

// The text begins with the prefix, folding only 'A' to 'Z'.
bool beginsWith(const core::stringw& text, const core::stringw& prefix)
{
    const u32 n = prefix.length();
    // A text shorter than the prefix cannot match, and leaving here keeps text[i] in range in the
    // loop below.
    if (text.length() < n)
        return false;
    for (u32 i = 0; i < n; ++i)
        if (foldedAscii(text[i]) != foldedAscii(prefix[i]))
            return false;
    return true;
}

// Ties one colour kind to the skin colour used as its default and to the two attribute names it is
// stored under.
struct SColorKeys
{
    EGUISkinColor skinColor;
    const char* useKey;
    const char* colorKey;
};

// Indexed directly by EGUIListBoxColor, so the rows must stay in the order of that enum. The names
// are part of the stored format: writeAttributes and readAttributes both take them from here.
constexpr SColorKeys colorKeys[EGUI_LBC_COUNT] = {
    {EGSC_BUTTON_TEXT, "UseColText", "ColText"},
    {EGSC_HIGHLIGHT_TEXT, "UseColTextHl", "ColTextHl"},
    {EGSC_ICON, "UseColIcon", "ColIcon"},
    {EGSC_ICON_HIGHLIGHT, "UseColIconHl", "ColIconHl"},
};

// Guards the arrays that have EGUI_LBC_COUNT entries, as a kind from a caller is used as an index
// into them.
bool validKind(const EGUIListBoxColor kind)
{
    return kind >= 0 && kind < EGUI_LBC_COUNT;
}

} // namespace

// Builds the scroll bar as a hidden child along the right edge, then measures the list. In a list
// 200 wide with a bar size of 16, the bar spans x 184 to 200. Without a skin the bar gets no
// width.
CGUIListBox::CGUIListBox(IGUIEnvironment* environment, IGUIElement* parent, const s32 id,
                         const core::recti& rectangle, const bool clip, const bool drawBackground,
                         const bool moveOverSelect)
    : IGUIListBox(environment, parent, id, rectangle), DrawBackground(drawBackground), MoveOverSelect(moveOverSelect)
{
    IGUISkin* skin = Environment ? Environment->skin() : nullptr;
    const s64 barSize = skin ? skin->size(EGSS_SCROLLBAR_SIZE) : 0;
    const s64 width = static_cast<s64>(rectangle.LowerRightCorner.X) - rectangle.UpperLeftCorner.X;
    const s64 listHeight = static_cast<s64>(rectangle.LowerRightCorner.Y) - rectangle.UpperLeftCorner.Y;

    // The list box keeps the creation reference.
    ScrollBar = new CGUIScrollBar(false, Environment, this, 0,
                                  core::recti(saturated(width - barSize), 0, saturated(width), saturated(listHeight)),
                                  !clip);
    ScrollBar->setSubElement(true);
    ScrollBar->setTabStop(false);
    // Ties both sides of the bar to the list's right edge and stretches it from top to bottom, so
    // it follows when the list is resized.
    ScrollBar->setAlignment(EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT);
    ScrollBar->setVisible(false);
    ScrollBar->setValue(0);

    setNoClip(!clip);
    setTabStop(true);
    setTabOrder(-1);
    // From here on ScrollBar exists, which recalculateItemHeight needs, as it sets the bar's range
    // without a null check.
    updateAbsoluteRect();
    recalculateItemHeight();
}

// Gives back the references this object holds: the creation reference of the scroll bar, and those
// taken on the font and the sprite bank, either of which may be null.
CGUIListBox::~CGUIListBox()
{
    ScrollBar->releaseReference();
    if (Font)
        Font->releaseReference();
    if (SpriteBank)
        SpriteBank->releaseReference();
}

// ---- geometry -------------------------------------------------------------------------

s64 CGUIListBox::height() const
{
    return static_cast<s64>(AbsoluteRect.LowerRightCorner.Y) - AbsoluteRect.UpperLeftCorner.Y;
}

s32 CGUIListBox::scrollPosition() const
{
    return ScrollBar->value();
}

// Takes 64 bits so that callers can add and subtract offsets freely; the value is saturated just
// before it goes to the bar.
void CGUIListBox::scrollTo(const s64 position)
{
    ScrollBar->setValue(saturated(position));
}

// A changed rectangle changes how many rows fit, so the bar's range and visibility are worked out
// again after the base class has set AbsoluteRect.
void CGUIListBox::updateAbsoluteRect()
{
    IGUIElement::updateAbsoluteRect();
    // The constructor's own update comes before the scroll bar exists.
    if (ScrollBar)
        recalculateItemHeight();
}

// Must run after a change to the font, the item count or the list's height. With a letter height
// of 16 a row is 20 pixels; 30 items make 600, and in a list 200 high the bar runs to 400 and is
// shown.
void CGUIListBox::recalculateItemHeight()
{
    IGUISkin* skin = Environment ? Environment->skin() : nullptr;
    IGUIFont* font = skin ? skin->font(EGSF_DEFAULT) : nullptr;
    // The font is measured only when the skin returns a different one. The reference held on it
    // keeps the pointer valid for drawing and for this comparison.
    if (font != Font) {
        if (Font)
            Font->releaseReference();
        Font = font;
        // Four pixels are added to the letter height. With no font the height is 0, and code that
        // divides by it has to test for that.
        ItemHeight = Font ? saturated(static_cast<s64>(Font->dimension(u"A").Height) + 4) : 0;
        if (Font)
            Font->addReference();
    }
    const s64 total = static_cast<s64>(ItemHeight) * static_cast<s64>(Items.size());
    TotalItemHeight = saturated(total);
    // The range uses the unsaturated total, so the subtraction is exact even where TotalItemHeight
    // was cut to the 32-bit limit.
    ScrollBar->setMax(saturated(total - height()));
    ScrollBar->setVisible(total > height());
}

// Widens the icon column to fit the first frame of the given sprite. It runs when an item is
// added, inserted or set, and the column does not shrink until clear resets it. A missing bank, a
// negative icon or an index out of range leaves the width alone.
void CGUIListBox::growIconWidth(const s32 icon)
{
    if (!SpriteBank || icon < 0)
        return;
    core::array<SGUISprite>& sprites = SpriteBank->sprites();
    if (static_cast<u32>(icon) >= sprites.size() || sprites[static_cast<u32>(icon)].frames.empty())
        return;
    const u32 rectIndex = sprites[static_cast<u32>(icon)].frames[0].rectIndex;
    core::array<core::recti>& rectangles = SpriteBank->rectangles();
    if (rectIndex >= rectangles.size())
        return;
    const core::recti& r = rectangles[rectIndex];
    const s32 width = saturated(static_cast<s64>(r.LowerRightCorner.X) - r.UpperLeftCorner.X);
    if (width > ItemsIconWidth)
        ItemsIconWidth = width;
}

// Scrolls by the least amount that shows the whole selected row. With rows of 20, a height of 100
// and position 0, item 7 has offset 140, more than 80, so the list moves to 60. From there item 2
// has offset -20 and the list moves to 40.
void CGUIListBox::keepSelectionInView()
{
    if (!AutoScroll)
        return;
    const s64 position = scrollPosition();
    // With nothing selected, the end of the list stands in as the target.
    const s64 offset =
        (Selected == -1 ? static_cast<s64>(TotalItemHeight) : static_cast<s64>(Selected) * ItemHeight) - position;
    if (offset < 0)
        scrollTo(position + offset);
    else if (offset > height() - ItemHeight)
        scrollTo(offset + position + ItemHeight - height());
}

// ---- items ----------------------------------------------------------------------------

const wchar* CGUIListBox::listItem(const u32 index) const
{
    return index < Items.size() ? Items[index].text.c_str() : nullptr;
}

// Appends and returns the new item's index. The selection and the scroll position are not moved
// here.
s32 CGUIListBox::addItem(const wchar* text, const s32 icon)
{
    ListItem item;
    item.text = text;
    item.icon = icon;
    Items.push_back(item);
    recalculateItemHeight();
    growIconWidth(icon);
    return saturated(static_cast<s64>(Items.size()) - 1);
}

// Keeps the selection on the same item: with 5 selected, removing 2 makes it 4, and removing 5
// itself leaves nothing selected. The parent gets no event, and an index past the end is ignored.
void CGUIListBox::removeItem(const u32 index)
{
    if (index >= Items.size())
        return;
    if (Selected >= 0) {
        if (static_cast<u32>(Selected) == index) {
            Selected = -1;
        } else if (index < static_cast<u32>(Selected)) {
            --Selected;
            // The selection's index has changed, so its time stamp starts afresh too.
            SelectTime = os::virtualTimeMs();
        }
    }
    Items.erase(Items.begin() + index);
    recalculateItemHeight();
}

s32 CGUIListBox::icon(const u32 index) const
{
    return index < Items.size() ? Items[index].icon : -1;
}

void CGUIListBox::setSpriteBank(IGUISpriteBank* bank)
{
    // The new bank is referenced before the old one is released, so setting the bank already in
    // use cannot destroy it in between.
    if (bank)
        bank->addReference();
    if (SpriteBank)
        SpriteBank->releaseReference();
    SpriteBank = bank;
}

// Returns the list to its empty state, including the icon column's width and the scroll position.
// The sprite bank and the font stay.
void CGUIListBox::clear()
{
    Items.clear();
    ItemsIconWidth = 0;
    Selected = -1;
    ScrollBar->setValue(0);
    recalculateItemHeight();
}

// Selects from code: the time stamp is renewed and the row scrolled into view, but no event goes
// to the parent.
void CGUIListBox::setSelected(const s32 index)
{
    // A negative index selects nothing, as one past the end does.
    Selected = index >= 0 && static_cast<u32>(index) < Items.size() ? index : -1;
    SelectTime = os::virtualTimeMs();
    keepSelectionInView();
}

void CGUIListBox::setItemOverrideColor(const u32 index, const EGUIListBoxColor kind, const video::SColor color)
{
    if (index >= Items.size() || !validKind(kind))
        return;
    Items[index].overrideColors[kind] = {true, color};
}

// Gives the item the same colour for its text and icon, both plain and highlighted.
void CGUIListBox::setItemOverrideColor(const u32 index, const video::SColor color)
{
    if (index >= Items.size())
        return;
    for (SOverride& entry : Items[index].overrideColors)
        entry = {true, color};
}

void CGUIListBox::clearItemOverrideColor(const u32 index, const EGUIListBoxColor kind)
{
    if (index >= Items.size() || !validKind(kind))
        return;
    // Only the flag is dropped. The stored colour remains and itemOverrideColor still returns it,
    // so hasItemOverrideColor is the way to tell whether it is in force.
    Items[index].overrideColors[kind].use = false;
}

void CGUIListBox::clearItemOverrideColor(const u32 index)
{
    if (index >= Items.size())
        return;
    for (SOverride& entry : Items[index].overrideColors)
        entry.use = false;
}

bool CGUIListBox::hasItemOverrideColor(const u32 index, const EGUIListBoxColor kind) const
{
    return index < Items.size() && validKind(kind) && Items[index].overrideColors[kind].use;
}

// Returns the stored colour whether or not it is in use. A bad index or kind gives SColor(0),
// which a caller cannot tell from a stored colour of that value.
video::SColor CGUIListBox::itemOverrideColor(const u32 index, const EGUIListBoxColor kind) const
{
    if (index >= Items.size() || !validKind(kind))
        return video::SColor(0);
    return Items[index].overrideColors[kind].color;
}

video::SColor CGUIListBox::itemDefaultColor(const EGUIListBoxColor kind) const
{
    IGUISkin* skin = Environment ? Environment->skin() : nullptr;
    if (!skin || !validKind(kind))
        return video::SColor(0);
    return skin->color(colorKeys[kind].skinColor);
}

// The item's own colour wins where its flag is set, otherwise the skin's. It does not check kind,
// so callers must pass a valid one.
video::SColor CGUIListBox::colorOf(const ListItem& item, const EGUIListBoxColor kind) const
{
    return item.overrideColors[kind].use ? item.overrideColors[kind].color : itemDefaultColor(kind);
}

// Replaces text and icon in place; colour overrides of the item are kept.
void CGUIListBox::setItem(const u32 index, const wchar* text, const s32 icon)
{
    if (index >= Items.size())
        return;
    Items[index].text = text;
    Items[index].icon = icon;
    recalculateItemHeight();
    growIconWidth(icon);
}

s32 CGUIListBox::insertItem(const u32 index, const wchar* text, const s32 icon)
{
    // An index past the end appends: in a list of 3, index 10 becomes 3, and 3 is returned as the
    // actual place.
    const u32 at = index < Items.size() ? index : static_cast<u32>(Items.size());
    ListItem item;
    item.text = text;
    item.icon = icon;
    Items.insert(Items.begin() + at, item);
    recalculateItemHeight();
    growIconWidth(icon);
    return saturated(at);
}

// Text, icon and colour overrides move together. The count and the row height stay the same, so
// nothing needs measuring again.
void CGUIListBox::swapItems(const u32 index1, const u32 index2)
{
    if (index1 >= Items.size() || index2 >= Items.size())
        return;
    std::swap(Items[index1], Items[index2]);
}

// ---- input ----------------------------------------------------------------------------

void CGUIListBox::report(const EGUIEventKind kind)
{
    if (!Parent)
        return;
    const SEngineEvent event = guiEventFrom(this, kind);
    Parent->handleEvent(event);
}

void CGUIListBox::selectNew(const s32 y, const bool onlyHover)
{
    const u32 now = os::virtualTimeMs();
    const s32 old = Selected;
    // Counts from the top of the scrolled list, less one pixel for the border. With the list at y
    // 100, scrolled by 40, and rows of 20, a click at 151 gives 90 / 20, which is item 4. Without
    // a row height the old selection stands.
    if (ItemHeight != 0)
        Selected = saturated((static_cast<s64>(scrollPosition()) + y - AbsoluteRect.UpperLeftCorner.Y - 1) /
                             ItemHeight);
    // The order of the two limits matters: a low value is raised to 0 first, then cut to the last
    // item, so an empty list ends at -1.
    if (Selected < 0)
        Selected = 0;
    if (static_cast<s64>(Selected) >= static_cast<s64>(Items.size()))
        Selected = saturated(static_cast<s64>(Items.size()) - 1);
    keepSelectionInView();

    // The parent may remove this list box when it hears of the selection.
    addReference();
    // Hovering moves the selection silently. A release on the item already selected counts as
    // "again" within 500 ms of the last stamp, and as a change after that.
    if (Parent && !onlyHover)
        report(Selected == old && now < SelectTime + 500 ? EGUIEventKind::ListBoxSelectedAgain
                                                         : EGUIEventKind::ListBoxChanged);
    // Also while hovering, which restarts the "selected again" window.
    SelectTime = now;
    releaseReference();
}

// Finds the next item that begins with the letters typed so far. In Alpha, Beta, Bravo with Alpha
// selected, 'b' goes to Beta and a quick 'r' makes "br" and goes to Bravo; a second 'b' instead of
// the 'r' would step to Bravo as well.
void CGUIListBox::typeAhead(const wchar character)
{
    const u32 now = os::virtualTimeMs();
    // The unsigned difference stays right when the millisecond clock wraps. After a pause of 500
    // ms or more the character starts a new search.
    if (now - LastKeyTime < 500) {
        // The same letter again steps through the items it begins.
        if (!(KeyBuffer.length() == 1 && KeyBuffer[0] == character))
            KeyBuffer.appendChar(character);
    } else {
        KeyBuffer = core::stringw();
        KeyBuffer.appendChar(character);
    }
    LastKeyTime = now;

    const s64 start = Selected;
    const u32 n = KeyBuffer.length();
    // While a longer prefix still fits the selected item, the selection stays put. A single letter
    // skips this test so that it can move on.
    if (start >= 0 && n >= 2 && beginsWith(Items[static_cast<u32>(start)].text, KeyBuffer))
        return;

    const s64 count = static_cast<s64>(Items.size());
    const auto tryItem = [&](const s64 i) {
        if (!beginsWith(Items[static_cast<u32>(i)].text, KeyBuffer))
            return false;
        // The parent may remove this list box when it hears of the change.
        addReference();
        // Selected is set before the report so that the parent reads the new item. No report is
        // sent while the mouse button is held or when the selection follows the pointer.
        if (Parent && Selected != i && !Selecting && !MoveOverSelect) {
            Selected = static_cast<s32>(i);
            report(EGUIEventKind::ListBoxChanged);
        }
        // Runs after the report because it checks the index against the current count, which the
        // parent may have reduced. It also stamps the time and scrolls.
        setSelected(static_cast<s32>(i));
        releaseReference();
        return true;
    };
    // Searches below the selection first, then wraps round from the top to the selected item
    // itself. With nothing selected, start is -1 and this first loop covers the whole list. Both
    // loops leave at once on a match, as the list box may be gone by then.
    for (s64 i = start + 1; i < count; ++i)
        if (tryItem(i))
            return;
    for (s64 i = 0; start >= 0 && i <= start; ++i)
        if (tryItem(i))
            return;
}

// Returns true for input the list has used up; the rest goes on to the base class. A disabled list
// leaves everything to the base class.
bool CGUIListBox::handleEvent(const SEngineEvent& event)
{
    if (!IsEnabled)
        return IGUIElement::handleEvent(event);

    switch (event.kind) {
    case EEK_GUI:
        if (event.gui.guiKind == EGUIEventKind::FocusLost && event.gui.caller == this)
            Selecting = false;
        // The new position is read at the next draw.
        if (event.gui.guiKind == EGUIEventKind::ScrollBarChanged && event.gui.caller == ScrollBar)
            return true;
        break;
    case EEK_MOUSE: {
        const core::position2di at(event.mouse.x, event.mouse.y);
        switch (event.mouse.mouseKind) {
        case EMK_LEFT_PRESSED:
            // A press only starts the drag. Moving with the button held shifts the selection
            // without a report, and the release inside the list reports it.
            Selecting = true;
            return true;
        case EMK_LEFT_RELEASED:
            Selecting = false;
            // A release outside ends the drag without a report and leaves the selection where the
            // drag put it.
            if (isPointInside(at))
                selectNew(at.Y, false);
            return true;
        case EMK_MOVED:
            if ((Selecting || MoveOverSelect) && isPointInside(at)) {
                selectNew(at.Y, true);
                return true;
            }
            break;
        case EMK_WHEEL:
            // Ten pixels for each unit of the wheel, with positive values going towards the top: 2
            // units at position 50 lead to 30.
            scrollTo(static_cast<s64>(scrollPosition()) - static_cast<s64>(truncated(event.mouse.wheel)) * 10);
            return true;
        default:
            break;
        }
        break;
    }
    case EEK_KEY: {
        const SEngineEvent::SKeyEvent& key = event.key;
        const s32 code = key.keyCode;
        const bool navigation = code == 0x21 || code == 0x22 || code == 0x23 || code == 0x24 || code == 0x26 ||
                                code == 0x28;
        if (key.pressed && navigation) {
            const s32 old = Selected;
            const s64 count = static_cast<s64>(Items.size());
            // Without a font there are no pages to move by.
            const s64 page = ItemHeight != 0 ? height() / ItemHeight : 0;
            s64 next = Selected;
            // The first two codes move by a page, the next two jump to the last and first item,
            // and the last two move by one row.
            switch (code) {
            case 0x21:
                next -= page;
                break;
            case 0x22:
                next += page;
                break;
            case 0x23:
                next = count - 1;
                break;
            case 0x24:
                next = 0;
                break;
            case 0x26:
                next -= 1;
                break;
            default:
                next += 1;
                break;
            }
            // Limits the target to the list: with 12 items and 9 selected, a page of 5 aims at 14
            // and lands on 11. With nothing selected, a step down gives 0 and a step up, from -2,
            // also gives 0. An empty list keeps its selection.
            if (count > 0) {
                if (next >= count)
                    next = count - 1;
                if (next < 0)
                    next = 0;
                Selected = static_cast<s32>(next);
            }
            keepSelectionInView();
            if (Selected != old && Parent && !Selecting && !MoveOverSelect)
                report(EGUIEventKind::ListBoxChanged);
            return true;
        }
        if (!key.pressed) {
            // These two codes confirm the current item when the key is released, not when it is
            // pressed.
            if (code == 13 || code == 32) {
                report(EGUIEventKind::ListBoxSelectedAgain);
                return true;
            }
            break;
        }
        // Keys that produce no character are left to the base class.
        if (key.character == 0)
            break;
        typeAhead(key.character);
        return true;
    }
    default:
        break;
    }
    return IGUIElement::handleEvent(event);
}

// ---- drawing --------------------------------------------------------------------------

void CGUIListBox::draw()
{
    if (!IsVisible)
        return;
    // Measures again before drawing, so a font changed in the skin takes effect at the next draw.
    recalculateItemHeight();
    IGUISkin* skin = Environment ? Environment->skin() : nullptr;
    if (!skin) {
        IGUIElement::draw();
        return;
    }

    const core::recti& abs = AbsoluteRect;
    // A visible scroll bar takes its width from the rows, so highlight and text end at its left
    // edge.
    const s32 right = ScrollBar->isVisible()
                          ? saturated(static_cast<s64>(abs.LowerRightCorner.X) - skin->size(EGSS_SCROLLBAR_SIZE))
                          : abs.LowerRightCorner.X;
    core::recti clientClip(saturated(static_cast<s64>(abs.UpperLeftCorner.X) + 1),
                           saturated(static_cast<s64>(abs.UpperLeftCorner.Y) + 1), right,
                           saturated(static_cast<s64>(abs.LowerRightCorner.Y) - 1));
    clientClip.clipTo(AbsoluteClipRect);

    skin->drawSunkenPane(this, skin->color(EGSC_3D_HIGHLIGHT), true, DrawBackground, abs, &clientClip);

    const bool highlight = HighlightWhenNotFocused ||
                           (Environment && (Environment->hasFocus(this) || Environment->hasFocus(ScrollBar)));
    const u32 now = os::virtualTimeMs();
    const s64 left = static_cast<s64>(abs.UpperLeftCorner.X) + 1;
    // The first row starts above the list by the scroll position. Rows wholly above are skipped
    // and the loop ends at the first one below the bottom edge; rows partly inside are cut by
    // clientClip.
    s64 top = static_cast<s64>(abs.UpperLeftCorner.Y) - scrollPosition();
    for (u32 i = 0; i < Items.size(); ++i, top += ItemHeight) {
        const s64 bottom = top + ItemHeight;
        if (top > abs.LowerRightCorner.Y)
            break;
        if (bottom < abs.UpperLeftCorner.Y)
            continue;
        const ListItem& item = Items[i];
        // Compared as signed 64-bit values, so a selection of -1 matches no row.
        const bool isSelected = static_cast<s64>(i) == Selected;
        const core::recti frame(saturated(left), saturated(top), right, saturated(bottom));
        if (isSelected && highlight)
            skin->drawRectangle(this, skin->color(EGSC_HIGHLIGHT), frame, &clientClip);
        if (!Font)
            continue;

        core::recti textRect = frame;
        textRect.UpperLeftCorner.X = saturated(left + 3);
        if (SpriteBank && item.icon >= 0) {
            // Centres the icon in the shared column. With left at 11 and a column 16 wide, the
            // centre lies at x 22.
            const core::position2di centre(saturated(left + 3 + ItemsIconWidth / 2), saturated(top + ItemHeight / 2));
            if (isSelected && highlight)
                SpriteBank->drawSprite(static_cast<u32>(item.icon), centre, &clientClip,
                                       colorOf(item, EGUI_LBC_ICON_HIGHLIGHT), SelectTime, now, false, true);
            else
                SpriteBank->drawSprite(static_cast<u32>(item.icon), centre, &clientClip, colorOf(item, EGUI_LBC_ICON),
                                       0, isSelected ? now : 0, false, true);
        }
        // The text starts after the full column even on rows without an icon, so texts line up.
        // With the same numbers it begins at x 33.
        textRect.UpperLeftCorner.X = saturated(left + 3 + static_cast<s64>(ItemsIconWidth) + 3);
        Font->draw(item.text.c_str(), textRect,
                   colorOf(item, isSelected && highlight ? EGUI_LBC_TEXT_HIGHLIGHT : EGUI_LBC_TEXT), false, true,
                   &clientClip);
    }
    IGUIElement::draw();
}

// ---- attributes -----------------------------------------------------------------------

void CGUIListBox::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    if (!out)
        return;
    IGUIElement::writeAttributes(out, options);
    out->appendBool("DrawBack", DrawBackground);
    out->appendBool("MoveOverSelect", MoveOverSelect);
    out->appendBool("AutoScroll", AutoScroll);
    out->appendInt("ItemCount", saturated(static_cast<s64>(Items.size())));
    for (u32 i = 0; i < Items.size(); ++i) {
        out->appendWideString(keyOf("text", i).c_str(), Items[i].text.c_str());
        for (s32 kind = 0; kind < EGUI_LBC_COUNT; ++kind) {
            const SOverride& entry = Items[i].overrideColors[kind];
            out->appendBool(keyOf(colorKeys[kind].useKey, i).c_str(), entry.use);
            if (entry.use)
                out->appendColor(keyOf(colorKeys[kind].colorKey, i).c_str(), entry.color);
        }
    }
}

// Replaces the contents with the stored ones; a null source leaves the list untouched. Items come
// back without icons.
void CGUIListBox::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    if (!in)
        return;
    clear();
    DrawBackground = in->fetchBool("DrawBack");
    MoveOverSelect = in->fetchBool("MoveOverSelect");
    AutoScroll = in->fetchBool("AutoScroll");
    IGUIElement::readAttributes(in, options);

    // The count comes from a file: a negative one reads as none, and a huge
    // one must neither allocate without bound nor loop for minutes.
    s32 count = in->fetchInt("ItemCount");
    if (count < 0)
        count = 0;
    if (count > maxStoredItems)
        count = maxStoredItems;
    for (u32 i = 0; i < static_cast<u32>(count); ++i) {
        // The list was emptied above and items are appended in order, so i is also the index of
        // the item just added, which the colour calls below rely on.
        addItem(in->fetchWideString(keyOf("text", i).c_str()).c_str(), -1);
        for (s32 kind = 0; kind < EGUI_LBC_COUNT; ++kind)
            if (in->fetchBool(keyOf(colorKeys[kind].useKey, i).c_str()))
                setItemOverrideColor(i, static_cast<EGUIListBoxColor>(kind),
                                     in->fetchColor(keyOf(colorKeys[kind].colorKey, i).c_str()));
    }
}

} // namespace ulx::gui
