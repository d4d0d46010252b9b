// The table: columns and their widths without and with a font, header
// clicks by ordering mode, the stable sort and the selection it carries,
// dragging column borders, row selection with its events (and an empty
// table selecting nothing), fitting cell texts, the scroll bar layout,
// drawing, the attribute form with its caps, and a parent that removes the
// table while it hears of the header.

#include "GUIEnvironmentTestSupport.h"

#include "foundation/io/CAttributes.h"
#include "gui/CGUISkin.h"
#include "gui/CGUITable.h"
#include "gui/IGUIScrollBar.h"

#include <climits>

namespace ulx::gui::test {
namespace {

using ulx::test::guiEvent;

// A text an element answers; null shows as "<null>".
std::u16string wide(const wchar* text)
{
    // A std::u16string cannot be built from a null pointer. Giving null a text of its own also
    // lets a failed comparison tell a missing cell from an empty one.
    return text ? text : u"<null>";
}

// A skin that notes the icons and button panes it draws.
class IconNotingSkin : public CGUISkin
{
public:
    explicit IconNotingSkin(video::IVideoDriver* driver) : CGUISkin(EGSK_WINDOWS_METALLIC, driver) {}

    struct Icon
    {
        EGUISkinIcon icon;
        core::position2di position;
    };
    void drawIcon(IGUIElement* element, EGUISkinIcon icon, const core::position2di& position, u32 start, u32 now,
                  bool loop, const core::recti* clip) override
    {
        // Noted first, then passed on to the base, so the skin draws as usual and the driver still
        // sees the result.
        Icons.push_back({icon, position});
        CGUISkin::drawIcon(element, icon, position, start, now, loop, clip);
    }
    void drawButtonPane(IGUIElement* element, const core::recti& rect, const core::recti* clip) override
    {
        ButtonPanes.push_back(rect);
        CGUISkin::drawButtonPane(element, rect, clip);
    }

    // Both lists grow with each draw and nothing in this fixture clears them, so a test that
    // checks their size has to draw once before it looks.
    std::vector<Icon> Icons;
    std::vector<core::recti> ButtonPanes;
};

// 300 x 200 at (100, 100) in a font of 4-pixel characters 10 high: rows
// and the header are 14 high, and the columns start at x = 101.
class GUITableTest : public GUIEnvironmentTest
{
protected:
    // The font has to be in the skin before a table is made, because the row height and the
    // caption widths are measured from it.
    GUITableTest()
    {
        Skin->setFont(Font.get(), EGSF_DEFAULT);
        // Every 14 taken off for a bar in the expected layouts comes from this size.
        Skin->setSize(EGSS_SCROLLBAR_SIZE, 14);
        Env->setSkin(Skin.get());
    }

    CGUITable* addTable(IGUIElement* parent = nullptr)
    {
        // The cast gives the tests the concrete class, since they also use calls such as
        // resizedColumn and cellBrokenText.
        return static_cast<CGUITable*>(Env->addTable(core::recti(100, 100, 400, 300), parent, 4, true));
    }
    // Columns of the widths given, named "c0", "c1", ...
    CGUITable* tableWithColumns(std::initializer_list<u32> widths, IGUIElement* parent = nullptr)
    {
        CGUITable* table = addTable(parent);
        u32 i = 0;
        for (const u32 width : widths) {
            table->addColumn((core::stringw(u"c") + core::stringw::fromUnsigned(i)).c_str());
            // The width is set after the column is added because adding picks one from the
            // caption: 8 + 10 + 15 = 33 for "c0". The setter raises anything below 18, the 8-pixel
            // caption and its padding, so a test that needs exact widths must ask for at least
            // that.
            table->setColumnWidth(i++, width);
        }
        return table;
    }
    // Appends one row for each text, after any rows already there, and leaves the cells of the
    // other columns at their defaults. A second call therefore adds more rows instead of filling
    // another column of the same ones.
    static void fillColumn(CGUITable* table, u32 column, std::initializer_list<const wchar*> texts)
    {
        for (const wchar* text : texts) {
            const u32 row = static_cast<u32>(table->rowCount());
            table->addRow(row);
            table->setCellText(row, column, text);
        }
    }
    // The column has to exist: cellText answers null for one that does not, and a std::u16string
    // cannot be built from null.
    static std::vector<std::u16string> columnTexts(const CGUITable* table, u32 column)
    {
        std::vector<std::u16string> out;
        for (u32 row = 0; row < static_cast<u32>(table->rowCount()); ++row)
            out.push_back(table->cellText(row, column));
        return out;
    }
    // The screen y of the middle of row i, unscrolled.
    static s32 rowY(s32 i) { return 100 + 14 + 1 + 14 * i + 7; }
    // The event goes straight to the table, with no search for the element under the mouse. A test
    // can thus send positions outside the table too.
    bool release(IGUIElement* table, s32 x, s32 y) { return table->handleEvent(mouseEvent(EMK_LEFT_RELEASED, x, y)); }
    bool press(IGUIElement* table, s32 x, s32 y) { return table->handleEvent(mouseEvent(EMK_LEFT_PRESSED, x, y)); }
    // Keeps the three table events in the order they arrived and drops everything else, such as
    // focus events. The receiver goes on collecting, so a test that wants only later events clears
    // it first.
    std::vector<EGUIEventKind> tableEvents() const
    {
        std::vector<EGUIEventKind> out;
        for (const SEngineEvent& e : Receiver.events)
            if (e.kind == EEK_GUI && (e.gui.guiKind == Changed || e.gui.guiKind == Again || e.gui.guiKind == Header))
                out.push_back(e.gui.guiKind);
        return out;
    }

    static constexpr auto Changed = EGUIEventKind::TableChanged;
    static constexpr auto Again = EGUIEventKind::TableSelectedAgain;
    static constexpr auto Header = EGUIEventKind::TableHeaderChanged;

    Held<FixedFont> Font{new FixedFont(4)};
    // Driver comes from the base fixture, so it exists by now, and the skin in turn is ready when
    // the constructor body hands it to the environment.
    Held<IconNotingSkin> Skin{new IconNotingSkin(Driver.get())};
};

TEST_F(GUITableTest, StartsWithoutColumnsAndTheFirstColumnBecomesActive)
{
    CGUITable* table = addTable();
    EXPECT_EQ(table->type(), EGUIET_TABLE);
    EXPECT_STREQ(table->typeName(), "table");
    // The caller of addTable gets no reference of its own, so the tests have nothing to drop and
    // take a table away with remove.
    EXPECT_EQ(table->getReferenceCount(), 1);
    EXPECT_FALSE(table->isTabStop());
    EXPECT_EQ(table->columnCount(), 0);
    EXPECT_EQ(table->activeColumn(), -1);
    EXPECT_EQ(table->selected(), -1);
    EXPECT_EQ(table->drawFlags(), EGTDF_ROWS | EGTDF_COLUMNS | EGTDF_ACTIVE_ROW);
    EXPECT_TRUE(table->hasResizableColumns());
    EXPECT_EQ(table->itemHeight(), 14);
    for (IGUIScrollBar* bar : {table->verticalScrollBar(), table->horizontalScrollBar()}) {
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->parent(), table);
        EXPECT_TRUE(bar->isSubElement());
        EXPECT_FALSE(bar->isNoClip());
        EXPECT_FALSE(bar->isVisible());
        EXPECT_EQ(bar->getReferenceCount(), 2) << "the child list's and the table's";
    }

    // A 40-pixel caption: 40 + 2 x 5 + 15.
    table->addColumn(u"0123456789");
    EXPECT_EQ(table->activeColumn(), 0);
    EXPECT_EQ(table->columnWidth(0), 65);
    EXPECT_EQ(table->activeColumnOrdering(), EGOM_NONE);
    // A width set by hand needs room for the caption and its padding but not for the extra 15 a
    // new column gets: 30 is raised to 40 + 10 = 50.
    table->setColumnWidth(0, 30);
    EXPECT_EQ(table->columnWidth(0), 50) << "never below the caption and its padding";
    table->setColumnWidth(0, 120);
    EXPECT_EQ(table->columnWidth(0), 120);
    EXPECT_EQ(table->totalItemWidth(), 120);

    // The icon of the active column points down while nothing is sorted.
    table->draw();
    // An assertion that stops the test, because the next lines index the first icon.
    ASSERT_EQ(Skin->Icons.size(), 1u);
    EXPECT_EQ(Skin->Icons[0].icon, EGSI_CURSOR_DOWN);
    // The column's right border is at 221 and the icon sits 10 pixels left of it, at x = 211. Half
    // of the 14-pixel header gives y = 108.
    EXPECT_EQ(Skin->Icons[0].position, core::position2di(101 + 120 - 5 - 5, 101 + 7));
}

TEST_F(GUITableTest, ColumnsInsertedOrRemovedTakeTheirCellsAlong)
{
    CGUITable* table = tableWithColumns({60, 60});
    fillColumn(table, 0, {u"a", u"b"});
    table->setCellText(0, 1, u"x");
    int data = 0;
    table->setCellData(1, 1, &data);

    // Inserted at 1, the column pushes the old column 1 to 2 together with its text and data. Rows
    // that already exist get a fresh cell in between, whose text is empty rather than null and
    // whose data is null.
    table->addColumn(u"new", 1);
    EXPECT_EQ(table->columnCount(), 3);
    EXPECT_EQ(wide(table->columnName(1)), u"new");
    EXPECT_EQ(wide(table->cellText(0, 1)), u"");
    EXPECT_EQ(wide(table->cellText(0, 2)), u"x");
    EXPECT_EQ(table->cellData(1, 2), &data);
    EXPECT_EQ(table->cellData(1, 1), nullptr);
    // There are three columns, so 7 is past the end and the new one is appended as column 3.
    table->addColumn(u"end", 7);
    EXPECT_EQ(wide(table->columnName(3)), u"end");

    // Removing the active column, or one before it, makes the first active.
    table->setActiveColumn(2);
    table->removeColumn(2);
    EXPECT_EQ(table->activeColumn(), 0);
    EXPECT_EQ(wide(table->cellText(0, 1)), u"");
    // Four columns less one leaves 0 to 2, so column 3 no longer exists and its cell reads as
    // null, unlike the empty cell above.
    EXPECT_EQ(table->cellText(0, 3), nullptr);
    table->setActiveColumn(2);
    table->removeColumn(9);
    EXPECT_EQ(table->activeColumn(), 2) << "an index past the end changes nothing";
    // Each removal moves the rest down, so taking index 0 three times empties the table. The rows
    // stay, with no cells in them.
    table->removeColumn(0);
    table->removeColumn(0);
    table->removeColumn(0);
    EXPECT_EQ(table->columnCount(), 0);
    EXPECT_EQ(table->activeColumn(), -1);
    EXPECT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->cellText(0, 0), nullptr);
}

TEST_F(GUITableTest, WithoutAFontColumnsMeasureNothingAndNewCellsAreOpaqueBlack)
{
    // Taken away before the table is made, so the table never measures with the fixture's font.
    Skin->setFont(nullptr, EGSF_DEFAULT);
    CGUITable* table = addTable();
    EXPECT_EQ(table->itemHeight(), 0);
    table->addColumn(u"a caption of some length");
    // The caption counts as 0 pixels wide, which leaves 2 x 5 of padding and the extra 15.
    EXPECT_EQ(table->columnWidth(0), 25);
    table->setColumnWidth(0, 3);
    // Only the padding is left as a lower limit, so 3 is raised to 10.
    EXPECT_EQ(table->columnWidth(0), 10);
    table->addRow(0);
    // Added after the row, so the row's second cell is one the table made by itself. Its colour is
    // checked further down through the attributes.
    table->addColumn(u"second");
    table->setCellText(0, 0, u"kept whole", video::SColor(0xFF102030));
    // The column is 10 pixels wide, but without a font there is nothing to measure the text with,
    // so it is not shortened.
    EXPECT_EQ(wide(table->cellBrokenText(0, 0)), u"kept whole");

    Held<io::CAttributes> out(new io::CAttributes);
    table->writeAttributes(out.get());
    EXPECT_EQ(out->fetchColor("Row0cell0color").color, 0xFF102030u);
    EXPECT_EQ(out->fetchColor("Row0cell1color").color, 0xFF000000u);
    table->draw();
    EXPECT_TRUE(Driver->rects.empty()) << "nothing is drawn without a font";
}

TEST_F(GUITableTest, HeaderClicksSortByTheColumnsOrderingMode)
{
    CGUITable* table = tableWithColumns({100, 100});
    fillColumn(table, 0, {u"b", u"c", u"a"});
    const s32 header = 105;

    // Column 0 has been active since it was added, with the ordering at none. The first click
    // therefore sorts upwards and each further one turns the direction round.
    table->setColumnOrdering(0, EGCO_FLIP_ASCENDING_DESCENDING);
    const std::vector<std::u16string> up{u"a", u"b", u"c"}, down{u"c", u"b", u"a"};
    for (const auto& [ordering, texts] : {std::pair{EGOM_ASCENDING, up}, {EGOM_DESCENDING, down},
                                          {EGOM_ASCENDING, up}}) {
        EXPECT_TRUE(press(table, 150, header));
        EXPECT_EQ(table->activeColumnOrdering(), ordering);
        EXPECT_EQ(columnTexts(table, 0), texts);
    }
    table->setColumnOrdering(0, EGCO_ASCENDING);
    // Clicked twice to show that a fixed mode gives the same direction again and does not flip.
    for (int i = 0; i < 2; ++i) {
        press(table, 150, header);
        EXPECT_EQ(columnTexts(table, 0), up);
    }
    table->setColumnOrdering(0, EGCO_DESCENDING);
    press(table, 150, header);
    EXPECT_EQ(columnTexts(table, 0), down);
    EXPECT_TRUE(tableEvents().empty()) << "the active column did not change";

    // "none" only clears the ordering; a new active column is reported.
    table->setColumnOrdering(1, EGCO_NONE);
    // x = 250 lies in column 1, which runs from 201 to 301, and well away from both borders, where
    // a press would start a drag instead.
    press(table, 250, header);
    EXPECT_EQ(table->activeColumn(), 1);
    EXPECT_EQ(table->activeColumnOrdering(), EGOM_NONE);
    EXPECT_EQ(columnTexts(table, 0), down);
    EXPECT_EQ(tableEvents(), std::vector<EGUIEventKind>{Header});

    // A custom column leaves sorting to the parent, which hears of it twice
    // when the column was not active, once when it was.
    Receiver.events.clear();
    table->setColumnOrdering(0, EGCO_CUSTOM);
    press(table, 150, header);
    EXPECT_EQ(tableEvents(), (std::vector<EGUIEventKind>{Header, Header}));
    press(table, 150, header);
    // The events were not cleared in between: two from the first click and one from the second.
    EXPECT_EQ(tableEvents().size(), 3u);
    EXPECT_EQ(columnTexts(table, 0), down);

    // Past the columns, nothing is hit; setActiveColumn refuses bad indices.
    EXPECT_FALSE(table->setActiveColumn(2));
    EXPECT_FALSE(table->setActiveColumn(-1));
    EXPECT_EQ(table->activeColumn(), 0);
}

TEST_F(GUITableTest, SortingIsStableByCharacterCodeAndTheSelectionFollowsItsRow)
{
    CGUITable* table = tableWithColumns({100, 100});
    fillColumn(table, 0, {u"b", u"B", u"a", u"ab"});
    release(table, 150, rowY(2));
    ASSERT_EQ(table->selected(), 2);
    // "B" has the code 0x42 and comes before "a" with 0x61, and "a" comes before the longer "ab".
    // The selected "a" thus moves from row 2 to row 1.
    table->orderRows(0, EGOM_ASCENDING);
    EXPECT_EQ(columnTexts(table, 0), (std::vector<std::u16string>{u"B", u"a", u"ab", u"b"}));
    EXPECT_EQ(table->selected(), 1) << "still the row of \"a\"";

    // Equal texts keep their order both ways; the data tells the rows apart.
    table->clearRows();
    int tags[5] = {};
    const wchar* texts[] = {u"x", u"y", u"x", u"y", u"x"};
    for (u32 i = 0; i < 5; ++i) {
        table->addRow(i);
        table->setCellText(i, 0, texts[i]);
        table->setCellData(i, 0, &tags[i]);
    }
    // Each cell's data points into tags, so its distance from the start of the array is the index
    // at which the row was first added.
    const auto tagOrder = [&] {
        std::vector<int> out;
        for (u32 i = 0; i < 5; ++i)
            out.push_back(static_cast<int>(static_cast<int*>(table->cellData(i, 0)) - tags));
        return out;
    };
    // Descending is not the ascending result read backwards: the "y" rows 1 and 3 come first, and
    // equal rows keep 1 before 3 and 0 before 2 before 4.
    table->orderRows(0, EGOM_DESCENDING);
    EXPECT_EQ(tagOrder(), (std::vector<int>{1, 3, 0, 2, 4}));
    // An index of -1 is accepted and sorts by column 0, the active one here. The "x" rows 0, 2 and
    // 4 come first again, still in their order.
    table->orderRows(-1, EGOM_ASCENDING);
    EXPECT_EQ(tagOrder(), (std::vector<int>{0, 2, 4, 1, 3}));

    // Nothing happens for a bad column or no direction.
    table->orderRows(2, EGOM_DESCENDING);
    table->orderRows(0, EGOM_NONE);
    EXPECT_EQ(tagOrder(), (std::vector<int>{0, 2, 4, 1, 3}));

    // Swaps carry the selection too, and ignore rows that do not exist.
    table->swapRows(4, 0);
    // Five rows make 4 the last index, so 5 is just past the end.
    table->swapRows(0, 5);
    release(table, 150, rowY(0));
    // The selection starts on row 0 and follows its row to 3, then to 1 with the next swap.
    table->swapRows(0, 3);
    EXPECT_EQ(table->selected(), 3);
    table->swapRows(3, 1);
    EXPECT_EQ(table->selected(), 1);
}

TEST_F(GUITableTest, ColumnBordersInTheHeaderCanBeDragged)
{
    CGUITable* table = tableWithColumns({100, 100});
    // Column 0's right border lies at 201, column 1's at 301.
    const struct
    {
        s32 x;
        s32 column;
    } presses[] = {{197, -1}, {198, 0}, {201, 0}, {203, 0}, {204, -1}, {300, 1}};
    // A border can be grabbed from 3 pixels left of it to 2 pixels right: 198 to 203 for the one
    // at 201, while 197 and 204 miss. A press that misses is still handled, as a click on the
    // header, but leaves the resized column at -1.
    for (const auto& p : presses) {
        SCOPED_TRACE(p.x);
        EXPECT_TRUE(press(table, p.x, 110));
        EXPECT_EQ(table->resizedColumn(), p.column);
        release(table, p.x, 110);
        EXPECT_EQ(table->resizedColumn(), -1);
    }

    press(table, 200, 110);
    EXPECT_EQ(Env->focus(), table);
    // The width follows the mouse by the distance moved, not by its position: from 200 to 210
    // makes 100 into 110, although the border itself was at 201.
    table->handleEvent(mouseEvent(EMK_MOVED, 210, 110));
    EXPECT_EQ(table->columnWidth(0), 110);
    table->handleEvent(mouseEvent(EMK_MOVED, 215, 300));
    EXPECT_EQ(table->columnWidth(0), 115) << "the drag goes on outside the header";
    // From 215 to -500 is 715 pixels to the left, which would leave a width of 115 - 715 = -600.
    // The lower limit takes over instead.
    table->handleEvent(mouseEvent(EMK_MOVED, -500, 110));
    EXPECT_EQ(table->columnWidth(0), 4 * 2 + 10) << "the caption \"c0\" and its padding";
    // No release has come yet, so losing the focus has to end the drag by itself. Otherwise the
    // next mouse move would go on resizing the column.
    table->handleEvent(guiEvent(EGUIEventKind::FocusLost, table));
    EXPECT_EQ(table->resizedColumn(), -1);

    // Below the header, or with resizing off, a press on a border does not
    // start a drag.
    table->setColumnWidth(0, 100);
    // The width was put back to 100 so that the border is at 201 again. The header ends at 115, so
    // y = 130 is in the rows.
    press(table, 201, 130);
    EXPECT_EQ(table->resizedColumn(), -1);
    table->setResizableColumns(false);
    press(table, 201, 110);
    EXPECT_EQ(table->resizedColumn(), -1);
}

TEST_F(GUITableTest, SelectingARowReportsItAndTheSameRowAgainWithoutATimeWindow)
{
    // The clock moves only where the test sets it, so the times between the releases are exact.
    ulx::test::FrozenVirtualTime clock(1000);
    CGUITable* table = tableWithColumns({100});
    fillColumn(table, 0, {u"0", u"1", u"2"});
    // The second release comes 100 after the first and the third 88900 after that, and both count
    // as the same row again. With three rows the last one ends at y = 158, so 295 is below them
    // all and selects row 2.
    const struct
    {
        u32 time;
        s32 y;
        s32 selected;
        EGUIEventKind kind;
    } releases[] = {
        {1000, rowY(1), 1, Changed},  {1100, rowY(1), 1, Again}, {90000, rowY(1), 1, Again},
        {90001, rowY(0), 0, Changed}, {90002, 295, 2, Changed},  {90003, rowY(2), 2, Again},
    };
    std::vector<EGUIEventKind> expected;
    for (const auto& r : releases) {
        SCOPED_TRACE(r.y);
        clock.set(r.time);
        EXPECT_TRUE(release(table, 150, r.y));
        EXPECT_EQ(table->selected(), r.selected);
        expected.push_back(r.kind);
    }
    EXPECT_EQ(tableEvents(), expected);

    // Pressed on the rows, moving selects and reports; released, it does not.
    Receiver.events.clear();
    // The press takes the focus and lets the moves select, but reports nothing itself. The Changed
    // in the list below comes from the move to row 1 and the Again from the release there.
    EXPECT_TRUE(press(table, 150, rowY(0)));
    EXPECT_EQ(Env->focus(), table);
    EXPECT_TRUE(table->handleEvent(mouseEvent(EMK_MOVED, 150, rowY(1))));
    EXPECT_EQ(table->selected(), 1);
    release(table, 150, rowY(1));
    EXPECT_FALSE(table->handleEvent(mouseEvent(EMK_MOVED, 150, rowY(0))));
    EXPECT_EQ(tableEvents(), (std::vector<EGUIEventKind>{Changed, Again}));
    // A release outside the table gives the focus up.
    release(table, 50, 50);
    EXPECT_EQ(Env->focus(), nullptr);
}

TEST_F(GUITableTest, AClickBelowTheHeaderOfATableWithoutRowsSelectsNothing)
{
    CGUITable* table = tableWithColumns({100});
    EXPECT_TRUE(release(table, 150, rowY(0)));
    EXPECT_EQ(table->selected(), -1);
    // A click below the rows normally takes the last row. With no rows there is none to take, and
    // the selection must stay -1 instead of naming row 0.
    EXPECT_TRUE(release(table, 150, rowY(5)));
    EXPECT_EQ(table->selected(), -1);
    // The selection stayed -1, so each is a selection of the same again.
    EXPECT_EQ(tableEvents(), (std::vector<EGUIEventKind>{Again, Again}));
    EXPECT_EQ(table->cellText(0, 0), nullptr);

    fillColumn(table, 0, {u"0"});
    // y = 164 is far below the single row, which ends at 130, so the click selects that row.
    release(table, 150, rowY(3));
    EXPECT_EQ(table->selected(), 0);
    // The selected row was the last one left, so the selection goes back to none.
    table->removeRow(0);
    EXPECT_EQ(table->selected(), -1);
}

TEST_F(GUITableTest, ClicksFollowTheRowsAsDrawnOnceTheScrollBarHides)
{
    CGUITable* table = tableWithColumns({100});
    for (u32 i = 0; i < 20; ++i)
        fillColumn(table, 0, {core::stringw::fromUnsigned(i).c_str()});
    IGUIScrollBar* bar = table->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    // Twenty rows are 280 pixels in a room of 184, which gives the bar a maximum of 96. Twenty
    // notches of ten pixels would be 200, so the bar stops at its end.
    EXPECT_TRUE(table->handleEvent(mouseEvent(EMK_WHEEL, 150, 150, -20.0f)));
    EXPECT_EQ(bar->value(), bar->max());
    release(table, 150, rowY(0));
    // A click 7 pixels into the rows with 96 scrolled away is 103 pixels down the list, and 103 /
    // 14 is row 7.
    EXPECT_EQ(table->selected(), (96 + 7) / 14);

    while (table->rowCount() > 5)
        table->removeRow(0);
    ASSERT_FALSE(bar->isVisible());
    // The bar was last needed at 14 rows, with a maximum of 196 - 184 = 12. Were 12 pixels still
    // added, the click 21 pixels down would count as 33 / 14 = row 2.
    release(table, 150, rowY(1));
    EXPECT_EQ(table->selected(), 1) << "the hidden bar's old position no longer scrolls";
}

TEST_F(GUITableTest, CellTextsAreShortenedWithDotsToFitTheirColumn)
{
    CGUITable* table = tableWithColumns({100});
    table->addRow(0);
    const std::u16string twenty(20, u'a'), thirty(30, u'a');
    const struct
    {
        std::u16string text;
        std::u16string drawn;
    } cases[] = {
        {twenty, twenty},
        // The longest prefix that leaves room for the dots: 19 x 4 + 12 = 88.
        {thirty, std::u16string(19, u'a') + u"..."},
        // Nothing before the line feed came near the limit.
        {u"ab\ncd", u"..."},
        {u"", u""},
    };
    for (const auto& c : cases) {
        // The trace needs narrow characters. Copying them one by one works because the texts here
        // are plain ASCII.
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        table->setCellText(0, 0, c.text.c_str(), video::SColor(0xFF00FF00));
        EXPECT_EQ(std::u16string(table->cellBrokenText(0, 0)), c.drawn);
        // The room for a text is the 100-pixel column less 5 pixels of padding on each side.
        EXPECT_LE(Font->dimension(table->cellBrokenText(0, 0)).Width, 90u);
        // The shortened text is kept beside the full one and does not replace it, so the column
        // can be widened later without losing anything.
        EXPECT_EQ(std::u16string(table->cellText(0, 0)), c.text);
        EXPECT_EQ(table->cellColor(0, 0).color, 0xFF00FF00u);
    }
    // Widening the column fits the text again.
    table->setCellText(0, 0, thirty.c_str());
    // A cell text set without a colour takes the skin's button text colour, not the green the cell
    // had before.
    EXPECT_EQ(table->cellColor(0, 0), Skin->color(EGSC_BUTTON_TEXT));
    // 130 - 10 leaves exactly 120 pixels for 30 characters of 4, so a text that just fills its
    // room is not cut.
    table->setColumnWidth(0, 130);
    EXPECT_EQ(std::u16string(table->cellBrokenText(0, 0)), thirty);

    // A column narrower than its padding, as a file may give, fits nothing.
    Held<io::CAttributes> in(new io::CAttributes);
    in->appendInt("ColumnCount", 1);
    // Read from attributes, the width is not raised as setColumnWidth would raise it. The room
    // becomes 4 - 10 = -6, and the sum must stay signed: wrapped round to a huge unsigned number
    // it would let "abc" through whole.
    in->appendInt("Column0width", 4);
    in->appendInt("RowCount", 1);
    in->appendString("Row0cell0text", "abc");
    table->readAttributes(in.get());
    EXPECT_EQ(std::u16string(table->cellBrokenText(0, 0)), u"...");
}

TEST_F(GUITableTest, EachScrollBarCanBringTheOther)
{
    CGUITable* table = addTable();
    IGUIScrollBar* vertical = table->verticalScrollBar();
    IGUIScrollBar* horizontal = table->horizontalScrollBar();
    // Between the header and the bottom: 300 - (100 + 14 + 2) = 184; across
    // the columns: 400 - 101 = 299.
    table->addColumn(u"wide");
    table->setColumnWidth(0, 350);
    for (int i = 0; i < 13; ++i)
        table->addRow(0);
    // 182 rows' pixels fit beside no bar, but not above the horizontal one.
    EXPECT_TRUE(horizontal->isVisible());
    EXPECT_TRUE(vertical->isVisible());
    // The bar that is needed first is measured against the full room, here 299, and the bar it
    // brings against what is left, here 184 - 14 = 170. Further down the roles are swapped, with
    // 184 for the rows and 299 - 14 = 285 for the columns.
    EXPECT_EQ(horizontal->max(), 350 - 299);
    EXPECT_EQ(vertical->max(), 182 - 170);
    // Each bar is set in one pixel from the table's edge and stops short of the other, which
    // leaves the corner between them free.
    EXPECT_EQ(vertical->relativeRect(), core::recti(300 - 14, 1, 299, 200 - 1 - 14));
    EXPECT_EQ(horizontal->relativeRect(), core::recti(1, 200 - 14, 300 - 1 - 14, 199));

    // At 200 pixels the columns fit into 299, so the horizontal bar goes. That gives the rows back
    // their 184 pixels, enough for 182, and the vertical bar goes with it.
    table->setColumnWidth(0, 200);
    EXPECT_FALSE(horizontal->isVisible());
    EXPECT_FALSE(vertical->isVisible());

    // The other way round: rows that need the vertical bar push the columns
    // past the room left beside it.
    table->setColumnWidth(0, 290);
    // Two more rows make 15, or 210 pixels, which is more than 184. The 290-pixel column fitted
    // into 299 but not into the 285 beside the vertical bar.
    for (int i = 0; i < 2; ++i)
        table->addRow(0);
    EXPECT_TRUE(vertical->isVisible());
    EXPECT_TRUE(horizontal->isVisible());
    EXPECT_EQ(horizontal->max(), 290 - 285);
    EXPECT_EQ(vertical->max(), 15 * 14 - 184);

    // A bar that shows again starts at the top.
    vertical->setValue(20);
    table->clearRows();
    EXPECT_FALSE(vertical->isVisible());
    for (int i = 0; i < 20; ++i)
        table->addRow(0);
    EXPECT_EQ(vertical->value(), 0);

    // The wheel scrolls by ten pixels a notch.
    EXPECT_TRUE(table->handleEvent(mouseEvent(EMK_WHEEL, 150, 150, -1.9f)));
    // Only whole notches count: 1.9 is cut to 1 and scrolls 10 pixels, not 19.
    EXPECT_EQ(vertical->value(), 10);
    table->clear();
    EXPECT_EQ(vertical->value(), 0);
    EXPECT_FALSE(vertical->isVisible());
    EXPECT_FALSE(horizontal->isVisible());
    EXPECT_EQ(table->totalItemWidth(), 0);
}

TEST_F(GUITableTest, DrawsRowLinesColumnLinesTheSelectedRowAndTheHeaders)
{
    CGUITable* table = tableWithColumns({100, 60});
    fillColumn(table, 0, {u"first", u"second"});
    table->setCellColor(0, 0, video::SColor(0xFF123456));
    release(table, 150, rowY(1));
    table->setColumnOrdering(0, EGCO_ASCENDING);
    // The second argument asks for the sort a header click would do. "first" already comes before
    // "second", so the rows stay put and row 1 is still the selected one.
    table->setActiveColumn(0, true);
    Driver->rects.clear();
    Font->Draws.clear();
    table->draw();

    const core::recti client(101, 116, 400, 300);
    // Area, colour and clip have to match in the same rectangle, so a right area drawn in the
    // wrong colour or under the wrong clip does not pass.
    const auto drawnRect = [&](const core::recti& area, EGUISkinColor colour) {
        return std::any_of(Driver->rects.begin(), Driver->rects.end(), [&](const auto& r) {
            return r.area == area && r.upperLeft == Skin->color(colour) && r.clip == client;
        });
    };
    // Both rows span the two columns, 101 + 100 + 60 = 261, not the full width of the table. The
    // line under a row is its own lowest pixel row, 129 to 130 for row 0.
    const core::recti table0Row(101, 116, 261, 130), table1Row(101, 130, 261, 144);
    EXPECT_TRUE(drawnRect(core::recti(101, 129, 261, 130), EGSC_3D_SHADOW)) << "the line under row 0";
    EXPECT_TRUE(drawnRect(core::recti(101, 143, 261, 144), EGSC_3D_SHADOW)) << "the line under row 1";
    EXPECT_TRUE(drawnRect(table1Row, EGSC_HIGHLIGHT));
    EXPECT_FALSE(drawnRect(table0Row, EGSC_HIGHLIGHT));

    // Cells in their colours (the selected row in the highlight's), then the
    // captions.
    std::vector<std::pair<std::u16string, u32>> texts;
    for (const FixedFont::Draw& d : Font->Draws)
        texts.emplace_back(d.text, d.colour.color);
    const u32 highlight = Skin->color(EGSC_HIGHLIGHT_TEXT).color;
    const u32 captions = Skin->color(EGSC_BUTTON_TEXT).color;
    // Cells are drawn row by row and empty ones are not skipped. The cells of column 1 were never
    // set, so the one in row 0 still has its default black.
    EXPECT_EQ(texts, (std::vector<std::pair<std::u16string, u32>>{{u"first", 0xFF123456u},
                                                                  {u"", 0xFF000000u},
                                                                  {u"second", highlight},
                                                                  {u"", highlight},
                                                                  {u"c0", captions},
                                                                  {u"c1", captions}}));
    // The text area is the column from 101 to 201 less 5 pixels on each side.
    EXPECT_EQ(Font->Draws[0].rect, core::recti(106, 116, 196, 130));
    EXPECT_TRUE(Font->Draws[0].centreVertically);
    EXPECT_FALSE(Font->Draws[0].centreHorizontally);

    // Column lines at each column's left; header panes for each column and
    // the rest; the icon points up while sorted ascending.
    const core::recti header(101, 101, 400, 300);
    const auto columnLine = [&](s32 x) {
        return std::any_of(Driver->rects.begin(), Driver->rects.end(), [&](const auto& r) {
            return r.area == core::recti(x, 116, x + 1, 300) && r.clip == header;
        });
    };
    EXPECT_TRUE(columnLine(101));
    EXPECT_TRUE(columnLine(201));
    EXPECT_EQ(Skin->ButtonPanes, (std::vector<core::recti>{core::recti(101, 101, 201, 115),
                                                           core::recti(201, 101, 261, 115),
                                                           core::recti(261, 101, 400, 115)}));
    ASSERT_EQ(Skin->Icons.size(), 1u);
    EXPECT_EQ(Skin->Icons[0].icon, EGSI_CURSOR_UP);

    // Without the flags, no lines and no highlight; disabled, all grey.
    table->setDrawFlags(0);
    table->setEnabled(false);
    Driver->rects.clear();
    Font->Draws.clear();
    table->draw();
    EXPECT_FALSE(drawnRect(core::recti(101, 129, 261, 130), EGSC_3D_SHADOW));
    EXPECT_FALSE(drawnRect(table1Row, EGSC_HIGHLIGHT));
    EXPECT_FALSE(columnLine(201));
    for (const FixedFont::Draw& d : Font->Draws)
        EXPECT_EQ(d.colour, Skin->color(EGSC_GRAY_TEXT));
}

TEST_F(GUITableTest, TheAttributeFormKeepsColumnsCellsAndFlags)
{
    CGUITable* table = tableWithColumns({80, 120});
    table->setColumnOrdering(0, EGCO_FLIP_ASCENDING_DESCENDING);
    table->setColumnOrdering(1, EGCO_CUSTOM);
    fillColumn(table, 0, {u"b", u"a"});
    table->setCellText(1, 1, u"right", video::SColor(0x80FF0000));
    table->setDrawFlags(EGTDF_COLUMNS);
    table->setResizableColumns(false);
    // The flip mode starts from an ordering of none, so the first sort goes upwards.
    table->setActiveColumn(0, true);
    ASSERT_EQ(table->activeColumnOrdering(), EGOM_ASCENDING);

    // Stored files hold each ordering under the next one's literal.
    const struct
    {
        EGUIColumnOrdering mode;
        EGUIOrderingMode ordering;
        const char* stored;
        s32 readBack;
    } orderings[] = {{EGCO_NONE, EGOM_NONE, "ascending", EGOM_NONE},
                     {EGCO_ASCENDING, EGOM_ASCENDING, "descending", EGOM_ASCENDING},
                     {EGCO_DESCENDING, EGOM_DESCENDING, "", -1}};
    for (const auto& o : orderings) {
        SCOPED_TRACE(o.stored);
        // A fixed mode gives the same ordering whatever the pass before it left behind, which a
        // flipping one would not.
        table->setColumnOrdering(0, o.mode);
        table->setActiveColumn(0, true);
        ASSERT_EQ(table->activeColumnOrdering(), o.ordering);
        Held<io::CAttributes> attributes(new io::CAttributes);
        table->writeAttributes(attributes.get());
        EXPECT_STREQ(attributes->fetchEnum("CurrentOrdering"), o.stored);
        EXPECT_EQ(attributes->fetchInt("ColumnCount"), 2);
        EXPECT_EQ(attributes->fetchInt("RowCount"), 2);
        EXPECT_EQ(attributes->fetchWideString("Column1name"), core::stringw(u"c1"));
        EXPECT_STREQ(attributes->fetchEnum("Column1OrderingMode"), "custom");

        CGUITable* copy = addTable();
        copy->readAttributes(attributes.get());
        EXPECT_EQ(static_cast<s32>(copy->activeColumnOrdering()), o.readBack);
        // The table that was written has column 0 active, but the copy starts with neither an
        // active column nor a selected row.
        EXPECT_EQ(copy->activeColumn(), -1);
        EXPECT_EQ(copy->selected(), -1);
        EXPECT_EQ(copy->columnCount(), 2);
        EXPECT_EQ(copy->columnWidth(1), 120);
        EXPECT_EQ(wide(copy->columnName(1)), u"c1");
        EXPECT_EQ(copy->columnOrdering(1), EGCO_CUSTOM);
        EXPECT_EQ(copy->columnOrdering(0), table->columnOrdering(0));
        // Each pass sorts the table anew, so the copy is compared with the table as it is now and
        // not with fixed texts.
        EXPECT_EQ(columnTexts(copy, 0), columnTexts(table, 0));
        EXPECT_EQ(copy->cellColor(1, 1), table->cellColor(1, 1));
        EXPECT_EQ(copy->cellColor(0, 0), table->cellColor(0, 0));
        EXPECT_EQ(wide(copy->cellText(1, 1)), table->cellText(1, 1));
        EXPECT_EQ(copy->drawFlags(), EGTDF_COLUMNS);
        EXPECT_FALSE(copy->hasResizableColumns());
        EXPECT_EQ(copy->itemHeight(), 14) << "measured again";
        EXPECT_EQ(copy->totalItemWidth(), 200);
        EXPECT_EQ(copy->relativeRect(), table->relativeRect());
    }
}

TEST_F(GUITableTest, CountsFromAFileStayWithinTheCaps)
{
    CGUITable* table = addTable();
    const struct
    {
        // Negative counts are read as 0. Columns stop at 1000, and the rows are then limited by
        // the cells they would need: 1000 beside 1000 columns, but 1000000 when there are no
        // columns.
        s32 columns, rows;
        s32 columnsRead, rowsRead;
    } cases[] = {
        {2000, INT_MAX, 1000, 1000}, {-5, 3, 0, 3}, {2, -1, 2, 0}, {INT_MIN, INT_MIN, 0, 0}, {0, INT_MAX, 0, 1000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.columns);
        Held<io::CAttributes> in(new io::CAttributes);
        in->appendInt("ColumnCount", c.columns);
        in->appendInt("RowCount", c.rows);
        in->appendString("Column1name", "named");
        // The same table reads every case, so each read has to replace the columns and rows of the
        // one before, as when 1000 columns are followed by none.
        table->readAttributes(in.get());
        EXPECT_EQ(table->columnCount(), c.columnsRead);
        EXPECT_EQ(table->rowCount(), c.rowsRead);
        // Widened before multiplying, so counts that slipped past the caps would show up as too
        // large instead of overflowing an s32.
        EXPECT_LE(static_cast<s64>(table->columnCount()) * table->rowCount(), CGUITable::maxStoredCells);
        // The name belongs to index 1, which exists only when at least two columns were read.
        if (c.columnsRead > 1) {
            EXPECT_EQ(wide(table->columnName(1)), u"named");
        }
        // Holds both for a column that was read without a mode and for the cases with no columns,
        // where index 0 does not exist.
        EXPECT_EQ(table->columnOrdering(0), EGCO_NONE);
    }
}

TEST_F(GUITableTest, AParentThatRemovesTheTableWhileHearingOfTheHeaderLeavesNothingBehind)
{
    // While the table stays in the tree, a custom column that was not active sends two header
    // events. These passes remove the table during the first one, so the second must find nobody.
    // The ascending pass does the same for a column the table sorts itself.
    for (const auto& [mode, direct] : {std::pair{EGCO_CUSTOM, true}, {EGCO_CUSTOM, false}, {EGCO_ASCENDING, true}}) {
        SCOPED_TRACE(direct);
        ProbeElement* holder = addProbe(1, core::recti(0, 0, 800, 600));
        CGUITable* table = tableWithColumns({100, 100}, holder);
        fillColumn(table, 1, {u"b", u"a"});
        table->setColumnOrdering(1, mode);
        s32 heard = 0;
        holder->OnEvent = [&](const SEngineEvent& e) {
            // Only the first event removes the table, but later ones would still be counted. The
            // tree has the only reference to a new table, so removing it here can free it in the
            // middle of its own method unless that method holds on to it. Nothing below touches
            // the table again.
            if (e.kind == EEK_GUI && e.gui.guiKind == Header && heard++ == 0)
                table->remove();
            return false;
        };
        // Directly, and through a click on the header.
        EXPECT_TRUE(direct ? table->setActiveColumn(1, true) : press(table, 250, 105));
        EXPECT_EQ(heard, 1) << "a table out of the tree has no parent to tell";
        EXPECT_TRUE(holder->children().empty());
        // The handler refers to heard and table, which are local to this pass, so the probe leaves
        // the tree before they go out of scope.
        holder->remove();
    }
}

} // namespace
} // namespace ulx::gui::test
