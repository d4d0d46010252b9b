#pragma once
// The table the environment's addTable makes.

#include "foundation/core/ulxString.h"
#include "gui/IGUITable.h"

#include <vector>

namespace ulx::gui {

class IGUIFont;
class IGUIScrollBar;

class CGUITable : public IGUITable
{
public:
    // clip keeps the background within the parent's clip rectangle;
    // moveOverSelect selects the row under the pointer without a button
    // held.
    CGUITable(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle,
              bool clip = true, bool drawBackground = false, bool moveOverSelect = false);
    ~CGUITable() override;

    bool handleEvent(const SEngineEvent& event) override;
    // Nothing without a skin or its default font.
    void draw() override;

    void addColumn(const wchar* caption, s32 columnIndex = -1) override;
    void removeColumn(u32 columnIndex) override;
    s32 columnCount() const override;
    bool setActiveColumn(s32 columnIndex, bool doOrder = false) override;
    s32 activeColumn() const override { return ActiveTab; }
    EGUIOrderingMode activeColumnOrdering() const override { return CurrentOrdering; }
    void setColumnWidth(u32 columnIndex, u32 width) override;
    void setResizableColumns(bool resizable) override { ResizableColumns = resizable; }
    bool hasResizableColumns() const override { return ResizableColumns; }
    void setColumnOrdering(u32 columnIndex, EGUIColumnOrdering mode) override;
    s32 selected() const override { return Selected; }
    s32 rowCount() const override;
    void addRow(u32 rowIndex) override;
    void removeRow(u32 rowIndex) override;
    void clearRows() override;
    void swapRows(u32 rowIndexA, u32 rowIndexB) override;
    void orderRows(s32 columnIndex = -1, EGUIOrderingMode mode = EGOM_NONE) override;
    void setCellText(u32 rowIndex, u32 columnIndex, const wchar* text, video::SColor color) override;
    void setCellText(u32 rowIndex, u32 columnIndex, const wchar* text) override;
    void setCellData(u32 rowIndex, u32 columnIndex, void* data) override;
    void setCellColor(u32 rowIndex, u32 columnIndex, video::SColor color) override;
    const wchar* cellText(u32 rowIndex, u32 columnIndex) const override;
    void* cellData(u32 rowIndex, u32 columnIndex) const override;
    void clear() override;
    void setDrawFlags(s32 flags) override { DrawFlags = flags; }
    s32 drawFlags() const override { return DrawFlags; }

    // Realigns, hides both scroll bars and measures everything again.
    virtual void refreshControls();
    // Shows the scroll bars the content needs and places them.
    virtual void checkScrollbars();

    // "CurrentOrdering" is stored through the literals "ascending" and
    // "descending" indexed by the ordering, one place off: GUI files hold
    // "ascending" for none and "descending" for ascending.
    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    // At most maxStoredColumns columns and maxStoredCells cells are read.
    void readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

    // The most a GUI file can ask for.
    static constexpr s32 maxStoredColumns = 1000;
    static constexpr s64 maxStoredCells = 1000000;

    // The colour of cells no text or colour was given to yet.
    static constexpr u32 newCellColor = 0xFF000000u;

    // ---- for tests and owners --------------------------------------------------------
    IGUIScrollBar* verticalScrollBar() const { return VerticalScrollBar; }
    IGUIScrollBar* horizontalScrollBar() const { return HorizontalScrollBar; }
    s32 columnWidth(u32 columnIndex) const;
    EGUIColumnOrdering columnOrdering(u32 columnIndex) const;
    const wchar* columnName(u32 columnIndex) const;
    // The shortened text drawn for the cell; null out of range.
    const wchar* cellBrokenText(u32 rowIndex, u32 columnIndex) const;
    video::SColor cellColor(u32 rowIndex, u32 columnIndex) const;
    s32 itemHeight() const { return ItemHeight; }
    s32 totalItemWidth() const { return TotalItemWidth; }
    s32 totalItemHeight() const { return TotalItemHeight; }
    s32 resizedColumn() const { return CurrentResizedColumn; }
    s32 cellWidthPadding() const { return CellWidthPadding; }

private:
    struct Cell
    {
        core::stringw text;
        core::stringw brokenText;
        video::SColor color{newCellColor};
        void* data = nullptr;
    };
    struct Row
    {
        std::vector<Cell> cells;
    };
    struct Column
    {
        core::stringw name;
        video::SColor color;
        s32 width = 0;
        EGUIColumnOrdering orderingMode = EGCO_NONE;
    };

    // The skin's default font gives the row height.
    void recalculateHeights();
    void recalculateWidths();
    // The text as drawn in a column of the width: cut with "..." when it
    // does not fit or holds a line feed.
    core::stringw breakText(const core::stringw& text, s32 columnWidth) const;
    // The caption's width in the font; 0 without one.
    s64 captionWidth(const core::stringw& caption) const;
    bool dragColumnStart(s32 x, s32 y);
    bool dragColumnUpdate(s32 x);
    bool selectColumnHeader(s32 x, s32 y);
    // Selects the row at the screen y and reports it unless onlyHover.
    void selectNew(s32 y, bool onlyHover);
    // To the parent, which may remove this table: callers that go on
    // afterwards hold a reference.
    void report(EGUIEventKind kind);
    // The left edge of the first column in screen pixels, scrolled.
    s64 columnsLeft() const;
    // Hands a mouse event to the visible scroll bar under it.
    bool offerToScrollBars(const SEngineEvent& event, const core::position2di& at);
    bool validCell(u32 rowIndex, u32 columnIndex) const;

    std::vector<Column> Columns;
    std::vector<Row> Rows;
    IGUIFont* Font = nullptr;
    IGUIScrollBar* VerticalScrollBar = nullptr;
    IGUIScrollBar* HorizontalScrollBar = nullptr;
    bool Clip;
    bool DrawBack;
    bool MoveOverSelect;
    bool Selecting = false;
    s32 CurrentResizedColumn = -1;
    s32 ResizeStart = 0;
    bool ResizableColumns = true;
    s32 ItemHeight = 0;
    s32 TotalItemHeight = 0;
    s32 TotalItemWidth = 0;
    s32 Selected = -1;
    s32 CellHeightPadding = 2;
    s32 CellWidthPadding = 5;
    s32 ActiveTab = -1;
    EGUIOrderingMode CurrentOrdering = EGOM_NONE;
    s32 DrawFlags = EGTDF_ROWS | EGTDF_COLUMNS | EGTDF_ACTIVE_ROW;
};

} // namespace ulx::gui
