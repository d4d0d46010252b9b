#include "gui/CGUITable.h"

#include "foundation/io/IAttributes.h"
#include "gui/GUIClampedMath.h"
#include "gui/GUIEvents.h"
#include "gui/IGUIEnvironment.h"
#include "gui/IGUIFont.h"
#include "gui/IGUIScrollBar.h"
#include "gui/IGUISkin.h"
#include "video/IVideoDriver.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numeric>

namespace ulx::gui {

namespace {

using clamped::saturated;
using clamped::truncated;
using clamped::SelfReference;

// By the first differing 16-bit code; a text that ends first is less.
bool textLess(const core::stringw& a, const core::stringw& b)
{
    const u32 n = std::min(a.length(), b.length());
    for (u32 i = 0; i < n; ++i)
        if (a[i] != b[i])
            return a[i] < b[i];
    return a.length() < b.length();
}

core::stringc keyOf(const char* stem, const u32 index, const char* suffix)
{
    core::stringc key(stem);
    key.appendString(core::stringc::fromUnsigned(index));
    key.appendText(suffix);
    return key;
}

core::stringc cellKeyOf(const u32 row, const u32 column, const char* suffix)
{
    core::stringc key("Row");
    key.appendString(core::stringc::fromUnsigned(row));
    key.appendText("cell");
    key.appendString(core::stringc::fromUnsigned(column));
    key.appendText(suffix);
    return key;
}

// "CurrentOrdering" as GUI files hold it: the ordering indexes this list,
// so none is stored as "ascending" and ascending as "descending".
constexpr const char* const storedOrderingNames[] = {"ascending", "descending", nullptr};

} // namespace

CGUITable::CGUITable(IGUIEnvironment* environment, IGUIElement* parent, const s32 id, const core::recti& rectangle,
                     const bool clip, const bool drawBackground, const bool moveOverSelect)
    : IGUITable(environment, parent, id, rectangle), Clip(clip), DrawBack(drawBackground),
      MoveOverSelect(moveOverSelect)
{
    const auto makeBar = [this](const bool horizontal) -> IGUIScrollBar* {
        IGUIScrollBar* bar =
            Environment ? Environment->addScrollBar(horizontal, core::recti(0, 0, 100, 100), this, -1) : nullptr;
        if (!bar)
            return nullptr;
        // The child list holds the other reference.
        bar->addReference();
        bar->setNoClip(false);
        bar->setSubElement(true);
        return bar;
    };
    VerticalScrollBar = makeBar(false);
    HorizontalScrollBar = makeBar(true);
    refreshControls();
}

CGUITable::~CGUITable()
{
    if (VerticalScrollBar)
        VerticalScrollBar->releaseReference();
    if (HorizontalScrollBar)
        HorizontalScrollBar->releaseReference();
    if (Font)
        Font->releaseReference();
}

// ---- measuring ------------------------------------------------------------------------

s64 CGUITable::captionWidth(const core::stringw& caption) const
{
    // Without a font the caption takes no room.
    return Font ? static_cast<s64>(Font->dimension(caption.c_str()).Width) : 0;
}

void CGUITable::recalculateHeights()
{
    TotalItemHeight = 0;
    IGUISkin* skin = Environment ? Environment->skin() : nullptr;
    IGUIFont* font = skin ? skin->font(EGSF_DEFAULT) : nullptr;
    if (font != Font) {
        if (Font)
            Font->releaseReference();
        Font = font;
        ItemHeight = 0;
        if (Font) {
            Font->addReference();
            ItemHeight =
                saturated(static_cast<s64>(Font->dimension(u"A").Height) + 2 * static_cast<s64>(CellHeightPadding));
        }
    }
    TotalItemHeight = saturated(static_cast<s64>(ItemHeight) * static_cast<s64>(Rows.size()));
    checkScrollbars();
}

void CGUITable::recalculateWidths()
{
    s64 total = 0;
    for (const Column& column : Columns)
        total += column.width;
    TotalItemWidth = saturated(total);
}

core::stringw CGUITable::breakText(const core::stringw& text, const s32 columnWidth) const
{
    IGUISkin* skin = Environment ? Environment->skin() : nullptr;
    IGUIFont* font = skin ? skin->font(EGSF_DEFAULT) : nullptr;
    // Nothing to measure with: the text is kept as it is.
    if (!font || !Font)
        return text;
    if (text.empty())
        return core::stringw();

    const s64 limit = static_cast<s64>(columnWidth) - 2 * static_cast<s64>(CellWidthPadding);
    const s64 dotsLimit = limit - static_cast<s64>(font->dimension(u"...").Width);
    core::stringw line;
    core::stringw lineDots;
    bool dotsPlaced = false;
    s64 sum = 0;
    for (u32 i = 0; i < text.length(); ++i) {
        const wchar c = text[i];
        if (c == u'\n')
            return lineDots + core::stringw(u"...");
        const wchar single[2] = {c, 0};
        sum += font->dimension(single).Width;
        // Signed: a column narrower than its padding fits nothing.
        if (sum > limit)
            return lineDots + core::stringw(u"...");
        core::stringw longer(line);
        longer.appendChar(c);
        // The longest prefix that still leaves room for the dots.
        if (!dotsPlaced && static_cast<s64>(font->dimension(longer.c_str()).Width) > dotsLimit) {
            lineDots = line;
            dotsPlaced = true;
        }
        line = longer;
    }
    return line;
}

void CGUITable::checkScrollbars()
{
    IGUISkin* skin = Environment ? Environment->skin() : nullptr;
    if (!skin || !VerticalScrollBar || !HorizontalScrollBar)
        return;
    const s64 size = skin->size(EGSS_SCROLLBAR_SIZE);
    const bool wasHorizontal = HorizontalScrollBar->isVisible();
    const bool wasVertical = VerticalScrollBar->isVisible();
    HorizontalScrollBar->setVisible(false);
    VerticalScrollBar->setVisible(false);

    const core::recti& abs = AbsoluteRect;
    const s64 left = static_cast<s64>(abs.UpperLeftCorner.X) + 1;
    const s64 top = static_cast<s64>(abs.UpperLeftCorner.Y) + ItemHeight + 2;
    s64 right = abs.LowerRightCorner.X;
    s64 bottom = abs.LowerRightCorner.Y;

    // Each bar takes room from the other direction, so one may bring the other.
    if (right - left < TotalItemWidth) {
        bottom -= size;
        HorizontalScrollBar->setVisible(true);
        HorizontalScrollBar->setMax(saturated(TotalItemWidth - (right - left)));
    }
    if (bottom - top < TotalItemHeight) {
        right -= size;
        VerticalScrollBar->setVisible(true);
        VerticalScrollBar->setMax(saturated(TotalItemHeight - (bottom - top)));
        if (!HorizontalScrollBar->isVisible() && right - left < TotalItemWidth) {
            HorizontalScrollBar->setVisible(true);
            HorizontalScrollBar->setMax(saturated(TotalItemWidth - (right - left)));
        }
    }

    const s64 w = static_cast<s64>(RelativeRect.LowerRightCorner.X) - RelativeRect.UpperLeftCorner.X;
    const s64 h = static_cast<s64>(RelativeRect.LowerRightCorner.Y) - RelativeRect.UpperLeftCorner.Y;
    const bool horizontal = HorizontalScrollBar->isVisible();
    const bool vertical = VerticalScrollBar->isVisible();
    if (vertical) {
        if (!wasVertical)
            VerticalScrollBar->setValue(0);
        VerticalScrollBar->setDesiredRect(core::recti(saturated(w - size), 1, saturated(w - 1),
                                                      saturated(horizontal ? h - 1 - size : h - 1)));
    }
    if (horizontal) {
        if (!wasHorizontal)
            HorizontalScrollBar->setValue(0);
        HorizontalScrollBar->setDesiredRect(core::recti(1, saturated(h - size),
                                                        saturated(vertical ? w - 1 - size : w - 1),
                                                        saturated(h - 1)));
    }
}

void CGUITable::refreshControls()
{
    updateAbsoluteRect();
    if (VerticalScrollBar)
        VerticalScrollBar->setVisible(false);
    if (HorizontalScrollBar)
        HorizontalScrollBar->setVisible(false);
    recalculateHeights();
    recalculateWidths();
    checkScrollbars();
}

// ---- columns --------------------------------------------------------------------------

void CGUITable::addColumn(const wchar* caption, const s32 columnIndex)
{
    IGUISkin* skin = Environment ? Environment->skin() : nullptr;
    Column column;
    column.name = caption;
    column.color = skin ? skin->color(EGSC_BUTTON_TEXT) : video::SColor(newCellColor);
    column.width = saturated(captionWidth(column.name) + 2 * static_cast<s64>(CellWidthPadding) + 15);
    column.orderingMode = EGCO_NONE;

    if (columnIndex < 0 || static_cast<u32>(columnIndex) >= Columns.size()) {
        Columns.push_back(column);
        for (Row& row : Rows)
            row.cells.emplace_back();
    } else {
        const auto at = static_cast<u32>(columnIndex);
        Columns.insert(Columns.begin() + at, column);
        for (Row& row : Rows)
            row.cells.insert(row.cells.begin() + at, Cell());
    }
    if (ActiveTab == -1)
        ActiveTab = 0;
    recalculateWidths();
    checkScrollbars();
}

void CGUITable::removeColumn(const u32 columnIndex)
{
    if (columnIndex < Columns.size()) {
        Columns.erase(Columns.begin() + columnIndex);
        for (Row& row : Rows)
            row.cells.erase(row.cells.begin() + columnIndex);
    }
    if (static_cast<s64>(columnIndex) <= ActiveTab)
        ActiveTab = Columns.empty() ? -1 : 0;
    recalculateWidths();
    checkScrollbars();
}

s32 CGUITable::columnCount() const
{
    return saturated(static_cast<s64>(Columns.size()));
}

bool CGUITable::setActiveColumn(const s32 columnIndex, const bool doOrder)
{
    if (columnIndex < 0 || static_cast<u32>(columnIndex) >= Columns.size())
        return false;
    // The parent hears of the change and may remove the table meanwhile.
    SelfReference keep(this);
    const bool changed = ActiveTab != columnIndex;
    ActiveTab = columnIndex;
    if (doOrder) {
        switch (Columns[static_cast<u32>(columnIndex)].orderingMode) {
        case EGCO_CUSTOM:
            CurrentOrdering = EGOM_NONE;
            report(EGUIEventKind::TableHeaderChanged);
            break;
        case EGCO_ASCENDING:
            CurrentOrdering = EGOM_ASCENDING;
            break;
        case EGCO_DESCENDING:
            CurrentOrdering = EGOM_DESCENDING;
            break;
        case EGCO_FLIP_ASCENDING_DESCENDING:
            CurrentOrdering = CurrentOrdering == EGOM_ASCENDING ? EGOM_DESCENDING : EGOM_ASCENDING;
            break;
        default:
            CurrentOrdering = EGOM_NONE;
            break;
        }
        orderRows(ActiveTab, CurrentOrdering);
    }
    if (changed)
        report(EGUIEventKind::TableHeaderChanged);
    return true;
}

void CGUITable::setColumnWidth(const u32 columnIndex, const u32 width)
{
    if (columnIndex < Columns.size()) {
        Column& column = Columns[columnIndex];
        const s64 narrowest = captionWidth(column.name) + 2 * static_cast<s64>(CellWidthPadding);
        column.width = saturated(std::max(static_cast<s64>(width), narrowest));
        for (Row& row : Rows) {
            Cell& cell = row.cells[columnIndex];
            cell.brokenText = breakText(cell.text, column.width);
        }
    }
    recalculateWidths();
    checkScrollbars();
}

void CGUITable::setColumnOrdering(const u32 columnIndex, const EGUIColumnOrdering mode)
{
    if (columnIndex < Columns.size())
        Columns[columnIndex].orderingMode = mode;
}

s32 CGUITable::columnWidth(const u32 columnIndex) const
{
    return columnIndex < Columns.size() ? Columns[columnIndex].width : 0;
}

EGUIColumnOrdering CGUITable::columnOrdering(const u32 columnIndex) const
{
    return columnIndex < Columns.size() ? Columns[columnIndex].orderingMode : EGCO_NONE;
}

const wchar* CGUITable::columnName(const u32 columnIndex) const
{
    return columnIndex < Columns.size() ? Columns[columnIndex].name.c_str() : nullptr;
}

// ---- rows -----------------------------------------------------------------------------

s32 CGUITable::rowCount() const
{
    return saturated(static_cast<s64>(Rows.size()));
}

void CGUITable::addRow(const u32 rowIndex)
{
    if (rowIndex > Rows.size())
        return;
    Row row;
    row.cells.resize(Columns.size());
    Rows.insert(Rows.begin() + rowIndex, std::move(row));
    recalculateHeights();
}

void CGUITable::removeRow(const u32 rowIndex)
{
    if (rowIndex >= Rows.size())
        return;
    Rows.erase(Rows.begin() + rowIndex);
    if (static_cast<s64>(Selected) >= static_cast<s64>(Rows.size()))
        Selected = saturated(static_cast<s64>(Rows.size()) - 1);
    recalculateHeights();
}

void CGUITable::clearRows()
{
    Rows.clear();
    if (VerticalScrollBar)
        VerticalScrollBar->setValue(0);
    recalculateHeights();
}

void CGUITable::swapRows(const u32 rowIndexA, const u32 rowIndexB)
{
    if (rowIndexA >= Rows.size() || rowIndexB >= Rows.size())
        return;
    std::swap(Rows[rowIndexA], Rows[rowIndexB]);
    if (Selected == static_cast<s64>(rowIndexA))
        Selected = static_cast<s32>(rowIndexB);
    else if (Selected == static_cast<s64>(rowIndexB))
        Selected = static_cast<s32>(rowIndexA);
}

void CGUITable::orderRows(s32 columnIndex, const EGUIOrderingMode mode)
{
    if (columnIndex == -1)
        columnIndex = activeColumn();
    if (columnIndex < 0 || static_cast<u32>(columnIndex) >= Columns.size())
        return;
    if (mode != EGOM_ASCENDING && mode != EGOM_DESCENDING)
        return;
    if (Rows.size() < 2)
        return;
    const auto column = static_cast<u32>(columnIndex);

    // The order of a bubble sort over adjacent pairs that never swaps equal
    // texts, which a stable sort gives too without its quadratic time on
    // the long tables a GUI file may hold.
    std::vector<u32> order(Rows.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](const u32 a, const u32 b) {
        const core::stringw& textA = Rows[a].cells[column].text;
        const core::stringw& textB = Rows[b].cells[column].text;
        return mode == EGOM_ASCENDING ? textLess(textA, textB) : textLess(textB, textA);
    });
    std::vector<Row> sorted;
    sorted.reserve(Rows.size());
    s32 selected = Selected;
    for (u32 i = 0; i < order.size(); ++i) {
        if (static_cast<s64>(order[i]) == Selected)
            selected = static_cast<s32>(i);
        sorted.push_back(std::move(Rows[order[i]]));
    }
    Rows = std::move(sorted);
    Selected = selected;
}

// ---- cells ----------------------------------------------------------------------------

bool CGUITable::validCell(const u32 rowIndex, const u32 columnIndex) const
{
    return rowIndex < Rows.size() && columnIndex < Columns.size();
}

void CGUITable::setCellText(const u32 rowIndex, const u32 columnIndex, const wchar* text, const video::SColor color)
{
    if (!validCell(rowIndex, columnIndex))
        return;
    Cell& cell = Rows[rowIndex].cells[columnIndex];
    cell.text = text;
    cell.brokenText = breakText(cell.text, Columns[columnIndex].width);
    cell.color = color;
}

void CGUITable::setCellText(const u32 rowIndex, const u32 columnIndex, const wchar* text)
{
    if (!validCell(rowIndex, columnIndex))
        return;
    IGUISkin* skin = Environment ? Environment->skin() : nullptr;
    setCellText(rowIndex, columnIndex, text,
                skin ? skin->color(EGSC_BUTTON_TEXT) : Rows[rowIndex].cells[columnIndex].color);
}

void CGUITable::setCellData(const u32 rowIndex, const u32 columnIndex, void* data)
{
    if (validCell(rowIndex, columnIndex))
        Rows[rowIndex].cells[columnIndex].data = data;
}

void CGUITable::setCellColor(const u32 rowIndex, const u32 columnIndex, const video::SColor color)
{
    if (validCell(rowIndex, columnIndex))
        Rows[rowIndex].cells[columnIndex].color = color;
}

const wchar* CGUITable::cellText(const u32 rowIndex, const u32 columnIndex) const
{
    return validCell(rowIndex, columnIndex) ? Rows[rowIndex].cells[columnIndex].text.c_str() : nullptr;
}

void* CGUITable::cellData(const u32 rowIndex, const u32 columnIndex) const
{
    return validCell(rowIndex, columnIndex) ? Rows[rowIndex].cells[columnIndex].data : nullptr;
}

const wchar* CGUITable::cellBrokenText(const u32 rowIndex, const u32 columnIndex) const
{
    return validCell(rowIndex, columnIndex) ? Rows[rowIndex].cells[columnIndex].brokenText.c_str() : nullptr;
}

video::SColor CGUITable::cellColor(const u32 rowIndex, const u32 columnIndex) const
{
    return validCell(rowIndex, columnIndex) ? Rows[rowIndex].cells[columnIndex].color : video::SColor(0);
}

void CGUITable::clear()
{
    Rows.clear();
    Columns.clear();
    if (VerticalScrollBar)
        VerticalScrollBar->setValue(0);
    if (HorizontalScrollBar)
        HorizontalScrollBar->setValue(0);
    recalculateHeights();
    recalculateWidths();
    checkScrollbars();
}

// ---- input ----------------------------------------------------------------------------

void CGUITable::report(const EGUIEventKind kind)
{
    if (!Parent)
        return;
    const SEngineEvent event = guiEventFrom(this, kind);
    Parent->handleEvent(event);
}

s64 CGUITable::columnsLeft() const
{
    const s64 scrolled = HorizontalScrollBar && HorizontalScrollBar->isVisible() ? HorizontalScrollBar->value() : 0;
    return static_cast<s64>(AbsoluteRect.UpperLeftCorner.X) + 1 - scrolled;
}

bool CGUITable::dragColumnStart(const s32 x, const s32 y)
{
    if (!ResizableColumns || y > static_cast<s64>(AbsoluteRect.UpperLeftCorner.Y) + ItemHeight)
        return false;
    s64 border = columnsLeft();
    for (const Column& column : Columns)
        border += column.width;
    for (size_t i = Columns.size(); i-- > 0;) {
        if (border - 3 <= x && x < border + 3) {
            CurrentResizedColumn = static_cast<s32>(i);
            ResizeStart = x;
            return true;
        }
        border -= Columns[i].width;
    }
    return false;
}

bool CGUITable::dragColumnUpdate(const s32 x)
{
    if (!ResizableColumns || CurrentResizedColumn < 0 || static_cast<u32>(CurrentResizedColumn) >= Columns.size()) {
        CurrentResizedColumn = -1;
        return false;
    }
    const auto column = static_cast<u32>(CurrentResizedColumn);
    const s64 width = std::max<s64>(static_cast<s64>(Columns[column].width) + x - ResizeStart, 0);
    setColumnWidth(column, static_cast<u32>(std::min<s64>(width, UINT32_MAX)));
    ResizeStart = x;
    return false;
}

bool CGUITable::selectColumnHeader(const s32 x, const s32 y)
{
    if (y > static_cast<s64>(AbsoluteRect.UpperLeftCorner.Y) + ItemHeight)
        return false;
    s64 left = columnsLeft();
    for (u32 i = 0; i < Columns.size(); ++i) {
        const s64 right = left + Columns[i].width;
        if (left <= x && x < right) {
            setActiveColumn(static_cast<s32>(i), true);
            return true;
        }
        left = right;
    }
    return false;
}

void CGUITable::selectNew(const s32 y, const bool onlyHover)
{
    if (!Environment || !Environment->skin())
        return;
    const s64 top = AbsoluteRect.UpperLeftCorner.Y;
    if (y < top + ItemHeight)
        return;
    const s32 old = Selected;
    // The rows are drawn unscrolled while the bar is hidden, whatever
    // value it kept.
    const s64 scrolled = VerticalScrollBar && VerticalScrollBar->isVisible() ? VerticalScrollBar->value() : 0;
    if (ItemHeight != 0)
        Selected = saturated((scrolled + y - top - ItemHeight - 1) / ItemHeight);
    // Negative first: an empty table keeps "none".
    if (Selected < 0)
        Selected = 0;
    if (static_cast<s64>(Selected) >= static_cast<s64>(Rows.size()))
        Selected = saturated(static_cast<s64>(Rows.size()) - 1);
    if (Parent && !onlyHover)
        report(Selected == old ? EGUIEventKind::TableSelectedAgain : EGUIEventKind::TableChanged);
}

bool CGUITable::offerToScrollBars(const SEngineEvent& event, const core::position2di& at)
{
    for (IGUIScrollBar* bar : {VerticalScrollBar, HorizontalScrollBar})
        if (bar && bar->isVisible() && bar->absoluteRect().containsPoint(at) && bar->handleEvent(event))
            return true;
    return false;
}

bool CGUITable::handleEvent(const SEngineEvent& event)
{
    if (!IsEnabled)
        return IGUIElement::handleEvent(event);

    switch (event.kind) {
    case EEK_GUI:
        if (event.gui.guiKind == EGUIEventKind::FocusLost) {
            CurrentResizedColumn = -1;
            Selecting = false;
        } else if (event.gui.guiKind == EGUIEventKind::ScrollBarChanged && event.gui.caller &&
                   (event.gui.caller == VerticalScrollBar || event.gui.caller == HorizontalScrollBar)) {
            return true;
        }
        break;
    case EEK_MOUSE: {
        // Focus changes and reports reach other elements, which may remove
        // the table before it is done with the event.
        SelfReference keep(this);
        const core::position2di at(event.mouse.x, event.mouse.y);
        const bool focused = Environment && Environment->hasFocus(this);
        switch (event.mouse.mouseKind) {
        case EMK_LEFT_PRESSED:
            if (focused && offerToScrollBars(event, at))
                return true;
            if (dragColumnStart(at.X, at.Y)) {
                if (Environment)
                    Environment->setFocus(this);
                return true;
            }
            if (selectColumnHeader(at.X, at.Y))
                return true;
            Selecting = true;
            if (Environment)
                Environment->setFocus(this);
            return true;
        case EMK_LEFT_RELEASED:
            CurrentResizedColumn = -1;
            Selecting = false;
            if (!AbsoluteRect.containsPoint(at) && Environment)
                Environment->removeFocus(this);
            if (Environment && Environment->hasFocus(this) && offerToScrollBars(event, at))
                return true;
            selectNew(at.Y, false);
            return true;
        case EMK_MOVED:
            if (CurrentResizedColumn >= 0)
                dragColumnUpdate(at.X);
            if ((Selecting || MoveOverSelect) && AbsoluteRect.containsPoint(at)) {
                selectNew(at.Y, false);
                return true;
            }
            break;
        case EMK_WHEEL:
            if (VerticalScrollBar)
                VerticalScrollBar->setValue(saturated(static_cast<s64>(VerticalScrollBar->value()) -
                                                      static_cast<s64>(truncated(event.mouse.wheel)) * 10));
            return true;
        default:
            break;
        }
        return IGUIElement::handleEvent(event);
    }
    default:
        break;
    }
    return IGUIElement::handleEvent(event);
}

// ---- drawing --------------------------------------------------------------------------

void CGUITable::draw()
{
    if (!IsVisible)
        return;
    IGUISkin* skin = Environment ? Environment->skin() : nullptr;
    IGUIFont* font = skin ? skin->font(EGSF_DEFAULT) : nullptr;
    if (!font)
        return;
    video::IVideoDriver* driver = Environment->videoDriver();

    const s64 barSize = skin->size(EGSS_SCROLLBAR_SIZE);
    const bool vertical = VerticalScrollBar && VerticalScrollBar->isVisible();
    const bool horizontal = HorizontalScrollBar && HorizontalScrollBar->isVisible();
    const core::recti& abs = AbsoluteRect;
    const core::recti table(saturated(static_cast<s64>(abs.UpperLeftCorner.X) + 1),
                            saturated(static_cast<s64>(abs.UpperLeftCorner.Y) + 1),
                            saturated(abs.LowerRightCorner.X - (vertical ? barSize : 0)),
                            saturated(abs.LowerRightCorner.Y - (horizontal ? barSize : 0)));
    const s64 headerBottom = static_cast<s64>(table.UpperLeftCorner.Y) + ItemHeight;
    const core::recti client(table.UpperLeftCorner.X, saturated(headerBottom + 1), table.LowerRightCorner.X,
                             table.LowerRightCorner.Y);

    skin->drawSunkenPane(this, skin->color(EGSC_3D_HIGHLIGHT), true, DrawBack, abs,
                         Clip ? &AbsoluteClipRect : nullptr);

    const s64 v = vertical ? VerticalScrollBar->value() : 0;
    const s64 h = horizontal ? HorizontalScrollBar->value() : 0;
    const s64 rowLeft = static_cast<s64>(table.UpperLeftCorner.X) - h;
    const s64 rowRight = rowLeft + TotalItemWidth;
    const s64 firstTop = headerBottom + 1 - v;

    // Rows above the table are skipped without a walk over them.
    size_t first = 0;
    if (ItemHeight > 0 && firstTop + ItemHeight < abs.UpperLeftCorner.Y)
        first = static_cast<size_t>(
            std::min<s64>((static_cast<s64>(abs.UpperLeftCorner.Y) - firstTop - ItemHeight) / ItemHeight,
                          static_cast<s64>(Rows.size())));
    for (size_t i = first; i < Rows.size(); ++i) {
        const s64 rowTop = firstTop + static_cast<s64>(i) * ItemHeight;
        const s64 rowBottom = rowTop + ItemHeight;
        if (ItemHeight > 0 && rowTop > abs.LowerRightCorner.Y)
            break;
        if (rowBottom < abs.UpperLeftCorner.Y || rowTop > abs.LowerRightCorner.Y)
            continue;
        const core::recti rowRect(saturated(rowLeft), saturated(rowTop), saturated(rowRight), saturated(rowBottom));
        const bool isSelected = static_cast<s64>(i) == Selected;
        if (driver && (DrawFlags & EGTDF_ROWS))
            driver->drawRect(skin->color(EGSC_3D_SHADOW),
                             core::recti(rowRect.UpperLeftCorner.X, saturated(rowBottom - 1),
                                         rowRect.LowerRightCorner.X, rowRect.LowerRightCorner.Y),
                             &client);
        if (driver && (DrawFlags & EGTDF_ACTIVE_ROW) && isSelected)
            driver->drawRect(skin->color(EGSC_HIGHLIGHT), rowRect, &client);

        s64 spanLeft = rowLeft;
        const Row& row = Rows[i];
        for (size_t j = 0; j < Columns.size() && j < row.cells.size(); ++j) {
            const s64 width = Columns[j].width;
            const core::recti textRect(saturated(spanLeft + CellWidthPadding), rowRect.UpperLeftCorner.Y,
                                       saturated(spanLeft + width - CellWidthPadding), rowRect.LowerRightCorner.Y);
            video::SColor colour = row.cells[j].color;
            if (isSelected)
                colour = skin->color(IsEnabled ? EGSC_HIGHLIGHT_TEXT : EGSC_GRAY_TEXT);
            else if (!IsEnabled)
                colour = skin->color(EGSC_GRAY_TEXT);
            font->draw(row.cells[j].brokenText.c_str(), textRect, colour, false, true, &client);
            spanLeft += width;
        }
    }

    s64 x = static_cast<s64>(table.UpperLeftCorner.X) - h;
    const s32 headerTop = table.UpperLeftCorner.Y;
    for (size_t j = 0; j < Columns.size(); ++j) {
        const Column& column = Columns[j];
        const s64 right = x + column.width;
        skin->drawButtonPane(this, core::recti(saturated(x), headerTop, saturated(right), saturated(headerBottom)),
                             &table);
        if (driver && (DrawFlags & EGTDF_COLUMNS))
            driver->drawRect(skin->color(EGSC_3D_SHADOW),
                             core::recti(saturated(x), client.UpperLeftCorner.Y, saturated(x + 1),
                                         client.LowerRightCorner.Y),
                             &table);
        font->draw(column.name.c_str(),
                   core::recti(saturated(x + CellWidthPadding), headerTop, saturated(right), saturated(headerBottom)),
                   skin->color(IsEnabled ? EGSC_BUTTON_TEXT : EGSC_GRAY_TEXT), false, true, &table);
        if (static_cast<s64>(j) == ActiveTab)
            skin->drawIcon(this, CurrentOrdering == EGOM_ASCENDING ? EGSI_CURSOR_UP : EGSI_CURSOR_DOWN,
                           core::position2di(saturated(right - CellWidthPadding - 5),
                                             saturated(static_cast<s64>(headerTop) + 7)),
                           0, 0, false, &table);
        x = right;
    }
    skin->drawButtonPane(this,
                         core::recti(saturated(x), headerTop, table.LowerRightCorner.X, saturated(headerBottom)),
                         &table);

    IGUIElement::draw();
}

// ---- attributes -----------------------------------------------------------------------

void CGUITable::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    if (!out)
        return;
    IGUIElement::writeAttributes(out, options);
    out->appendInt("ColumnCount", columnCount());
    for (u32 i = 0; i < Columns.size(); ++i) {
        const Column& column = Columns[i];
        out->appendWideString(keyOf("Column", i, "name").c_str(), column.name.c_str());
        out->appendColor(keyOf("Column", i, "color").c_str(), column.color);
        out->appendInt(keyOf("Column", i, "width").c_str(), column.width);
        out->appendEnumIndex(keyOf("Column", i, "OrderingMode").c_str(), column.orderingMode,
                             guiColumnOrderingNames);
    }
    out->appendInt("RowCount", rowCount());
    for (u32 i = 0; i < Rows.size(); ++i) {
        const Row& row = Rows[i];
        for (u32 j = 0; j < row.cells.size(); ++j) {
            out->appendWideString(cellKeyOf(i, j, "text").c_str(), row.cells[j].text.c_str());
            out->appendColor(cellKeyOf(i, j, "color").c_str(), row.cells[j].color);
        }
    }
    out->appendBool("Clip", Clip);
    out->appendBool("DrawBack", DrawBack);
    out->appendBool("MoveOverSelect", MoveOverSelect);
    out->appendBool("ResizableColumns", ResizableColumns);
    out->appendInt("CellWidthPadding", CellWidthPadding);
    out->appendInt("CellHeightPadding", CellHeightPadding);
    out->appendEnumIndex("CurrentOrdering", CurrentOrdering, storedOrderingNames);
    out->appendInt("DrawFlags", DrawFlags);
}

void CGUITable::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    if (!in)
        return;
    IGUIElement::readAttributes(in, options);

    // The counts come from a file and drive a loop per cell: a negative one
    // reads as none, and a huge one must neither allocate without bound
    // nor loop for minutes.
    const s32 columns = std::clamp(in->fetchInt("ColumnCount"), 0, maxStoredColumns);
    Columns.clear();
    for (u32 i = 0; i < static_cast<u32>(columns); ++i) {
        Column column;
        column.name = in->fetchString(keyOf("Column", i, "name").c_str()).c_str();
        column.color = in->fetchColor(keyOf("Column", i, "color").c_str());
        column.width = in->fetchInt(keyOf("Column", i, "width").c_str());
        const s32 mode = in->fetchEnumIndex(keyOf("Column", i, "OrderingMode").c_str(), guiColumnOrderingNames);
        column.orderingMode = mode < 0 ? EGCO_NONE : static_cast<EGUIColumnOrdering>(mode);
        Columns.push_back(column);
    }

    const s64 rowLimit = maxStoredCells / std::max<s64>(columns, 1);
    const auto rows = static_cast<u32>(std::clamp<s64>(in->fetchInt("RowCount"), 0, rowLimit));
    Rows.clear();
    Rows.reserve(rows);
    for (u32 i = 0; i < rows; ++i) {
        Row row;
        row.cells.resize(Columns.size());
        for (u32 j = 0; j < Columns.size(); ++j) {
            Cell& cell = row.cells[j];
            cell.text = in->fetchString(cellKeyOf(i, j, "text").c_str()).c_str();
            cell.brokenText = breakText(cell.text, Columns[j].width);
            cell.color = in->fetchColor(cellKeyOf(i, j, "color").c_str());
        }
        Rows.push_back(std::move(row));
    }

    // Measured again at the next height calculation.
    ItemHeight = 0;
    TotalItemHeight = 0;
    TotalItemWidth = 0;
    if (Font)
        Font->releaseReference();
    Font = nullptr;

    Clip = in->fetchBool("Clip");
    DrawBack = in->fetchBool("DrawBack");
    MoveOverSelect = in->fetchBool("MoveOverSelect");
    CurrentResizedColumn = -1;
    ResizeStart = 0;
    ResizableColumns = in->fetchBool("ResizableColumns");
    Selected = -1;
    CellWidthPadding = in->fetchInt("CellWidthPadding");
    CellHeightPadding = in->fetchInt("CellHeightPadding");
    ActiveTab = -1;
    Selecting = false;
    CurrentOrdering = static_cast<EGUIOrderingMode>(in->fetchEnumIndex("CurrentOrdering", storedOrderingNames));
    DrawFlags = in->fetchInt("DrawFlags");
    refreshControls();
}

} // namespace ulx::gui
