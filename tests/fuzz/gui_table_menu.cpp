// Tables, context menus and menu bars read from the attribute forms a GUI
// file gives them, then clicked, dragged, hovered, sorted, drawn and
// written back. The input is attribute XML: the first <attributes> element
// is read into a table, the second into a context menu, the third into a
// context menu below it (which ties itself to an item through "ParentItem")
// and the fourth into a menu bar. Counts must stay within their caps, the
// selection and the active column within the table, and a form written
// again must read back to the same counts.

#include "foundation/io/CAttributes.h"
#include "foundation/io/IReadFile.h"
#include "foundation/io/IUlxXMLReader.h"
#include "foundation/os/ulxOs.h"
#include "gui/CGUIContextMenu.h"
#include "gui/CGUIEnvironment.h"
#include "gui/CGUIMenu.h"
#include "gui/CGUITable.h"
#include "tests/fuzz/gui_font_fuzz.h"
#include "video/CNullDriver.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <type_traits>

namespace {

using namespace ulx;

SEngineEvent mouse(EMouseEventKind kind, s32 x, s32 y, f32 wheel = 0.0f)
{
    SEngineEvent event{};
    event.kind = EEK_MOUSE;
    event.mouse.mouseKind = kind;
    event.mouse.x = x;
    event.mouse.y = y;
    event.mouse.wheel = wheel;
    return event;
}

void check(const gui::CGUITable* table)
{
    const s32 rows = table->rowCount();
    const s32 columns = table->columnCount();
    if (columns < 0 || columns > gui::CGUITable::maxStoredColumns + 8)
        std::abort();
    if (static_cast<s64>(rows) * columns > gui::CGUITable::maxStoredCells + 8 * 1000)
        std::abort();
    if (table->selected() < -1 || table->selected() >= rows)
        std::abort();
    if (table->activeColumn() < -1 || table->activeColumn() >= columns)
        std::abort();
}

void check(const gui::CGUIContextMenu* menu)
{
    if (menu->itemCount() > static_cast<u32>(gui::CGUIContextMenu::maxStoredItems) + 8)
        std::abort();
}

// The form written and read into a fresh element gives the same counts.
template <typename Element, typename Make>
void roundTrip(const Element* element, Make make)
{
    auto* bag = new io::CAttributes(nullptr);
    element->writeAttributes(bag);
    Element* again = make();
    again->readAttributes(bag);
    bag->releaseReference();
    if constexpr (std::is_same_v<Element, gui::CGUITable>) {
        if (again->rowCount() != element->rowCount() || again->columnCount() != element->columnCount())
            std::abort();
    } else {
        if (again->itemCount() != element->itemCount())
            std::abort();
    }
    again->remove();
}

constexpr s64 smallForm = 2000;

// Presses, drags and releases over a grid, with draws between.
void sweep(gui::IGUIEnvironment* env, const core::recti& area)
{
    const s32 w = area.LowerRightCorner.X - area.UpperLeftCorner.X;
    const s32 h = area.LowerRightCorner.Y - area.UpperLeftCorner.Y;
    for (s32 i = 0; i < 5; ++i) {
        const s32 y = area.UpperLeftCorner.Y + h * i / 4 + (i == 0 ? 5 : 0);
        for (s32 j = 0; j < 5; ++j) {
            const s32 x = area.UpperLeftCorner.X + w * j / 4;
            env->postEvent(mouse(EMK_MOVED, x, y));
            env->postEvent(mouse(EMK_LEFT_PRESSED, x, y));
            env->postEvent(mouse(EMK_MOVED, x + 7, y + 3));
            env->postEvent(mouse(EMK_LEFT_RELEASED, x + 7, y + 3));
        }
        env->postEvent(mouse(EMK_WHEEL, area.UpperLeftCorner.X + 5, y, -3.0f));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    fuzz::silenceLogging();
    os::stopTimer();
    os::setVirtualTime(1000);

    auto* driver = new video::CNullDriver(nullptr, core::size2du(640, 480));
    gui::IGUIEnvironment* env = gui::createGUIEnvironment(nullptr, driver, nullptr);
    io::IReadFile* file = io::makeMemoryReadFile(data, static_cast<s32>(size), "fuzz.xml", false);
    io::IXMLReader* reader = io::makeXMLReader(file);
    file->releaseReference();
    io::CAttributes* bags[4];
    for (io::CAttributes*& bag : bags) {
        bag = new io::CAttributes(driver);
        if (reader)
            bag->readXml(reader);
    }
    if (reader)
        reader->releaseReference();

    // Each is held here too: menus leave the tree when the focus moves.
    auto* table = static_cast<gui::CGUITable*>(env->addTable(core::recti(10, 10, 400, 300), nullptr, 1, true));
    table->addReference();
    table->readAttributes(bags[0]);
    check(table);
    auto* menu = static_cast<gui::CGUIContextMenu*>(env->addContextMenu(core::recti(420, 20, 520, 120)));
    menu->addReference();
    menu->readAttributes(bags[1]);
    auto* sub = static_cast<gui::CGUIContextMenu*>(env->addContextMenu(core::recti(0, 0, 10, 10), menu));
    sub->addReference();
    sub->readAttributes(bags[2]);
    auto* bar = static_cast<gui::CGUIMenu*>(env->addMenu());
    bar->addReference();
    bar->readAttributes(bags[3]);
    for (io::CAttributes* bag : bags)
        bag->releaseReference();
    for (gui::CGUIContextMenu* m : {menu, sub, static_cast<gui::CGUIContextMenu*>(bar)}) {
        check(m);
        // Drawing and hovering take time in the item count, which is
        // capped: long menus are only read, to keep the runs quick.
        if (m->itemCount() > smallForm)
            m->setVisible(false);
    }

    env->drawAll();
    sweep(env, table->absoluteRect());
    check(table);
    for (s32 column = -1; column <= table->columnCount() && column < 8; ++column) {
        table->setActiveColumn(column, true);
        table->orderRows(column, gui::EGOM_DESCENDING);
        check(table);
    }
    table->setColumnWidth(0, 0);
    table->removeRow(0);
    table->swapRows(0, static_cast<u32>(table->rowCount()) - 1);
    table->removeColumn(0);
    check(table);
    env->setFocus(menu);
    sweep(env, menu->absoluteRect());
    sweep(env, bar->absoluteRect());
    env->drawAll();
    for (const gui::CGUIContextMenu* m : {menu, sub, static_cast<gui::CGUIContextMenu*>(bar)})
        check(m);

    // Only small forms: fetching by name searches the bag, so reading a
    // form of n values back takes time in n squared.
    const s64 tableForm = (2 * static_cast<s64>(table->rowCount()) + 4) * std::max(table->columnCount(), 1);
    if (tableForm <= smallForm)
        roundTrip(table, [&] {
            return static_cast<gui::CGUITable*>(env->addTable(core::recti(0, 0, 50, 50)));
        });
    for (gui::CGUIContextMenu* m : {menu, sub}) {
        if (m->parent() && 5 * static_cast<s64>(m->itemCount()) <= smallForm)
            roundTrip(m, [&] {
                return static_cast<gui::CGUIContextMenu*>(
                    env->addContextMenu(core::recti(0, 0, 10, 10), m->parent()));
            });
    }

    table->releaseReference();
    menu->releaseReference();
    sub->releaseReference();
    bar->releaseReference();
    env->releaseReference();
    driver->releaseReference();
    return 0;
}
