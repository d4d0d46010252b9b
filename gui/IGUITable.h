#pragma once
// Rows of text cells under a row of column headers. A click on a header
// makes its column the active one and sorts the rows by it as the column's
// ordering mode says, or leaves the sorting to the parent (custom). Column
// borders in the header can be dragged. One row can be selected by pointer:
// the parent hears TableChanged, or TableSelectedAgain for the same row
// again, and TableHeaderChanged when the active column changes. Main thread
// only.
//
// Out-of-range indices are ignored by the setters; the getters answer null,
// -1 or 0 for them. Cell data pointers belong to the caller.

#include "gui/IGUIElement.h"
#include "video/SColor.h"

namespace ulx::gui {

// What a click on a column's header does to the rows.
enum EGUIColumnOrdering : s32 {
    EGCO_NONE = 0,
    // Sorting is the parent's job: it hears TableHeaderChanged.
    EGCO_CUSTOM = 1,
    EGCO_ASCENDING = 2,
    EGCO_DESCENDING = 3,
    // Ascending, then descending at the next click, and so on.
    EGCO_FLIP_ASCENDING_DESCENDING = 4,
    EGCO_COUNT = 5
};

// Null-terminated literal list of the column ordering attributes.
inline constexpr const char* const guiColumnOrderingNames[] = {"none", "custom", "ascend", "descend",
                                                               "ascend_descend", nullptr};

// How the rows are sorted now.
enum EGUIOrderingMode : s32 {
    EGOM_NONE = 0,
    EGOM_ASCENDING = 1,
    EGOM_DESCENDING = 2
};

// Bits of the table's draw flags.
enum EGUITableDrawFlags : s32 {
    EGTDF_ROWS = 1,       // a line under every row
    EGTDF_COLUMNS = 2,    // a line at the left of every column
    EGTDF_ACTIVE_ROW = 4  // the selected row is highlighted
};

class IGUITable : public IGUIElement
{
public:
    IGUITable(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle)
        : IGUIElement(EGUIET_TABLE, environment, parent, id, rectangle)
    {
    }

    // Before columnIndex, or at the end when it is negative or not below
    // the count; every row gets an empty cell there.
    virtual void addColumn(const wchar* caption, s32 columnIndex = -1) = 0;
    virtual void removeColumn(u32 columnIndex) = 0;
    virtual s32 columnCount() const = 0;
    // With doOrder the rows are sorted as the column's ordering mode says.
    // False for an index out of range.
    virtual bool setActiveColumn(s32 columnIndex, bool doOrder = false) = 0;
    // -1 for none.
    virtual s32 activeColumn() const = 0;
    virtual EGUIOrderingMode activeColumnOrdering() const = 0;
    // Never narrower than the caption and its padding.
    virtual void setColumnWidth(u32 columnIndex, u32 width) = 0;
    virtual void setResizableColumns(bool resizable) = 0;
    virtual bool hasResizableColumns() const = 0;
    virtual void setColumnOrdering(u32 columnIndex, EGUIColumnOrdering mode) = 0;
    // -1 for none.
    virtual s32 selected() const = 0;
    virtual s32 rowCount() const = 0;
    // Before rowIndex, or at the end when it equals the count; ignored past
    // the end. The selection index is not adjusted.
    virtual void addRow(u32 rowIndex) = 0;
    virtual void removeRow(u32 rowIndex) = 0;
    virtual void clearRows() = 0;
    // A selection on either row moves with it.
    virtual void swapRows(u32 rowIndexA, u32 rowIndexB) = 0;
    // Stable, by 16-bit character codes of the column's texts; column -1 is
    // the active one.
    virtual void orderRows(s32 columnIndex = -1, EGUIOrderingMode mode = EGOM_NONE) = 0;
    virtual void setCellText(u32 rowIndex, u32 columnIndex, const wchar* text, video::SColor color) = 0;
    // In the skin's text colour.
    virtual void setCellText(u32 rowIndex, u32 columnIndex, const wchar* text) = 0;
    virtual void setCellData(u32 rowIndex, u32 columnIndex, void* data) = 0;
    virtual void setCellColor(u32 rowIndex, u32 columnIndex, video::SColor color) = 0;
    // The whole text, not the shortened one drawn; valid until the cell
    // changes.
    virtual const wchar* cellText(u32 rowIndex, u32 columnIndex) const = 0;
    virtual void* cellData(u32 rowIndex, u32 columnIndex) const = 0;
    // Rows and columns.
    virtual void clear() = 0;
    virtual void setDrawFlags(s32 flags) = 0;
    virtual s32 drawFlags() const = 0;
};

} // namespace ulx::gui
