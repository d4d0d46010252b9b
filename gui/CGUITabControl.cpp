/*
 * A page element that paints its background and children, and a control that shows one page at a
 * time beside a strip of tab buttons. Tabs holds the pages in number order, may contain null slots
 * and owns a reference on each page; ActiveTab is an index into it, or -1 for none. setActiveTab
 * switches the pages and tells the parent, while changes to pages, sizes or scrolling end in
 * updateScrollButtons, which shows or hides the two arrows. selectTabAt and draw both lay out the
 * strip from FirstVisibleTab and must keep the same steps, or clicks would reach other tabs than
 * those drawn.
 */
#include "gui/CGUITabControl.h"

#include "foundation/io/IAttributes.h"
#include "gui/GUIClampedMath.h"
#include "gui/GUIEvents.h"
#include "gui/IGUIButton.h"
#include "gui/IGUIEnvironment.h"
#include "gui/IGUIFont.h"
#include "gui/IGUISkin.h"
#include "video/IVideoDriver.h"

namespace ulx::gui {

namespace {

using clamped::saturated;
using clamped::box;
using clamped::widthOf;
using clamped::heightOf;

IGUISkin* skinOf(const IGUIEnvironment* environment)
{
    return environment ? environment->skin() : nullptr;
}

} // namespace

// ---- the page -------------------------------------------------------------------------

CGUITab::CGUITab(const s32 number, IGUIEnvironment* environment, IGUIElement* parent, const core::recti& rectangle,
                 const s32 id)
    : IGUITab(environment, parent, id, rectangle), Number(number)
{
    IGUISkin* skin = skinOf(Environment);
    TextColor = skin ? skin->color(EGSC_BUTTON_TEXT) : video::SColor(0xFF000000);
}

void CGUITab::draw()
{
    if (!IsVisible)
        return;
    IGUISkin* skin = skinOf(Environment);
    // Without a skin just the background is left out and the children are still drawn, whereas the
    // control's own draw stops without one.
    if (skin && DrawBackground)
        skin->drawRectangle(this, BackgroundColor, AbsoluteRect, &AbsoluteClipRect);
    IGUIElement::draw();
}

void CGUITab::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    if (!out)
        return;
    IGUIElement::writeAttributes(out, options);
    out->appendInt("TabNumber", Number);
    out->appendBool("DrawBackground", DrawBackground);
    out->appendColor("BackColor", BackgroundColor);
    out->appendColor("TextColor", TextColor);
}

void CGUITab::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    if (!in)
        return;
    IGUIElement::readAttributes(in, options);
    setNumber(in->fetchInt("TabNumber"));
    setDrawBackground(in->fetchBool("DrawBackground"));
    setBackgroundColor(in->fetchColor("BackColor"));
    setTextColor(in->fetchColor("TextColor"));

    // Puts the page into the control's list, which addTab does for pages it makes itself. The
    // number has to be read before this, since insertTab places the page by it. A page that is
    // visible at this point becomes the active one.
    if (Parent && Parent->type() == EGUIET_TAB_CONTROL)
        if (auto* control = dynamic_cast<IGUITabControl*>(Parent)) {
            control->insertTab(this);
            if (IsVisible)
                control->setActiveTab(this);
        }
}

// ---- the control ----------------------------------------------------------------------

CGUITabControl::CGUITabControl(IGUIEnvironment* environment, IGUIElement* parent, const core::recti& rectangle,
                               const bool fillBackground, const bool border, const s32 id)
    : IGUITabControl(environment, parent, id, rectangle), Border(border), FillBackground(fillBackground)
{
    IGUISkin* skin = skinOf(Environment);
    // Two pixels more than the skin's button height, so 30 gives a strip of 32.
    TabHeight = skin ? saturated(static_cast<s64>(skin->size(EGSS_BUTTON_HEIGHT)) + 2) : 32;
    IGUISpriteBank* bank = skin ? skin->spriteBank() : nullptr;
    const video::SColor colour = skin ? skin->color(EGSC_WINDOW_SYMBOL) : video::SColor(0xFFFFFFFF);

    // Makes one arrow as a child of the control and takes a further reference, which keeps the
    // pointer valid apart from the child list until the destructor releases it. Without an
    // environment it returns null, so code that uses the arrows tests for that.
    const auto make = [&](const EGUISkinIcon icon) -> IGUIButton* {
        if (!Environment)
            return nullptr;
        // This rectangle is temporary: setTabVerticalAlignment places the arrow at the end of the
        // constructor.
        IGUIButton* button = Environment->addButton(core::recti(0, 0, 10, 10), this, -1, nullptr, nullptr);
        button->setSpriteBank(bank);
        if (skin) {
            button->setSprite(EGBS_BUTTON_UP, static_cast<s32>(skin->icon(icon)), colour, false);
            button->setSprite(EGBS_BUTTON_DOWN, static_cast<s32>(skin->icon(icon)), colour, false);
        }
        // Hidden until updateScrollButtons finds that the strip needs arrows.
        button->setVisible(false);
        button->setSubElement(true);
        button->setAlignment(EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_UPPERLEFT);
        button->setOverrideFont(Environment->builtInFont());
        button->addReference();
        return button;
    };
    UpButton = make(EGSI_CURSOR_LEFT);
    DownButton = make(EGSI_CURSOR_RIGHT);

    // Comes last because it reads TabHeight and moves both arrows.
    setTabVerticalAlignment(EGUIA_UPPERLEFT);
}

CGUITabControl::~CGUITabControl()
{
    for (IGUITab* page : Tabs)
        if (page)
            page->releaseReference();
    if (UpButton)
        UpButton->releaseReference();
    if (DownButton)
        DownButton->releaseReference();
}

IGUIFont* CGUITabControl::font() const
{
    IGUISkin* skin = skinOf(Environment);
    return skin ? skin->font(EGSF_DEFAULT) : nullptr;
}

// The caption's width plus TabExtraWidth: 40 and 20 give 60. An empty slot is as wide as an empty
// caption, so it still takes room in the strip. The font must not be null and the index must lie
// inside Tabs.
s64 CGUITabControl::buttonWidth(IGUIFont* font, const u32 index) const
{
    const IGUITab* page = Tabs[index];
    const wchar* caption = page ? page->text() : u"";
    return static_cast<s64>(font->dimension(caption ? caption : u"").Width) + TabExtraWidth;
}

// ---- pages ----------------------------------------------------------------------------

IGUITab* CGUITabControl::addTab(const wchar* caption, const s32 id)
{
    if (!skinOf(Environment))
        return nullptr;
    const s64 w = widthOf(AbsoluteRect);
    const s64 h = heightOf(AbsoluteRect);
    // The page covers the control less the strip and a one pixel margin. For a control of 200 by
    // 100 and a strip of 32 that is (1, 32) to (199, 99) with the strip on top, and (1, 1) to
    // (199, 68) with it below.
    const core::recti page = VerticalAlignment == EGUIA_UPPERLEFT ? box(1, TabHeight, w - 1, h - 1)
                                                                  : box(1, 1, w - 1, h - TabHeight);
    // The control keeps the creation reference.
    auto* added = new CGUITab(static_cast<s32>(Tabs.size()), Environment, this, page, id);
    added->setText(caption);
    // Ties each edge of the page to the matching edge of the control, so the page resizes with it.
    added->setAlignment(EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT);
    added->setVisible(false);
    Tabs.append(added);
    // The page is shown without setActiveTab, so the parent gets no TabChanged for it.
    if (ActiveTab == -1) {
        ActiveTab = 0;
        added->setVisible(true);
    }
    updateScrollButtons();
    return added;
}

void CGUITabControl::insertTab(IGUITab* page)
{
    if (!page)
        return;
    // A page that is already held keeps its slot and its single reference; a second entry would be
    // released twice.
    for (IGUITab* held : Tabs)
        if (held == page)
            return;
    page->addReference();

    // The number comes from a GUI file: each slot up to it is made, so one
    // outside the slots a control can have appends instead.
    s32 number = page->number();
    if (number < -1 || number > maxTabNumber)
        number = -1;
    // -1 asks for the next free number at the end.
    if (number == -1)
        number = static_cast<s32>(Tabs.size());
    page->setNumber(number);
    // Number 3 in an empty control makes four slots, the first three null. Pages can therefore
    // arrive in any order, each filling its own slot later.
    while (static_cast<u32>(number) >= Tabs.size())
        Tabs.append(nullptr);
    // The page that held the slot moves to the end and keeps its reference: a page numbered 1 put
    // into slots 0 to 2 sends the old page 1 to slot 3. Its new number is taken before the append,
    // when the size equals the index it will get.
    if (IGUITab* displaced = Tabs[static_cast<u32>(number)]) {
        displaced->setNumber(static_cast<s32>(Tabs.size()));
        Tabs.append(displaced);
    }
    Tabs[static_cast<u32>(number)] = page;

    // ActiveTab is set first, so setActiveTab sees no change: it shows the page and hides the
    // others without telling the parent. The same holds when the new page displaces the active
    // one.
    if (ActiveTab == -1)
        ActiveTab = number;
    if (number == ActiveTab)
        setActiveTab(number);
    updateScrollButtons();
}

IGUITab* CGUITabControl::tab(const s32 index) const
{
    if (index < 0 || static_cast<u32>(index) >= Tabs.size())
        return nullptr;
    return Tabs[static_cast<u32>(index)];
}

bool CGUITabControl::setActiveTab(IGUITab* page)
{
    // A null page would match an empty slot.
    if (!page)
        return false;
    for (u32 i = 0; i < Tabs.size(); ++i)
        if (Tabs[i] == page)
            return setActiveTab(static_cast<s32>(i));
    return false;
}

bool CGUITabControl::setActiveTab(const s32 index)
{
    // Just the range is tested. The index of an empty slot is accepted and hides all pages.
    if (index < 0 || static_cast<u32>(index) >= Tabs.size())
        return false;
    const bool changed = index != ActiveTab;
    ActiveTab = index;
    // Done even when the index is the same, because insertTab relies on it to show a page that
    // took over the active slot.
    for (u32 i = 0; i < Tabs.size(); ++i)
        if (Tabs[i])
            Tabs[i]->setVisible(static_cast<s32>(i) == ActiveTab);

    // Last: the parent may remove the control when it hears of it.
    if (changed && Parent) {
        const SEngineEvent event = guiEventFrom(this, EGUIEventKind::TabChanged);
        Parent->handleEvent(event);
    }
    return true;
}

void CGUITabControl::removeChild(IGUIElement* child)
{
    bool removed = false;
    for (u32 i = 0; i < Tabs.size();) {
        if (Tabs[i] && static_cast<IGUIElement*>(Tabs[i]) == child) {
            // The child list still holds the page.
            Tabs[i]->releaseReference();
            // The next page moves into slot i, so i must not advance here.
            Tabs.removeAt(i);
            removed = true;
        } else {
            ++i;
        }
    }
    // Closes the gap in the numbers: after page 1 of 0 to 3 is gone, the old pages 2 and 3 become
    // 1 and 2, so numbers and slots agree again.
    if (removed)
        for (u32 i = 0; i < Tabs.size(); ++i)
            if (Tabs[i])
                Tabs[i]->setNumber(static_cast<s32>(i));
    // Runs for children that are not pages too; for those the loop above finds nothing.
    IGUIElement::removeChild(child);
    updateScrollButtons();
}

// ---- the strip ------------------------------------------------------------------------

void CGUITabControl::setTabHeight(const s32 height)
{
    TabHeight = height < 0 ? 0 : height;
    // Twice the strip's height, so 32 reserves 64. setTabVerticalAlignment later replaces this
    // with a width taken from the arrows' size.
    ScrollAreaWidth = saturated(2 * static_cast<s64>(TabHeight));
    updateScrollButtons();
}

void CGUITabControl::setTabExtraWidth(const s32 width)
{
    TabExtraWidth = width < 0 ? 0 : width;
    updateScrollButtons();
}

void CGUITabControl::setTabVerticalAlignment(const EGUIAlignment alignment)
{
    VerticalAlignment = alignment;
    IGUISkin* skin = skinOf(Environment);
    s64 b = 16;
    if (skin) {
        b = skin->size(EGSS_WINDOW_BUTTON_WIDTH);
        // An arrow must not be taller than the strip it sits in.
        if (b > TabHeight)
            b = TabHeight;
    }
    // Room for two arrows, the pixel between them and some space to the right: arrows of 16
    // reserve 40. In a control 200 wide they then cover X 159 to 175 and 176 to 192.
    ScrollAreaWidth = saturated(static_cast<s64>(static_cast<f64>(b) * 2.5));

    const s64 w = widthOf(RelativeRect);
    const s64 h = heightOf(RelativeRect);
    const s64 x = w - ScrollAreaWidth - 1;
    const bool onTop = VerticalAlignment == EGUIA_UPPERLEFT;
    // Centres the arrow in the strip: with a strip of 32, an arrow of 16 and a control 100 high, Y
    // is 8 on top and 76 below.
    const s64 y = onTop ? TabHeight / 2 - b / 2 : h - TabHeight / 2 - b / 2;
    if (UpButton && DownButton) {
        UpButton->setDesiredRect(box(x, y, x + b, y + b));
        DownButton->setDesiredRect(box(x + b + 1, y, x + 2 * b + 1, y + b));
        const EGUIAlignment vertical = onTop ? EGUIA_UPPERLEFT : EGUIA_LOWERRIGHT;
        // Both arrows follow the right edge, and whichever of the upper or lower edges the strip
        // is on, when the control is resized.
        UpButton->setAlignment(EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, vertical, vertical);
        DownButton->setAlignment(EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, vertical, vertical);
    }
    updateScrollButtons();
}

// Tells whether the buttons from start onwards run past the right edge, or, with reserve, into the
// room kept for the arrows. At X 0 with a width of 200, a reserve of 40 and three buttons of 80,
// start 0 ends at 242 and overflows; start 1 ends at 162, which fits in 200 but not in 160.
bool CGUITabControl::tabsOverflow(s32 start, const bool reserve) const
{
    const s32 count = static_cast<s32>(Tabs.size());
    // A start just past the last page steps back onto it; one further out returns false below.
    if (start >= count)
        --start;
    if (start < 0)
        start = 0;
    IGUIFont* f = font();
    if (!f || Tabs.empty() || start >= count)
        return false;
    s64 edge = AbsoluteRect.LowerRightCorner.X;
    if (reserve)
        edge -= ScrollAreaWidth;
    s64 position = static_cast<s64>(AbsoluteRect.UpperLeftCorner.X) + 2;
    for (u32 i = static_cast<u32>(start); i < Tabs.size(); ++i) {
        position += buttonWidth(f, i);
        if (position > edge)
            return true;
    }
    return false;
}

void CGUITabControl::updateScrollButtons()
{
    // Once the strip is scrolled the arrows stay, even if all buttons would fit again; without
    // them there would be no way to scroll back to the first tabs.
    ScrollControl = tabsOverflow(0, false) || FirstVisibleTab > 0;
    if (!UpButton || !DownButton)
        return;
    UpButton->setVisible(ScrollControl);
    DownButton->setVisible(ScrollControl);
    // Pages join the child list after the arrows, so the arrows are put in front again each time.
    bringToFront(UpButton);
    bringToFront(DownButton);
}

void CGUITabControl::updateAbsoluteRect()
{
    IGUIElement::updateAbsoluteRect();
    // tabsOverflow measures AbsoluteRect, so the base has to update that first.
    updateScrollButtons();
}

void CGUITabControl::scrollLeft()
{
    if (FirstVisibleTab > 0)
        --FirstVisibleTab;
    updateScrollButtons();
}

void CGUITabControl::scrollRight()
{
    // Stops at the last page, or earlier when the remaining buttons already fit beside the arrows.
    if (FirstVisibleTab < static_cast<s32>(Tabs.size()) - 1 && tabsOverflow(FirstVisibleTab, true))
        ++FirstVisibleTab;
    updateScrollButtons();
}

bool CGUITabControl::selectTabAt(const core::position2di at)
{
    IGUIFont* f = font();
    if (!f)
        return false;
    const core::recti& abs = AbsoluteRect;
    s64 top, bottom;
    // For a control from Y 0 to 100 and a strip of 32, clicks count from 2 to 34 on top and from
    // 68 to 100 below.
    if (VerticalAlignment == EGUIA_UPPERLEFT) {
        top = static_cast<s64>(abs.UpperLeftCorner.Y) + 2;
        bottom = top + TabHeight;
    } else {
        bottom = abs.LowerRightCorner.Y;
        top = bottom - TabHeight;
    }
    if (at.X < abs.UpperLeftCorner.X || at.X > abs.LowerRightCorner.X || at.Y < top || at.Y > bottom)
        return false;

    s64 position = static_cast<s64>(abs.UpperLeftCorner.X) + 2;
    // Both edges of a button count as hits, so a click on the pixel two buttons share goes to the
    // left one, which is tested first.
    for (u32 i = FirstVisibleTab < 0 ? 0u : static_cast<u32>(FirstVisibleTab); i < Tabs.size(); ++i) {
        const s64 left = position;
        const s64 right = left + buttonWidth(f, i);
        position = right;
        if (ScrollControl && left > abs.LowerRightCorner.X)
            return false;
        // An empty slot has no button to hit.
        if (Tabs[i] && at.X >= left && at.X <= right) {
            // The parent may remove the control during this call, so nothing of the control is
            // used after it, here or in handleEvent.
            setActiveTab(static_cast<s32>(i));
            return true;
        }
    }
    return false;
}

bool CGUITabControl::handleEvent(const SEngineEvent& event)
{
    if (!IsEnabled)
        return IGUIElement::handleEvent(event);

    if (event.kind == EEK_GUI && event.gui.guiKind == EGUIEventKind::ButtonClicked) {
        // The arrows are children, so their clicks arrive here as events and are taken before the
        // base sees them.
        if (event.gui.caller == UpButton) {
            scrollLeft();
            return true;
        }
        if (event.gui.caller == DownButton) {
            scrollRight();
            return true;
        }
    } else if (event.kind == EEK_MOUSE) {
        // A press is taken wherever it falls, on the strip or not; the page is chosen on release.
        if (event.mouse.mouseKind == EMK_LEFT_PRESSED)
            return true;
        if (event.mouse.mouseKind == EMK_LEFT_RELEASED &&
            selectTabAt(core::position2di(event.mouse.x, event.mouse.y)))
            return true;
    }
    return IGUIElement::handleEvent(event);
}

// ---- drawing --------------------------------------------------------------------------

void CGUITabControl::draw()
{
    if (!IsVisible)
        return;
    IGUISkin* skin = skinOf(Environment);
    if (!skin)
        return;
    IGUIFont* f = skin->font(EGSF_DEFAULT);
    video::IVideoDriver* driver = Environment->videoDriver();
    const core::recti& abs = AbsoluteRect;
    const core::recti* clip = &AbsoluteClipRect;

    if (Tabs.empty() && driver)
        driver->drawRect(skin->color(EGSC_3D_HIGHLIGHT), abs, clip);
    // Without a font there are no button widths to work with, so the strip, the body and the
    // children are all left out.
    if (!f)
        return;

    const bool onTop = VerticalAlignment == EGUIA_UPPERLEFT;
    s64 stripTop, stripBottom;
    // The strip is placed as two Y values: for a control from 0 to 100 and a height of 32, 2 to 34
    // on top or 67 to 98 below.
    if (onTop) {
        stripTop = static_cast<s64>(abs.UpperLeftCorner.Y) + 2;
        stripBottom = stripTop + TabHeight;
    } else {
        stripTop = static_cast<s64>(abs.LowerRightCorner.Y) - TabHeight - 1;
        stripBottom = static_cast<s64>(abs.LowerRightCorner.Y) - 2;
    }

    // The active button is remembered here and drawn after the loop, because it is wider than its
    // place and has to cover its neighbours' edges.
    IGUITab* active = nullptr;
    s64 activeLeft = 0, activeRight = 0;
    s64 position = static_cast<s64>(abs.UpperLeftCorner.X) + 2;
    for (u32 i = FirstVisibleTab < 0 ? 0u : static_cast<u32>(FirstVisibleTab); i < Tabs.size(); ++i) {
        const s64 left = position;
        const s64 right = left + buttonWidth(f, i);
        position = right;
        // With the arrows shown, buttons that start past the right edge are not drawn, and the
        // ones after them lie further out still.
        if (ScrollControl && left > abs.LowerRightCorner.X)
            break;
        IGUITab* page = Tabs[i];
        // An empty slot takes its place in the strip but shows no button.
        if (!page)
            continue;
        if (static_cast<s32>(i) == ActiveTab) {
            active = page;
            activeLeft = left;
            activeRight = right;
            continue;
        }
        const core::recti button = box(left, stripTop, right, stripBottom);
        skin->drawTabButton(this, false, button, clip, VerticalAlignment);
        f->draw(page->text(), button, page->textColor(), true, true, clip);
    }

    if (active) {
        // Two pixels wider on each side and two taller away from the body: a button from 80 to 160
        // is drawn from 78 to 162, and a strip top of 2 becomes 0.
        core::recti button = box(activeLeft - 2, stripTop, activeRight + 2, stripBottom);
        if (onTop) {
            button.UpperLeftCorner.Y = saturated(stripTop - 2);
            skin->drawTabButton(this, true, button, clip, EGUIA_UPPERLEFT);
        } else {
            button.LowerRightCorner.Y = saturated(stripBottom + 2);
            skin->drawTabButton(this, true, button, clip, VerticalAlignment);
        }
        f->draw(active->text(), button, active->textColor(), true, true, clip);
        if (driver) {
            // The edge between strip and body, open under the active button.
            const s64 y1 = onTop ? stripBottom - 1 : stripTop - 1;
            const video::SColor colour = skin->color(onTop ? EGSC_3D_HIGHLIGHT : EGSC_3D_DARK_SHADOW);
            // The line comes in two pieces, one up to the active button and one from its right
            // edge, so the button seems to run into its page.
            driver->drawRect(colour, box(abs.UpperLeftCorner.X, y1, activeLeft - 1, y1 + 1), clip);
            driver->drawRect(colour, box(activeRight, y1, abs.LowerRightCorner.X, y1 + 1), clip);
        }
    } else if (driver) {
        // No active button was met in the walk, for instance because it is scrolled off to the
        // left, so the edge is drawn in one piece with no opening.
        if (onTop)
            driver->drawRect(skin->color(EGSC_3D_HIGHLIGHT),
                             box(abs.UpperLeftCorner.X, stripBottom - 1, abs.LowerRightCorner.X, stripBottom), clip);
        else
            driver->drawRect(skin->color(EGSC_3D_DARK_SHADOW),
                             box(abs.UpperLeftCorner.X, stripTop - 1, 1000, stripTop), clip);
    }

    skin->drawTabBody(this, Border, FillBackground, abs, clip, TabHeight, VerticalAlignment);
    // The children come last, so the visible page and the arrows lie over the body.
    IGUIElement::draw();
}

// ---- attributes -----------------------------------------------------------------------

void CGUITabControl::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    if (!out)
        return;
    IGUIElement::writeAttributes(out, options);
    out->appendInt("ActiveTab", ActiveTab);
    out->appendBool("Border", Border);
    out->appendBool("FillBackground", FillBackground);
    out->appendInt("TabHeight", TabHeight);
    out->appendEnumIndex("TabVerticalAlignment", VerticalAlignment, guiAlignmentNames);
}

void CGUITabControl::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    if (!in)
        return;
    Border = in->fetchBool("Border");
    FillBackground = in->fetchBool("FillBackground");
    // Cleared so that any valid index read below counts as a change and is reported to the parent.
    // If no page exists yet, setActiveTab returns false, this stays -1, and insertTab makes the
    // first page to arrive the active one.
    ActiveTab = -1;
    setTabHeight(in->fetchInt("TabHeight"));
    IGUIElement::readAttributes(in, options);
    setActiveTab(in->fetchInt("ActiveTab"));
    // Comes after the tab height is read, because the arrows' size and place are worked out from
    // it; it also replaces the scroll width that setTabHeight stored.
    setTabVerticalAlignment(static_cast<EGUIAlignment>(in->fetchEnumIndex("TabVerticalAlignment", guiAlignmentNames)));
}

} // namespace ulx::gui
